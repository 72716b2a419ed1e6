import assert from 'node:assert/strict';
import { test } from 'node:test';
import { blockRange, chunkSize, columnCount } from './grid';

test('the grid fits as many columns as the width allows, in blocks of whole rows', () => {
  const rows: [number, number, number][] = [
    [0, 320, 1],
    [319, 320, 1],
    [647, 320, 1],
    [648, 320, 2],
    [1000, 320, 3],
    [1000, 280, 3],
    [1150, 280, 4],
  ];
  for (const [width, min, columns] of rows) assert.equal(columnCount(width, min), columns, `${width} / ${min}`);
  assert.equal(chunkSize(3) % 3, 0);
});

test('only the blocks meeting the drawn band are drawn', () => {
  const offsets = [0, 100, 200, 300, 400]; // four blocks of 100
  const rows: [number, number, number, number][] = [
    [-500, 50, 0, 0],
    [0, 100, 0, 0],
    [99, 101, 0, 1],
    [150, 350, 1, 3],
    [390, 2000, 3, 3],
    [5000, 6000, 3, 3],
  ];
  for (const [from, to, first, last] of rows)
    assert.deepEqual(blockRange(offsets, from, to), { first, last }, `${from}..${to}`);
  assert.deepEqual(blockRange([0], 0, 100), { first: 0, last: -1 });
});
