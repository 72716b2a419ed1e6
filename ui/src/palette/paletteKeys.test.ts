import assert from 'node:assert/strict';
import { test } from 'node:test';
import { activeResult, paletteMove } from './paletteKeys';

test('palette keys wrap; with no results everything stays at 0', () => {
  const rows: [string, number, number, number | null][] = [
    ['ArrowDown', 0, 3, 1],
    ['ArrowDown', 2, 3, 0],
    ['ArrowUp', 0, 3, 2],
    ['Home', 2, 3, 0],
    ['End', 0, 3, 2],
    ['End', 0, 0, 0],
    ['ArrowUp', 0, 0, 0],
    ['ArrowDown', 0, 0, 0],
    ['Enter', 1, 3, null],
  ];
  for (const [key, active, n, to] of rows) assert.equal(paletteMove(key, active, n), to, `${key} ${active}/${n}`);
  assert.deepEqual([activeResult(5, 3), activeResult(1, 3), activeResult(0, 0)], [2, 1, null]);
});
