import { messageOr } from '../bridge';
import type { Session } from '../session/session';
import { Icon } from '../controls/Icon';
import './Shell.css';

const PREFS_FAILED = 'Could not save preferences';

/** The unlocked screen: for now a rail with the theme switch and "Lock vault", and an empty canvas. */
export function Shell({ session, covered }: { session: Session; covered: boolean }) {
  const theme = session.view.value?.prefs.theme ?? 'light';
  const errorText = session.errorText.value;

  const toggleTheme = async () => {
    try {
      await session.dispatch({ type: 'prefs', prefs: { theme: theme === 'dark' ? 'light' : 'dark' } });
    } catch (error) {
      session.errorText.value = messageOr(error, PREFS_FAILED);
    }
  };

  return (
    <div class={covered ? 'qiro-shell covered' : 'qiro-shell'} inert={covered} aria-hidden={covered ? 'true' : undefined}>
      <nav class="qiro-rail" aria-label="Application tools">
        <div class="spacer" />
        <button type="button" class="qiro-rail-button" aria-label="Toggle theme" title="Switch colour theme" onClick={toggleTheme}>
          <Icon name={theme === 'dark' ? 'sun' : 'moon'} />
        </button>
        <button type="button" class="qiro-rail-button" aria-label="Lock vault" title="Lock vault" onClick={() => void session.lock()}>
          <Icon name="lock" />
        </button>
      </nav>
      <div class="qiro-workspace">
        <div class="qiro-caption muted">Qiro Auth</div>
        <main class="qiro-canvas">
          <header class="qiro-page-header">
            <h1>All entries</h1>
          </header>
          {errorText !== '' && (
            <div class="qiro-line error" role="alert">
              {errorText}
            </div>
          )}
        </main>
      </div>
    </div>
  );
}
