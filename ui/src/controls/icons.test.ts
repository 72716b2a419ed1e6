import assert from 'node:assert/strict';
import { test } from 'node:test';
import { iconPaths } from './icons';

test('icons: a name outside the set draws nothing, also names an object inherits', () => {
  assert.equal(iconPaths('plus').length, 2);
  for (const name of ['', 'nope', 'toString', '__proto__', 'constructor', 'sort'])
    assert.deepEqual(iconPaths(name), [], name);
});
