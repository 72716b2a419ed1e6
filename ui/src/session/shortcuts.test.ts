import assert from 'node:assert/strict';
import { test } from 'node:test';
import { isLockShortcut, type KeyPress } from './shortcuts';

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
});

test('lock shortcut: Ctrl or Meta with Shift and L, Alt allowed', () => {
  const rows: [KeyPress, boolean][] = [
    [press('L', { ctrlKey: true, shiftKey: true }), true],
    [press('l', { ctrlKey: true, shiftKey: true }), true],
    [press('L', { metaKey: true, shiftKey: true }), true],
    [press('L', { ctrlKey: true, shiftKey: true, altKey: true }), true],
    [press('l', { ctrlKey: true }), false],
    [press('L', { shiftKey: true }), false],
    [press('K', { ctrlKey: true, shiftKey: true }), false],
    [press('Shift', { ctrlKey: true, shiftKey: true }), false],
  ];
  for (const [e, ok] of rows) assert.equal(isLockShortcut(e), ok, JSON.stringify(e));
});
