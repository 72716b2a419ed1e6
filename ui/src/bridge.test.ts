import assert from 'node:assert/strict';
import { test } from 'node:test';

import { base64Bytes } from './bridge';

test('bytes become base64 without losing any, padded at every length', () => {
  const bytes = new Uint8Array(100_000).map((_, i) => (i * 7) & 0xff);
  assert.equal(base64Bytes(bytes), Buffer.from(bytes).toString('base64'));
  for (let n = 0; n < 7; n++) {
    const part = bytes.subarray(1000, 1000 + n);
    assert.equal(base64Bytes(part), Buffer.from(part).toString('base64'), `${n} bytes`);
  }
});
