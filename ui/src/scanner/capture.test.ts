import assert from 'node:assert/strict';
import { after, test } from 'node:test';
import { FrameReader } from './capture';
import { frameLuma } from './frame';

// A video frame as WebCodecs hands it out: its planes packed as `layout` says.
interface Picture {
  format: string | null;
  width: number;
  height: number;
  display?: [number, number];
  rotation?: number;
  bytes: Uint8Array;
  layout: PlaneLayout[];
  copyFails?: boolean;
}

const made: FakeVideoFrame[] = [];

class FakeVideoFrame {
  closed = false;
  readonly format: string | null;
  readonly visibleRect: { x: number; y: number; width: number; height: number };
  readonly displayWidth: number;
  readonly displayHeight: number;
  readonly rotation: number;

  constructor(readonly picture: Picture) {
    if (picture.width === 0) throw new DOMException('no picture yet', 'InvalidStateError');
    made.push(this);
    this.format = picture.format;
    this.visibleRect = { x: 0, y: 0, width: picture.width, height: picture.height };
    [this.displayWidth, this.displayHeight] = picture.display ?? [picture.width, picture.height];
    this.rotation = picture.rotation ?? 0;
  }
  allocationSize() {
    if (this.closed) throw new DOMException('closed', 'InvalidStateError');
    return this.picture.bytes.length;
  }
  async copyTo(into: Uint8Array) {
    if (this.closed) throw new DOMException('closed', 'InvalidStateError');
    if (this.picture.copyFails) throw new DOMException('cannot map', 'OperationError');
    into.set(this.picture.bytes);
    return this.picture.layout;
  }
  close() {
    this.closed = true;
  }
}

// The canvas the reader draws into when it cannot take the frame as it is.
const drawn: { width: number; height: number }[] = [];
const canvasPixels = (width: number, height: number) =>
  Uint8ClampedArray.from({ length: width * height * 4 }, (_, i) => (i * 13) & 255);
const globals = globalThis as Record<string, unknown>;
const saved = { document: globals.document, VideoFrame: globals.VideoFrame };
globals.VideoFrame = FakeVideoFrame;
globals.document = {
  createElement: () => ({
    width: 0,
    height: 0,
    getContext: () => ({
      drawImage(_source: unknown, _x: number, _y: number, width: number, height: number) {
        drawn.push({ width, height });
      },
      getImageData: (_x: number, _y: number, width: number, height: number) => ({
        width,
        height,
        data: canvasPixels(width, height),
      }),
    }),
  }),
};
after(() => Object.assign(globals, saved));

const lumaAt = (x: number, y: number) => (x * 3 + y * 7 + 1) & 255;

/** A YUV frame: a Y plane of `stride` bytes a row (the width unless given), then its chroma. */
function yuv(
  format: string,
  width: number,
  height: number,
  { stride = width, display }: { stride?: number; display?: [number, number] } = {},
): Picture {
  const cw = (width + 1) >> 1;
  const ch = (height + 1) >> 1;
  const chroma =
    format === 'NV12'
      ? [{ stride: 2 * cw, rows: ch }]
      : [
          { stride: cw, rows: ch },
          { stride: cw, rows: ch },
        ];
  if (format === 'I420A') chroma.push({ stride: width, rows: height });
  const bytes = new Uint8Array(stride * height + chroma.reduce((n, p) => n + p.stride * p.rows, 0)).fill(0xee);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) bytes[y * stride + x] = lumaAt(x, y);
  const layout: PlaneLayout[] = [{ offset: 0, stride }];
  let offset = stride * height;
  for (const p of chroma) {
    layout.push({ offset, stride: p.stride });
    offset += p.stride * p.rows;
  }
  return { format, width, height, bytes, layout, ...(display ? { display } : {}) };
}

function rgb(format: 'RGBA' | 'BGRA', width: number, height: number): Picture {
  const bytes = Uint8Array.from({ length: width * height * 4 }, (_, i) => (i * 29 + 5) & 255);
  return { format, width, height, bytes, layout: [{ offset: 0, stride: width * 4 }] };
}

test('a YUV frame at the decode size gives its Y plane as the grey frame; anything else is drawn and greyed', async () => {
  const yPlane = (w: number, h: number) => Array.from({ length: w * h }, (_, i) => lumaAt(i % w, Math.floor(i / w)));
  const canvas = (w: number, h: number) => [...frameLuma({ width: w, height: h, data: canvasPixels(w, h) })];
  const bgra = rgb('BGRA', 8, 6);
  // [case, picture, decoded width, height, the kind of shot, the grey frame expected]
  const rows: [string, Picture, number, number, string, number[]][] = [
    ['I420', yuv('I420', 16, 10), 16, 10, 'yuv', yPlane(16, 10)],
    ['NV12', yuv('NV12', 16, 10), 16, 10, 'yuv', yPlane(16, 10)],
    ['I420A', yuv('I420A', 16, 10), 16, 10, 'yuv', yPlane(16, 10)],
    ['I420 of odd width and height', yuv('I420', 7, 5), 7, 5, 'yuv', yPlane(7, 5)],
    ['NV12 whose rows are padded', yuv('NV12', 6, 4, { stride: 16 }), 6, 4, 'yuv', yPlane(6, 4)],
    ['BGRA', bgra, 8, 6, 'video', [...frameLuma({ width: 8, height: 6, data: bgra.bytes }, 'BGRA')]],
    ['I420 to be scaled down', yuv('I420', 32, 18), 16, 9, 'pixels', canvas(16, 9)],
    ['I420 with pixels wider than tall', yuv('I420', 12, 10, { display: [16, 10] }), 16, 10, 'pixels', canvas(16, 10)],
    ['I420 turned on its side', { ...yuv('I420', 16, 10), rotation: 90 }, 16, 10, 'pixels', canvas(16, 10)],
    ['ten-bit YUV', { ...yuv('I420', 16, 10), format: 'I420P10' }, 16, 10, 'pixels', canvas(16, 10)],
    ['no format WebCodecs names', { ...yuv('I420', 16, 10), format: null }, 16, 10, 'pixels', canvas(16, 10)],
    ['no picture yet', { ...yuv('I420', 16, 10), width: 0 }, 16, 10, 'pixels', canvas(16, 10)],
  ];
  const reader = new FrameReader();
  for (const [name, picture, width, height, kind, expected] of rows) {
    made.length = drawn.length = 0;
    const shot = reader.capture(picture as unknown as VideoFrame, width, height);
    assert.equal(shot.kind, kind, name);
    const frame = await reader.grey(shot);
    assert.deepEqual([frame.width, frame.height], [width, height], name);
    assert.deepEqual([...frame.luma], expected, name);
    assert.deepEqual(drawn, kind === 'pixels' ? [{ width, height }] : [], name);
    assert.ok(
      made.every((f) => f.closed),
      `${name}: every video frame closed`,
    );
  }
});

test('a frame that cannot be copied fails the read and is still closed', async () => {
  for (const picture of [
    { ...yuv('NV12', 16, 10), copyFails: true },
    { ...rgb('RGBA', 16, 10), copyFails: true },
  ]) {
    made.length = 0;
    const reader = new FrameReader();
    const shot = reader.capture(picture as unknown as VideoFrame, 16, 10);
    await assert.rejects(reader.grey(shot), { name: 'OperationError' });
    assert.equal(made.length, 1);
    assert.ok(made[0]!.closed, String(picture.format));
  }
});

test('frame after frame, the Y plane is read afresh into the reused buffer', async () => {
  const reader = new FrameReader();
  const first = yuv('I420', 16, 10);
  const second = yuv('I420', 16, 10);
  second.bytes[0] = 200;
  const a = [...(await reader.grey(reader.capture(first as unknown as VideoFrame, 16, 10))).luma];
  const b = await reader.grey(reader.capture(second as unknown as VideoFrame, 16, 10));
  assert.equal(a[0], lumaAt(0, 0));
  assert.equal(b.luma[0], 200);
  assert.equal(b.luma.length, 160);
  // Released: no frame is taken any more.
  reader.release();
  assert.throws(() => reader.capture(first as unknown as VideoFrame, 16, 10), /released/);
});
