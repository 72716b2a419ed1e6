// The camera scanner's steps, apart from the page: opening the camera, the scan loop and the
// teardown. Every late result (a stream, a playback start, a step, a decode) is checked
// against the disposed flag and the stream's generation before it may act.
import { CAMERA_READ_FAILED, CAMERA_UNAVAILABLE, cameraFailureMessage, scaledFrameSize } from './frame';

export const STEP_MS = 250;

/** The video request: the camera facing away and 1280 wide preferred, never required. */
export const CAMERA_CONSTRAINTS: MediaStreamConstraints = {
  audio: false,
  video: { facingMode: { ideal: 'environment' }, width: { ideal: 1280 } },
};

export interface TrackLike {
  stop(): void;
}
export interface StreamLike {
  getTracks(): TrackLike[];
}

/** Owns at most one camera stream; a stream granted after `stop` is stopped on arrival. */
export class StreamGuard<S extends StreamLike = StreamLike> {
  generation = 0;
  private current: S | null = null;

  stop(): void {
    this.generation++;
    const stream = this.current;
    this.current = null;
    for (const track of stream?.getTracks() ?? []) track.stop();
  }

  async start(request: () => Promise<S>): Promise<S | null> {
    this.stop();
    const mine = this.generation;
    const stream = await request();
    if (mine !== this.generation) {
      for (const track of stream.getTracks()) track.stop();
      return null;
    }
    this.current = stream;
    return stream;
  }
}

/** What the scanner needs from the page; tests give fakes. */
export interface ScannerEnv<S extends StreamLike = StreamLike, F = unknown> {
  /** Rejects at once when the platform has no camera facility. */
  requestCamera(): Promise<S>;
  /** Shows the stream and starts playback; resolves once it plays. */
  show(stream: S): Promise<void>;
  /** Pauses the view and detaches the stream. */
  hide(): void;
  /** The current frame's size (0 × 0 without a picture). */
  frameSize(): { width: number; height: number };
  /** Draws the current frame scaled to this size and reads its pixels. */
  capture(width: number, height: number): F;
  /** Releases the frame buffer. */
  release(): void;
  decode(frame: F): Promise<string | null>;
  isHidden(): boolean;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(timer: unknown): void;
}

export type ScannerState = { state: 'opening' } | { state: 'scanning' } | { state: 'error'; message: string };

export interface ScannerCallbacks {
  onstate(state: ScannerState): void;
  onread(text: string): void;
  onclose(): void;
}

export class Scanner<S extends StreamLike = StreamLike, F = unknown> {
  private readonly guard = new StreamGuard<S>();
  private disposed = false;
  private timer: unknown = null;

  constructor(
    private readonly env: ScannerEnv<S, F>,
    private readonly callbacks: ScannerCallbacks,
  ) {}

  /** Opens the camera; the view calls it once, when it is created. */
  async open(): Promise<void> {
    this.callbacks.onstate({ state: 'opening' });
    const pending = this.guard.start(() => this.env.requestCamera());
    const generation = this.guard.generation;
    let stream: S | null;
    try {
      stream = await pending;
    } catch (error) {
      if (this.current(generation)) this.fail(cameraFailureMessage(error));
      return;
    }
    if (stream === null || !this.current(generation)) return;
    if (this.env.isHidden()) {
      this.windowHidden();
      return;
    }
    try {
      await this.env.show(stream);
    } catch {
      if (this.current(generation)) this.fail(CAMERA_UNAVAILABLE);
      return;
    }
    if (!this.current(generation)) return;
    this.callbacks.onstate({ state: 'scanning' });
    void this.step(generation);
  }

  /** The window became hidden while the view exists. */
  windowHidden(): void {
    if (this.disposed) return;
    this.teardown();
    this.callbacks.onclose();
  }

  /** The view is gone. */
  dispose(): void {
    this.disposed = true;
    this.teardown();
  }

  private current(generation: number): boolean {
    return !this.disposed && generation === this.guard.generation;
  }

  private async step(generation: number): Promise<void> {
    this.timer = null;
    if (!this.current(generation)) return;
    try {
      const size = this.env.frameSize();
      const target = scaledFrameSize(size.width, size.height);
      if (target) {
        const text = await this.env.decode(this.env.capture(target.width, target.height));
        // Closed, hidden or locked while the core was decoding: the result is nobody's now.
        if (!this.current(generation)) return;
        if (text !== null) {
          this.teardown();
          this.callbacks.onread(text);
          return;
        }
      }
      this.timer = this.env.setTimer(() => void this.step(generation), STEP_MS);
    } catch {
      if (this.current(generation)) this.fail(CAMERA_READ_FAILED);
    }
  }

  private fail(message: string): void {
    if (this.disposed) return;
    this.teardown();
    this.callbacks.onstate({ state: 'error', message });
  }

  private teardown(): void {
    if (this.timer !== null) this.env.clearTimer(this.timer);
    this.timer = null;
    // The view lets go of the stream before its tracks stop: a track stopping under a video
    // that still draws it can leave the camera's thread and the page's waiting on each other.
    this.env.hide();
    this.guard.stop();
    this.env.release();
  }
}
