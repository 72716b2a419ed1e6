import { useEffect } from 'preact/hooks';
import { LockCover } from './lock/LockCover';
import { LockScreen } from './lock/LockScreen';
import { focusFirstControl } from './lock/firstControl';
import type { Session } from './session/session';
import { focusTarget } from './shell/focusTargets';
import { Shell } from './shell/Shell';

export function App({ session }: { session: Session }) {
  const unlocked = session.unlocked.value;
  // The form that had the keyboard is gone: the search field takes it, ready for a name.
  useEffect(() => {
    if (unlocked && !focusTarget('search')) focusFirstControl(document.getElementById('app'));
  }, [unlocked]);
  if (!unlocked) {
    // Drawn once the core has said whether a vault is stored: never the wrong form, not for a frame.
    if (!session.ready.value && !session.storeFailed.value) return null;
    return <LockScreen session={session} />;
  }
  const covering = session.locking.value;
  return (
    <>
      <Shell session={session} covered={covering} />
      {covering && <LockCover session={session} />}
    </>
  );
}
