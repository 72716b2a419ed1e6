// What the scanner gives the decoder, and how a camera failure is told to the user.

/** Camera frames are drawn at most this wide before decoding. */
export const MAX_FRAME_WIDTH = 1280;

export const CAMERA_DENIED =
  'Camera access was denied. Allow camera access in your device settings, or enter the setup key manually.';
export const NO_CAMERA = 'No camera was found. Connect a camera or enter the setup key manually.';
export const CAMERA_UNAVAILABLE = 'Camera unavailable. Check your camera permissions or enter the setup key manually.';
export const CAMERA_READ_FAILED = 'Could not read the camera. Try again or enter the setup key manually.';

/**
 * The size a frame is decoded at: at most 1280 wide, the height scaled with it and rounded to
 * the nearest integer, halves up. Null while the video has no picture yet.
 */
export function scaledFrameSize(width: number, height: number): { width: number; height: number } | null {
  if (!(width > 0) || !(height > 0)) return null;
  const w = Math.min(MAX_FRAME_WIDTH, width);
  return { width: w, height: Math.floor((2 * height * w + width) / (2 * width)) };
}

/**
 * The message for a camera request that failed. WebKit refuses with NotAllowedError when the
 * host denies the permission. With no capture device at all it raises OverconstrainedError
 * (no device meets the request): the request states preferences only, so that can only mean
 * there is no camera. NotFoundError is the standard's name for the same.
 */
export function cameraFailureMessage(error: unknown): string {
  const name =
    typeof error === 'object' && error !== null && 'name' in error ? String((error as { name: unknown }).name) : '';
  if (name === 'NotAllowedError' || name === 'SecurityError') return CAMERA_DENIED;
  if (name === 'NotFoundError' || name === 'OverconstrainedError') return NO_CAMERA;
  return CAMERA_UNAVAILABLE;
}

/** Where red lies in a four-byte pixel: first (RGBA, a canvas's pixels) or third (BGRA). */
export type ChannelOrder = 'RGBA' | 'BGRA';

const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

/**
 * Greys four-byte pixels with the weights the core's QR decoder uses (rounded, in 1024ths),
 * so that a frame sent as luminance decodes exactly as its RGB pixels would. Writes into
 * `into` when it has the frame's size (the scanner reuses one buffer frame after frame). A
 * pixel is read as one 32-bit word where the layout allows, several times faster than four
 * byte reads.
 */
export function frameLuma(
  image: { width: number; height: number; data: Uint8Array | Uint8ClampedArray },
  order: ChannelOrder = 'RGBA',
  into?: Uint8Array<ArrayBuffer>,
): Uint8Array<ArrayBuffer> {
  const n = image.width * image.height;
  const luma = into?.length === n ? into : new Uint8Array(n);
  const { data } = image;
  // Plain conditionals: with the weights destructured from an array literal, JavaScriptCore
  // ran the loop below at half the speed.
  const first = order === 'RGBA' ? 306 : 117;
  const third = order === 'RGBA' ? 117 : 306;
  if (LITTLE_ENDIAN && data.byteOffset % 4 === 0) {
    const words = new Uint32Array(data.buffer, data.byteOffset, n);
    for (let i = 0; i < n; i++) {
      const v = words[i]!;
      luma[i] = (first * (v & 0xff) + 601 * ((v >>> 8) & 0xff) + third * ((v >>> 16) & 0xff) + 0x200) >> 10;
    }
    return luma;
  }
  for (let i = 0, p = 0; i < n; i++, p += 4) {
    luma[i] = (first * data[p]! + 601 * data[p + 1]! + third * data[p + 2]! + 0x200) >> 10;
  }
  return luma;
}

/** The channel order of a video frame's own pixel format, or null for any other layout (YUV). */
export function channelOrder(format: string | null): ChannelOrder | null {
  if (format === 'RGBA' || format === 'RGBX') return 'RGBA';
  if (format === 'BGRA' || format === 'BGRX') return 'BGRA';
  return null;
}

// Eight-bit YUV layouts; each starts with a full-size Y plane. The 10- and 12-bit ones (two
// bytes a sample) are not among them.
const LUMA_FIRST = new Set(['I420', 'I420A', 'I422', 'I422A', 'I444', 'I444A', 'NV12']);

/**
 * Whether a video frame's first plane is one luminance byte a pixel: then that plane is the
 * grey frame as it is. A camera's Y is its own luminance (often limited to 16–235) rather than
 * the decoder's weighted sum of RGB; the decoder thresholds against the picture's own light
 * and dark, so a code reads the same from either.
 */
export function hasLumaPlane(format: string | null): boolean {
  return format !== null && LUMA_FIRST.has(format);
}
