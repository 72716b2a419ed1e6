import assert from 'node:assert/strict';
import { test } from 'node:test';
import { autoLockDue } from './autolock';

test('auto-lock is due once the whole period has passed, not a millisecond before', () => {
  assert.equal(autoLockDue(10_000 + 4_999, 10_000, 5), false);
  assert.equal(autoLockDue(10_000 + 5_000, 10_000, 5), true);
  assert.equal(autoLockDue(10_000 + 1_800_000, 10_000, 1800), true);
});

test('a missing or broken period falls back to five minutes', () => {
  assert.equal(autoLockDue(299_999, 0, Number.NaN), false);
  assert.equal(autoLockDue(300_000, 0, 0), true);
});
