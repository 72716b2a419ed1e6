import assert from 'node:assert/strict';
import { test } from 'node:test';

import { base64Bytes, frameLuma } from './bridge';

test('a frame is greyed with the decoder’s own rounded weights', () => {
  const pixels = [
    [0, 0, 0, 0],
    [255, 255, 255, 255],
    [255, 0, 0, 255],
    [0, 255, 0, 0],
    [0, 0, 255, 7],
    [1, 1, 1, 255], // (1024 + 512) >> 10 = 1: rounds like the decoder
    [200, 100, 50, 255],
  ];
  const data = new Uint8ClampedArray(pixels.flat());
  const luma = frameLuma({ width: pixels.length, height: 1, data });
  const expected = pixels.map(([r, g, b]) => (306 * r! + 601 * g! + 117 * b! + 0x200) >> 10);
  assert.deepEqual([...luma], expected);
  assert.deepEqual([...luma.slice(0, 5)], [0, 255, 76, 150, 29]);
});

test('bytes become base64 without losing any, padded at every length', () => {
  const bytes = new Uint8Array(100_000).map((_, i) => (i * 7) & 0xff);
  assert.equal(base64Bytes(bytes), Buffer.from(bytes).toString('base64'));
  for (let n = 0; n < 7; n++) {
    const part = bytes.subarray(1000, 1000 + n);
    assert.equal(base64Bytes(part), Buffer.from(part).toString('base64'), `${n} bytes`);
  }
});
