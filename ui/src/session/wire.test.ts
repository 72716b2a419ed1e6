import assert from 'node:assert/strict';
import { test } from 'node:test';
import type { Session } from './session';
import { wireSession } from './wire';

function fakeWindow() {
  const target = new EventTarget();
  const timers: (() => void)[] = [];
  return Object.assign(target, {
    setInterval: (fn: () => void) => timers.push(fn),
    clearInterval: (id: number) => void (timers[id - 1] = () => undefined),
    tickAll: () => timers.forEach((fn) => fn()),
  });
}

function fakeSession() {
  const calls: string[] = [];
  const session = {
    activity: () => void calls.push('activity'),
    keyPressed: (e: KeyboardEvent) => (calls.push(`key ${e.key}`), e.key === 'L'),
    windowHidden: () => void calls.push('hidden'),
    closeRequest: async () => void calls.push('close'),
    tick: () => void calls.push('tick'),
  };
  return { session: session as unknown as Session, calls };
}

function key(type: string, init: { key: string }) {
  const e = new Event(type, { cancelable: true, bubbles: true });
  return Object.assign(e, { key: init.key, ctrlKey: true, shiftKey: true, metaKey: false, altKey: false });
}

test('only presses count as activity; movement, scrolling and the wheel do not', () => {
  const win = fakeWindow();
  const doc = Object.assign(new EventTarget(), { hidden: false, querySelector: () => null });
  const { session, calls } = fakeSession();
  wireSession(session, win as unknown as Window, doc as unknown as Document);
  for (const type of ['pointermove', 'mousemove', 'wheel', 'scroll']) win.dispatchEvent(new Event(type));
  assert.deepEqual(calls, []);
  win.dispatchEvent(new Event('pointerdown'));
  assert.deepEqual(calls, ['activity']);
});

test('the lock shortcut suppresses the key default; other keys keep it', () => {
  const win = fakeWindow();
  const doc = Object.assign(new EventTarget(), { hidden: false, querySelector: () => null });
  const { session } = fakeSession();
  wireSession(session, win as unknown as Window, doc as unknown as Document);
  const lockKey = key('keydown', { key: 'L' });
  win.dispatchEvent(lockKey);
  assert.equal(lockKey.defaultPrevented, true);
  const other = key('keydown', { key: 'x' });
  win.dispatchEvent(other);
  assert.equal(other.defaultPrevented, false);
});

test('hiding the window, a close request, a lock request and the timer reach the session; dispose stops them', () => {
  const win = fakeWindow();
  const doc = Object.assign(new EventTarget(), { hidden: false, querySelector: () => null });
  const { session, calls } = fakeSession();
  const dispose = wireSession(session, win as unknown as Window, doc as unknown as Document);
  doc.dispatchEvent(new Event('visibilitychange'));
  assert.deepEqual(calls, [], 'becoming visible again is not hiding');
  doc.hidden = true;
  doc.dispatchEvent(new Event('visibilitychange'));
  win.dispatchEvent(new Event('norvo-close-request'));
  win.tickAll();
  win.dispatchEvent(new Event('norvo-lock-request'));
  assert.deepEqual(calls, ['hidden', 'close', 'tick', 'hidden'], 'a lock request counts as hiding');
  dispose();
  win.dispatchEvent(new Event('pointerdown'));
  win.dispatchEvent(new Event('norvo-close-request'));
  win.dispatchEvent(new Event('norvo-lock-request'));
  win.tickAll();
  assert.deepEqual(calls, ['hidden', 'close', 'tick', 'hidden']);
});
