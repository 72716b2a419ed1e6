import { LockCover } from './lock/LockCover';
import { LockScreen } from './lock/LockScreen';
import type { Session } from './session/session';
import { Shell } from './shell/Shell';

export function App({ session }: { session: Session }) {
  if (!session.unlocked.value) return <LockScreen session={session} />;
  const covering = session.locking.value;
  return (
    <>
      <Shell session={session} covered={covering} />
      {covering && <LockCover session={session} />}
    </>
  );
}
