// Connects the session to the window: timers and the events that lock, close or count as use.
import { AUTO_LOCK_CHECK_MS } from './autolock';
import type { Session } from './session';

export function wireSession(session: Session, win: Window = window, doc: Document = document): () => void {
  // Capture phase: every key and pointer press counts, even those a control stops.
  // Pointer movement, scrolling and the wheel deliberately do not.
  const onActivity = () => session.activity();
  // The one window shortcut handler, in the bubbling phase: a control nearer the focus may
  // stop a press (an open menu its Escape) before it gets here.
  const onKey = (e: KeyboardEvent) => {
    if (session.keyPressed(e, doc.querySelector('dialog[open]') !== null)) e.preventDefault();
  };
  const onVisibility = () => {
    if (doc.hidden) session.windowHidden();
  };
  const onClose = () => void session.closeRequest();
  // The host's word that the desktop session locked or the machine is going to sleep.
  const onLockRequest = () => session.windowHidden();

  win.addEventListener('keydown', onActivity, { capture: true });
  win.addEventListener('pointerdown', onActivity, { capture: true });
  win.addEventListener('keydown', onKey);
  doc.addEventListener('visibilitychange', onVisibility);
  win.addEventListener('norvo-close-request', onClose);
  win.addEventListener('norvo-lock-request', onLockRequest);
  const timer = win.setInterval(() => session.tick(), AUTO_LOCK_CHECK_MS);

  return () => {
    win.clearInterval(timer);
    win.removeEventListener('keydown', onActivity, { capture: true });
    win.removeEventListener('pointerdown', onActivity, { capture: true });
    win.removeEventListener('keydown', onKey);
    doc.removeEventListener('visibilitychange', onVisibility);
    win.removeEventListener('norvo-close-request', onClose);
    win.removeEventListener('norvo-lock-request', onLockRequest);
  };
}
