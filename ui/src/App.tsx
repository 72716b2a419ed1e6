import { useEffect } from 'preact/hooks';
import { LockCover } from './lock/LockCover';
import { LockScreen } from './lock/LockScreen';
import { focusFirstControl } from './lock/firstControl';
import type { Session } from './session/session';
import { Shell } from './shell/Shell';

export function App({ session }: { session: Session }) {
  const unlocked = session.unlocked.value;
  // The form that had the keyboard is gone: the screen that replaces it takes it.
  useEffect(() => {
    if (unlocked) focusFirstControl(document.getElementById('app'));
  }, [unlocked]);
  if (!unlocked) return <LockScreen session={session} />;
  const covering = session.locking.value;
  return (
    <>
      <Shell session={session} covered={covering} />
      {covering && <LockCover session={session} />}
    </>
  );
}
