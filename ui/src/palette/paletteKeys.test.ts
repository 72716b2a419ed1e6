import assert from 'node:assert/strict';
import { test } from 'node:test';
import { activeResult, paletteMove } from './paletteKeys';

test('palette keys wrap like a list; with no results everything stays at 0', () => {
  assert.deepEqual(
    ['ArrowUp', 'End', 'Enter'].map((k) => paletteMove(k, 0, 3)),
    [2, 2, null],
  );
  assert.deepEqual(
    ['ArrowDown', 'ArrowUp', 'Home', 'End', 'Enter'].map((k) => paletteMove(k, 0, 0)),
    [0, 0, 0, 0, null],
  );
  assert.deepEqual([activeResult(5, 3), activeResult(1, 3), activeResult(0, 0)], [2, 1, null]);
});
