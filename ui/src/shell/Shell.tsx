import type { ComponentChildren } from 'preact';
import { useEffect, useLayoutEffect, useMemo, useRef } from 'preact/hooks';
import { invoke, type EntryView } from '../bridge';
import { EntryEditor } from '../editor/EntryEditor';
import { ImportPanel } from '../import/ImportPanel';
import { createListActions } from '../list/actions';
import { EntryList } from '../list/EntryList';
import { filterEntries } from '../list/filter';
import { CommandPalette } from '../palette/CommandPalette';
import { paletteEntries } from '../palette/entries';
import type { Session } from '../session/session';
import { SettingsPanel } from '../settings/SettingsPanel';
import { exposeForTests } from './e2eHooks';
import { MessageLines } from './MessageLines';
import { focusLater } from './focusTargets';
import { createNavigation } from './navigation';
import { PageHeader } from './PageHeader';
import { Rail } from './Rail';
import { pageHeader, railActive } from './titles';
import { Toolbar } from './Toolbar';
import { useMedia } from './useMedia';
import './Shell.css';

/** The unlocked main screen: rail, canvas with the list (or settings, or import), editor sidebar. */
export function Shell({ session, covered }: { session: Session; covered: boolean }) {
  const nav = useMemo(() => createNavigation(session, focusLater), [session]);
  const floating = useMedia('(max-width: 700px)');
  // The search field's Enter copies as the code button does.
  const copier = useMemo(
    () =>
      createListActions(() => ({
        invoke,
        dispatch: session.dispatch,
        notify: (text) => void (session.notice.value = text),
        now: Date.now,
      })),
    [session],
  );

  useEffect(() => {
    session.bindShell({
      mode: () => nav.mode.value,
      toggleFocusMode: nav.toggleFocusMode,
      escape: nav.escape,
      openPalette: () => void (nav.paletteOpen.value = true),
      newEntry: () => void nav.navigate('add'),
    });
    const stop = session.onLockStart(() => void (nav.paletteOpen.value = false));
    const hide = exposeForTests(nav, session.notice, session.view);
    return () => {
      session.bindShell(null);
      stop();
      hide();
    };
  }, [nav]);

  // Each view opens at its top; the editor opening beside the list keeps the list's place.
  const canvas = useRef<HTMLElement>(null);
  const listMode = nav.mode.value !== 'settings' && nav.mode.value !== 'import';
  const shown = listMode ? `list ${nav.view.value}` : nav.mode.value;
  useLayoutEffect(() => {
    if (canvas.current) canvas.current.scrollTop = 0;
  }, [shown]);

  const data = session.view.value;
  const entries = useMemo(() => (data ? paletteEntries(data.entries) : []), [data]);
  if (!data) return null;

  const mode = nav.mode.value;
  const view = nav.view.value;
  const focusMode = nav.focusMode.value;
  const editorOpen = mode === 'add' || mode === 'edit';
  const canvasHidden = editorOpen && floating;
  const header = pageHeader(mode, view);
  const theme = data.prefs.theme;
  const editing = nav.editing.value;
  const cameraAllowed = session.cameraAllowed.value;

  const classes = ['qiro-shell', focusMode && 'focus', editorOpen && 'editing', covered && 'covered']
    .filter(Boolean)
    .join(' ');

  return (
    <div class={classes} inert={covered} aria-hidden={covered ? 'true' : undefined}>
      <Rail
        focusMode={focusMode}
        active={railActive(mode, view)}
        theme={theme}
        onToggleFocus={nav.toggleFocusMode}
        onNew={() => void nav.navigate('add')}
        onView={(v) => void nav.showView(v)}
        onSearch={() => void (nav.paletteOpen.value = true)}
        onTheme={() => void nav.setPrefs({ theme: theme === 'dark' ? 'light' : 'dark' })}
        onSettings={() => void nav.navigate('settings')}
        onLock={() => void session.lock()}
      />
      <div class="qiro-workspace">
        {/* The window's name, already read out from the title bar. */}
        <div class="qiro-caption" aria-hidden="true">
          Qiro Auth
        </div>
        <div class="qiro-workspace-row">
          <main ref={canvas} class="qiro-canvas" inert={canvasHidden} aria-hidden={canvasHidden ? 'true' : undefined}>
            <PageHeader
              title={header.title}
              action={header.action}
              onAction={() => (header.action?.step === 'back' ? void nav.backToEntries() : nav.allEntries())}
            />
            <MessageLines
              errorText={session.errorText.value}
              notice={session.notice.value}
              dismiss={() => void (session.notice.value = '')}
              reserve={listMode}
            />
            {mode === 'settings' ? (
              <SettingsPanel
                prefs={data.prefs}
                setPrefs={nav.setPrefs}
                session={session}
                importAccounts={() => void nav.navigate('import')}
                deletedEntries={() => void nav.deletedEntries()}
              />
            ) : mode === 'import' ? (
              <ImportPanel cameraAllowed={cameraAllowed} save={nav.importSave} cancel={nav.importCancel} />
            ) : (
              <>
                <Toolbar
                  query={nav.query.value}
                  onQuery={(text) => void (nav.query.value = text)}
                  onEnter={() => {
                    const shown = filterEntries(data.entries, view, nav.query.value);
                    if (shown.length === 1 && !shown[0]!.deleted) void copier.copy(shown[0]!.id, false);
                  }}
                  sort={data.prefs.sort}
                  onSort={(sort) => void nav.setPrefs({ sort })}
                />
                <EntryList
                  data={data}
                  query={nav.query.value}
                  view={view}
                  dispatch={session.dispatch}
                  edit={(entry: EntryView) => void nav.navigate('edit', entry.id)}
                  add={() => void nav.navigate('add')}
                  notify={(text) => void (session.notice.value = text)}
                  editorOpen={editorOpen}
                />
              </>
            )}
          </main>
          {editorOpen && (
            <Sidebar
              main={canvasHidden}
              class="qiro-sidebar"
              aria-label={mode === 'edit' ? 'Entry details' : 'New entry'}
            >
              <EntryEditor
                primary={canvasHidden}
                key={mode === 'edit' ? (editing?.id ?? 'new') : 'new'}
                cameraAllowed={cameraAllowed}
                value={mode === 'edit' ? editing : null}
                save={nav.editorSave}
                cancel={nav.editorClose}
                register={nav.register}
              />
            </Sidebar>
          )}
        </div>
      </div>
      {nav.paletteOpen.value && session.unlocked.value && !session.locking.value && (
        <CommandPalette
          label="Search accounts and commands"
          entries={entries}
          onselect={nav.paletteSelect}
          onclose={() => void (nav.paletteOpen.value = false)}
        />
      )}
    </div>
  );
}

// With the canvas hidden the editor is all the page shows, so it is the page's main landmark.
function Sidebar({
  main,
  children,
  ...rest
}: {
  main: boolean;
  children: ComponentChildren;
  class: string;
  'aria-label': string;
}) {
  return main ? <main {...rest}>{children}</main> : <aside {...rest}>{children}</aside>;
}
