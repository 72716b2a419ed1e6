import assert from 'node:assert/strict';
import { test } from 'node:test';
import { isLockShortcut, shortcutActions, type KeyPress, type ShortcutContext } from './shortcuts';
import { press } from './testing';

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

test('shortcut table: rows in order, conditions and suppressed defaults', () => {
  const open: ShortcutContext = { unlocked: true, locking: false, dialogOpen: false, mode: 'codes' };
  const at = (over: Partial<typeof open>) => ({ ...open, ...over });
  const locked = at({ unlocked: false, mode: null });
  const covered = at({ locking: true });
  type Row = [string, KeyPress, typeof open, string[], boolean];
  const rows: Row[] = [
    ['focus mode', press('F', { ctrlKey: true, altKey: true, shiftKey: true }), open, ['focus-mode'], true],
    ['focus mode with Meta', press('f', { metaKey: true, altKey: true, shiftKey: true }), open, ['focus-mode'], true],
    ['focus mode locked', press('F', { ctrlKey: true, altKey: true, shiftKey: true }), locked, [], false],
    ['focus mode behind the cover', press('F', { ctrlKey: true, altKey: true, shiftKey: true }), covered, [], false],
    ['Escape in the editor', press('Escape'), at({ mode: 'add' }), ['escape'], false],
    ['Escape in settings', press('Escape'), at({ mode: 'settings' }), ['escape'], false],
    ['Escape on the list', press('Escape'), open, [], false],
    ['Escape with a dialog open', press('Escape'), at({ mode: 'edit', dialogOpen: true }), [], false],
    ['Escape behind the cover', press('Escape'), at({ mode: 'edit', locking: true }), [], false],
    ['lock', press('L', { ctrlKey: true, shiftKey: true }), open, ['lock'], true],
    ['lock with Alt', press('L', { ctrlKey: true, shiftKey: true, altKey: true }), open, ['lock'], true],
    ['lock while locked', press('L', { ctrlKey: true, shiftKey: true }), locked, [], false],
    ['palette', press('k', { ctrlKey: true }), open, ['palette'], true],
    ['palette with Shift', press('K', { ctrlKey: true, shiftKey: true }), open, ['palette'], true],
    ['palette on the lock screen: default still suppressed', press('k', { ctrlKey: true }), locked, [], true],
    ['palette behind the cover', press('k', { metaKey: true }), covered, [], true],
    ['plain k', press('k'), open, [], false],
    ['new entry', press('n', { ctrlKey: true }), open, ['new-entry'], true],
    [
      'new entry with Shift',
      press('N', { ctrlKey: true, shiftKey: true }),
      at({ mode: 'settings' }),
      ['new-entry'],
      true,
    ],
    ['new entry on the lock screen', press('n', { ctrlKey: true }), locked, [], false],
    ['new entry behind the cover', press('n', { ctrlKey: true }), covered, [], false],
  ];
  for (const [name, e, ctx, actions, suppress] of rows) {
    assert.deepEqual(shortcutActions(e, ctx), { actions, suppress }, name);
  }
});
