import assert from 'node:assert/strict';
import { test } from 'node:test';
import { codeCounter, excludedLine, stepCode } from './phoneCodes';

test('the counter and the line of accounts left out', () => {
  assert.equal(codeCounter(0, 3), 'Code 1 of 3');
  assert.equal(codeCounter(2, 3), 'Code 3 of 3');
  assert.equal(excludedLine(2), '2 accounts are not included: Google Authenticator cannot hold them.');
});

test('paging stays within the batch', () => {
  const rows: [index: number, count: number, delta: number, expected: number][] = [
    [0, 3, 1, 1],
    [2, 3, 1, 2],
    [0, 3, -1, 0],
    [1, 3, -1, 0],
    [0, 1, 1, 0],
  ];
  for (const [index, count, delta, expected] of rows)
    assert.equal(stepCode(index, count, delta), expected, `${index} ${count} ${delta}`);
});
