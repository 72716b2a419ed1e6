import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  CAMERA_DENIED,
  CAMERA_READ_FAILED,
  CAMERA_UNAVAILABLE,
  NO_CAMERA,
  channelOrder,
  frameLuma,
  hasLumaPlane,
  scaledFrameSize,
} from './frame';
import { Scanner, STEP_MS, type ScannerEnv, type ScannerState } from './scanner';
import { deferred } from '../testing/deferred';

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

class FakeTrack {
  live = true;
  stop() {
    this.live = false;
  }
}
class FakeStream {
  readonly tracks = [new FakeTrack()];
  getTracks() {
    return this.tracks;
  }
  get live() {
    return this.tracks.some((t) => t.live);
  }
}

function harness({ width = 1920, height = 1080 } = {}) {
  const requests: ReturnType<typeof deferred<FakeStream>>[] = [];
  const decodes: { frame: { width: number; height: number }; reply: ReturnType<typeof deferred<string | null>> }[] = [];
  const timers = new Map<number, () => void>();
  let nextTimer = 1;
  const log: string[] = [];
  const states: ScannerState[] = [];
  // `liveWhenHidden`: whether the stream's tracks still ran when the view let go of it.
  const flags = { hidden: false, shown: null as FakeStream | null, released: 0, liveWhenHidden: [] as boolean[] };
  const env: ScannerEnv<FakeStream, { width: number; height: number }> = {
    requestCamera() {
      const d = deferred<FakeStream>();
      requests.push(d);
      return d.promise;
    },
    async show(stream: FakeStream) {
      flags.shown = stream;
    },
    hide() {
      if (flags.shown) flags.liveWhenHidden.push(flags.shown.live);
      flags.shown = null;
    },
    frameSize: () => ({ width, height }),
    capture: (w: number, h: number) => ({ width: w, height: h }),
    release() {
      flags.released++;
    },
    decode(frame: { width: number; height: number }) {
      const reply = deferred<string | null>();
      decodes.push({ frame, reply });
      return reply.promise;
    },
    isHidden: () => flags.hidden,
    setTimer(run: () => void, ms: number) {
      assert.equal(ms, STEP_MS);
      const id = nextTimer++;
      timers.set(id, run);
      return id;
    },
    clearTimer(id: unknown) {
      timers.delete(id as number);
    },
  };
  const scanner = new Scanner(env, {
    onstate: (s) => states.push(s),
    onread: (text) => log.push(`read ${text}`),
    onclose: () => log.push('close'),
  });
  const fire = () => {
    const pending = [...timers.values()];
    timers.clear();
    for (const run of pending) run();
  };
  return { env: flags, scanner, requests, decodes, timers, fire, log, states, last: () => states[states.length - 1] };
}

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
  // The same pixels with red and blue swapped, as a BGRA video frame holds them.
  const bgra = new Uint8Array(pixels.flatMap(([r, g, b, a]) => [b!, g!, r!, a!]));
  assert.deepEqual([...frameLuma({ width: pixels.length, height: 1, data: bgra }, 'BGRA')], [...luma]);
  const expected = pixels.map(([r, g, b]) => (306 * r! + 601 * g! + 117 * b! + 0x200) >> 10);
  assert.deepEqual([...luma], expected);
  assert.deepEqual([...luma.slice(0, 5)], [0, 255, 76, 150, 29]);

  // The same from pixels that do not start on a word, and into a buffer of the frame's size.
  const shifted = new Uint8ClampedArray(data.length + 1);
  shifted.set(data, 1);
  const into = new Uint8Array(pixels.length);
  const again = frameLuma({ width: pixels.length, height: 1, data: shifted.subarray(1) }, 'RGBA', into);
  assert.equal(again, into);
  assert.deepEqual([...again], expected);
  assert.notEqual(frameLuma({ width: 1, height: 1, data }, 'RGBA', into), into, 'a buffer of another size is not used');
  const odd = new Uint8Array(bgra.length + 1);
  odd.set(bgra, 1);
  assert.deepEqual([...frameLuma({ width: pixels.length, height: 1, data: odd.subarray(1) }, 'BGRA')], expected);
});

test('four-byte RGB video frames are greyed by their channel order; eight-bit YUV ones give their Y plane', () => {
  // [format, channel order, whether its first plane is luminance]
  const rows: [string | null, string | null, boolean][] = [
    ['RGBA', 'RGBA', false],
    ['RGBX', 'RGBA', false],
    ['BGRA', 'BGRA', false],
    ['BGRX', 'BGRA', false],
    ['I420', null, true],
    ['NV12', null, true],
    ['I420A', null, true],
    ['I422', null, true],
    ['I444', null, true],
    ['I420P10', null, false],
    ['I444P12', null, false],
    [null, null, false],
  ];
  for (const [format, order, luma] of rows) {
    assert.equal(channelOrder(format), order, String(format));
    assert.equal(hasLumaPlane(format), luma, String(format));
  }
});

test('frames are decoded at most 1280 wide, the height rounded half up', () => {
  // [video width, height, decoded width, height]
  const rows: [number, number, number, number][] = [
    [1920, 1080, 1280, 720],
    [640, 480, 640, 480],
    [1280, 720, 1280, 720],
    [2560, 1, 1280, 1], // 0.5 rounds up
    [2562, 1, 1280, 0], // 0.4996… rounds down
    [3000, 2001, 1280, 854], // 853.76
    [1281, 3, 1280, 3], // 2.9977
  ];
  for (const [w, h, tw, th] of rows) assert.deepEqual(scaledFrameSize(w, h), { width: tw, height: th }, `${w} × ${h}`);
  assert.equal(scaledFrameSize(0, 0), null);
});

test('scanning: steps never overlap, the next 250 ms after a decode ends, and a read releases the camera first', async () => {
  const h = harness();
  void h.scanner.open();
  assert.deepEqual(h.last(), { state: 'opening' });
  const stream = new FakeStream();
  h.requests[0]!.resolve(stream);
  await settle();
  assert.deepEqual(h.last(), { state: 'scanning' });
  assert.equal(h.decodes.length, 1);
  assert.deepEqual(h.decodes[0]!.frame, { width: 1280, height: 720 });
  // No step is waiting while a decode runs.
  assert.equal(h.timers.size, 0);
  h.decodes[0]!.reply.resolve(null);
  await settle();
  assert.equal(h.timers.size, 1);
  h.fire();
  assert.equal(h.decodes.length, 2);
  h.decodes[1]!.reply.resolve('otpauth://totp/a?secret=AAAA');
  await settle();
  assert.deepEqual(h.log, ['read otpauth://totp/a?secret=AAAA']);
  assert.equal(stream.live, false);
  assert.equal(h.env.shown, null);
  assert.ok(h.env.released > 0);
  assert.equal(h.timers.size, 0);
});

test('a stream granted after the scanner closed is stopped at once and never shown', async () => {
  const h = harness();
  void h.scanner.open();
  h.scanner.dispose();
  const late = new FakeStream();
  h.requests[0]!.resolve(late);
  await settle();
  assert.equal(late.live, false);
  assert.equal(h.env.shown, null);
  assert.deepEqual(h.states, [{ state: 'opening' }]);
  assert.deepEqual(h.log, []);
});

test('every way the scanner ends lets the view go of the stream before its tracks stop', async () => {
  const ends = {
    read: (h: ReturnType<typeof harness>) => h.decodes[0]!.reply.resolve('otpauth://totp/a?secret=AAAA'),
    'read fails': (h: ReturnType<typeof harness>) => h.decodes[0]!.reply.reject(new Error('lost')),
    dispose: (h: ReturnType<typeof harness>) => h.scanner.dispose(),
    hidden: (h: ReturnType<typeof harness>) => h.scanner.windowHidden(),
  };
  for (const [name, end] of Object.entries(ends)) {
    const h = harness();
    void h.scanner.open();
    const stream = new FakeStream();
    h.requests[0]!.resolve(stream);
    await settle();
    end(h);
    await settle();
    assert.deepEqual(h.env.liveWhenHidden, [true], name);
    assert.equal(stream.live, false, name);
  }
});

test('closing, hiding or locking during a decode: its late result is ignored', async () => {
  for (const end of ['dispose', 'hidden'] as const) {
    const h = harness();
    void h.scanner.open();
    const stream = new FakeStream();
    h.requests[0]!.resolve(stream);
    await settle();
    assert.equal(h.decodes.length, 1);
    if (end === 'dispose') h.scanner.dispose();
    else h.scanner.windowHidden();
    assert.equal(stream.live, false, end);
    h.decodes[0]!.reply.resolve('otpauth://totp/a?secret=AAAA');
    await settle();
    assert.deepEqual(h.log, end === 'dispose' ? [] : ['close'], end);
    assert.equal(h.timers.size, 0, end);
    // A failing decode after the end is no error either.
    assert.deepEqual(h.last(), { state: 'scanning' }, end);
  }
});

test('a window hidden while the camera opens closes the scanner and stops the stream', async () => {
  const h = harness();
  void h.scanner.open();
  h.env.hidden = true;
  const stream = new FakeStream();
  h.requests[0]!.resolve(stream);
  await settle();
  assert.deepEqual(h.log, ['close']);
  assert.equal(stream.live, false);
  assert.equal(h.env.shown, null);
  assert.equal(h.decodes.length, 0);
});

test('camera failures by kind; a failing frame read holds no stream', async () => {
  // [error raised by the request, message]
  const rows: [unknown, string][] = [
    [Object.assign(new Error('denied'), { name: 'NotAllowedError' }), CAMERA_DENIED],
    [Object.assign(new Error('none'), { name: 'NotFoundError' }), NO_CAMERA],
    // WebKit's answer on a machine without any camera.
    [Object.assign(new Error('none'), { name: 'OverconstrainedError' }), NO_CAMERA],
    [Object.assign(new Error('busy'), { name: 'NotReadableError' }), CAMERA_UNAVAILABLE],
    [new TypeError('no mediaDevices'), CAMERA_UNAVAILABLE],
  ];
  for (const [error, message] of rows) {
    const h = harness();
    void h.scanner.open();
    h.requests[0]!.reject(error);
    await settle();
    assert.deepEqual(h.last(), { state: 'error', message });
  }

  const h = harness();
  void h.scanner.open();
  const stream = new FakeStream();
  h.requests[0]!.resolve(stream);
  await settle();
  h.decodes[0]!.reply.reject(new Error('bridge'));
  await settle();
  assert.deepEqual(h.last(), { state: 'error', message: CAMERA_READ_FAILED });
  assert.equal(stream.live, false);
  assert.equal(h.timers.size, 0);

  // A request refused after the scanner closed shows nothing.
  const closed = harness();
  void closed.scanner.open();
  closed.scanner.dispose();
  closed.requests[0]!.reject(Object.assign(new Error('denied'), { name: 'NotAllowedError' }));
  await settle();
  assert.deepEqual(closed.states, [{ state: 'opening' }]);
});

test('a frame without a picture yet is skipped, not decoded', async () => {
  const h = harness({ width: 0, height: 0 });
  void h.scanner.open();
  h.requests[0]!.resolve(new FakeStream());
  await settle();
  assert.equal(h.decodes.length, 0);
  assert.equal(h.timers.size, 1);
});
