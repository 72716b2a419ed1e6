import assert from 'node:assert/strict';
import { test } from 'node:test';
import { dropped, movedByOne, pastThreshold } from './reorder';

test('moving by one swaps with the neighbour in the shown list, or does nothing at an end', () => {
  const ids = ['a', 'b', 'c'];
  assert.deepEqual(movedByOne(ids, 'b', 1), ['a', 'c', 'b']);
  assert.deepEqual(movedByOne(ids, 'b', -1), ['b', 'a', 'c']);
  assert.equal(movedByOne(ids, 'a', -1), null);
  assert.equal(movedByOne(ids, 'c', 1), null);
  assert.equal(movedByOne(ids, 'x', 1), null);
});

test('a drop puts the dragged entry before or after the target', () => {
  const ids = ['a', 'b', 'c', 'd'];
  assert.deepEqual(dropped(ids, 'a', 'c', false), ['b', 'a', 'c', 'd']);
  assert.deepEqual(dropped(ids, 'a', 'c', true), ['b', 'c', 'a', 'd']);
  assert.deepEqual(dropped(ids, 'd', 'a', false), ['d', 'a', 'b', 'c']);
  assert.equal(dropped(ids, 'b', 'b', true), null);
  assert.equal(dropped(ids, 'b', 'gone', true), null);
});

test('a gesture becomes a drag at 6 px of straight-line distance', () => {
  assert.equal(pastThreshold(5, 0), false);
  assert.equal(pastThreshold(4, 4), false); // 5.66 px
  assert.equal(pastThreshold(6, 0), true);
  assert.equal(pastThreshold(-5, -4), true); // 6.4 px
});
