import type { Session } from '../session/session';
import { LockCard } from './LockCard';
import './LockCover.css';

/** Lies over the unlocked screen while a lock or a close is saving, or stopped with an error. */
export function LockCover({ session }: { session: Session }) {
  const error = session.lockError.value;
  return (
    <div class="qiro-lock-cover">
      <LockCard>
        {error === '' ? (
          <h1>Locking Auth…</h1>
        ) : (
          <>
            <h1>Your codes are covered</h1>
            <p class="error" role="alert">
              {error}
            </p>
            <p class="muted">The draft is still in memory. Return to correct or cancel it before locking.</p>
            <button type="button" class="primary wide" onClick={() => session.returnToDraft()}>
              Return to draft
            </button>
          </>
        )}
      </LockCard>
    </div>
  );
}
