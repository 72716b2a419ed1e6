// What the scanner gives the decoder, and how a camera failure is told to the user.

/** Camera frames are drawn at most this wide before decoding. */
export const MAX_FRAME_WIDTH = 1280;

export const CAMERA_DENIED = 'Camera access was denied. Allow camera access in your device settings, or enter the setup key manually.';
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
  const name = typeof error === 'object' && error !== null && 'name' in error ? String((error as { name: unknown }).name) : '';
  if (name === 'NotAllowedError' || name === 'SecurityError') return CAMERA_DENIED;
  if (name === 'NotFoundError' || name === 'OverconstrainedError') return NO_CAMERA;
  return CAMERA_UNAVAILABLE;
}
