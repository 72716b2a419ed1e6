import assert from 'node:assert/strict';
import { test } from 'node:test';
import { NO_TYPE_AHEAD, isTypeAheadKey, pickerMove, typeAhead } from './typeahead';

const TYPES = ['Time based (TOTP)', 'Counter based (HOTP)', 'Steam'];

test('type-ahead: a prefix within 700 ms, restarting after a longer pause', () => {
  // Each row: [key, time, expected active index (-1: focus stays)].
  const script: [string, number, number][] = [
    ['c', 1000, 1],
    ['s', 3000, 2],
    ['t', 3500, 2], // "st" within 700 ms: still Steam
    ['t', 4201, 0], // 701 ms later: restarts as "t"
    ['i', 4900, 0], // exactly 700 ms: appended, "ti"
    ['x', 5000, -1], // "tix" matches nothing
    ['S', 6000, 2], // case-insensitive
  ];
  let state = NO_TYPE_AHEAD;
  for (const [key, at, expected] of script) {
    const r = typeAhead(state, key, at, TYPES);
    assert.equal(r.index, expected, `${key} at ${at} after "${state.text}"`);
    state = r.state;
  }
});

test('type-ahead keys: one printable character other than space, without Ctrl or Meta', () => {
  const k = (key: string, ctrlKey = false, metaKey = false) => ({ key, ctrlKey, metaKey });
  const rows: [ReturnType<typeof k>, boolean][] = [
    [k('a'), true],
    [k('Ä'), true],
    [k('7'), true],
    [k(' '), false],
    [k('a', true), false],
    [k('a', false, true), false],
    [k('Enter'), false],
    [k('ArrowDown'), false],
    [k('Dead'), false],
  ];
  for (const [e, ok] of rows) assert.equal(isTypeAheadKey(e), ok, e.key);
});

test('picker moves wrap over the options', () => {
  const rows: [string, number, number, number | null][] = [
    ['ArrowDown', 0, 3, 1],
    ['ArrowDown', 2, 3, 0],
    ['ArrowUp', 0, 3, 2],
    ['Home', 2, 3, 0],
    ['End', 0, 3, 2],
    ['Enter', 0, 3, null],
    ['ArrowDown', 0, 0, null],
  ];
  for (const [key, active, n, to] of rows) assert.equal(pickerMove(key, active, n), to, `${key} ${active}/${n}`);
});
