import assert from 'node:assert/strict';
import { test } from 'node:test';
import { shownIndex } from '../controls/pickerValue';
import { AUTO_LOCK_CHOICES, FORMAT_CHOICES, enablement, exportLabel, type FlowState } from './choices';

test('which controls are enabled', () => {
  const idle: FlowState = { busy: false, fileChosen: false, restoreConfirmed: false, plaintextConfirmed: false };
  // [state, backup, restore, change, export]
  const rows: [Partial<FlowState>, boolean, boolean, boolean, boolean][] = [
    [{}, true, false, true, false],
    [{ fileChosen: true }, true, false, true, false],
    [{ restoreConfirmed: true }, true, false, true, false],
    [{ fileChosen: true, restoreConfirmed: true }, true, true, true, false],
    [{ busy: true, fileChosen: true, restoreConfirmed: true }, false, false, false, false],
    [{ plaintextConfirmed: true }, true, false, true, true],
    // The export takes no part in the encrypted flows' busy flag.
    [{ busy: true, plaintextConfirmed: true }, false, false, false, true],
  ];
  for (const [change, backup, restore, passphrase, exported] of rows) {
    const can = enablement({ ...idle, ...change });
    assert.deepEqual(can, { backup, restore, change: passphrase, export: exported }, JSON.stringify(change));
  }
});

test('the inactivity picker shows a stored value only when it is one of its choices', () => {
  const values = AUTO_LOCK_CHOICES.map((c) => c.value);
  const rows: [number, string | null][] = [
    [5, '5 seconds'],
    [300, '5 minutes'],
    [1800, '30 minutes'],
    // Possible after a restore: no choice, not the first one.
    [120, null],
    [0, null],
  ];
  for (const [seconds, label] of rows) {
    const i = shownIndex(values, String(seconds), true);
    assert.equal(i < 0 ? null : AUTO_LOCK_CHOICES[i]!.label, label, `${seconds} s`);
  }
  // Other pickers keep showing their first option for a value they do not list.
  assert.equal(shownIndex(values, '120'), 0);
  assert.equal(shownIndex([], 'x'), -1);
});

test('the export button names the chosen format', () => {
  assert.deepEqual(
    FORMAT_CHOICES.map((c) => exportLabel(c.value)),
    ['Export unencrypted setup links', 'Export unencrypted JSON', 'Export unencrypted CSV'],
  );
});
