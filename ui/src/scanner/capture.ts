// Taking a camera frame's pixels for the decoder, greyed.
//
// A video frame at the size wanted is copied as it is (WebCodecs' VideoFrame: well under a
// millisecond for 1280 × 720). Four-byte RGB is greyed here; a YUV frame's Y plane (what real
// webcams give) already is one luminance byte a pixel and goes on as it is. Any other frame (one
// wider than the decoder takes, which must be scaled, or a layout not known here) is drawn into
// a canvas and read back, which here costs tens of milliseconds. A copied RGB frame and the
// canvas give the same RGB values (the canvas only reorders them), so the grey frame is the same.
import type { GreyFrame } from '../bridge';
import { channelOrder, frameLuma, hasLumaPlane, type ChannelOrder } from './frame';

/** A frame taken from the video: its own pixels still to copy, or a canvas's read-back. */
export type Shot =
  | { kind: 'video'; frame: VideoFrame; order: ChannelOrder; width: number; height: number }
  | { kind: 'yuv'; frame: VideoFrame; width: number; height: number }
  | { kind: 'pixels'; image: ImageData };

export class FrameReader {
  private canvas: HTMLCanvasElement | null = document.createElement('canvas');
  private context: CanvasRenderingContext2D | null = null;
  private pixels: Uint8Array<ArrayBuffer> | null = null;
  private luma: Uint8Array<ArrayBuffer> | undefined;

  /** The current frame of the video (or a copy of the frame) at this size. Throws once released. */
  capture(source: HTMLVideoElement | VideoFrame, width: number, height: number): Shot {
    if (!this.canvas) throw new Error('released');
    const direct = this.videoFrame(source, width, height);
    if (direct) return direct;
    if (this.canvas.width !== width || this.canvas.height !== height) {
      this.canvas.width = width;
      this.canvas.height = height;
    }
    this.context ??= this.canvas.getContext('2d', { willReadFrequently: true });
    if (!this.context) throw new Error('no 2d context');
    this.context.drawImage(source, 0, 0, width, height);
    return { kind: 'pixels', image: this.context.getImageData(0, 0, width, height) };
  }

  /**
   * The shot's grey frame, in a buffer reused by the next one (the request copies it). Of a YUV
   * frame, a view of its Y plane. The shot's video frame is closed, whatever happens.
   */
  async grey(shot: Shot): Promise<GreyFrame> {
    if (shot.kind === 'pixels') {
      const { image } = shot;
      this.luma = frameLuma(image, 'RGBA', this.luma);
      return { width: image.width, height: image.height, luma: this.luma };
    }
    const { frame, width, height } = shot;
    let layout: PlaneLayout[];
    try {
      const size = frame.allocationSize();
      if (this.pixels?.length !== size) this.pixels = new Uint8Array(size);
      layout = await frame.copyTo(this.pixels);
    } finally {
      frame.close();
    }
    if (shot.kind === 'video') {
      this.luma = frameLuma({ width, height, data: this.pixels }, shot.order, this.luma);
      return { width, height, luma: this.luma };
    }
    const { offset, stride } = layout[0]!;
    if (stride === width) return { width, height, luma: this.pixels.subarray(offset, offset + width * height) };
    if (this.luma?.length !== width * height) this.luma = new Uint8Array(width * height);
    for (let row = 0; row < height; row++) {
      const start = offset + row * stride;
      this.luma.set(this.pixels.subarray(start, start + width), row * width);
    }
    return { width, height, luma: this.luma };
  }

  release(): void {
    if (this.canvas) this.canvas.width = this.canvas.height = 0;
    this.canvas = null;
    this.context = null;
    this.pixels = null;
    this.luma = undefined;
  }

  private videoFrame(source: HTMLVideoElement | VideoFrame, width: number, height: number): Shot | null {
    if (typeof VideoFrame !== 'function') return null;
    let frame: VideoFrame;
    try {
      frame = new VideoFrame(source);
    } catch {
      return null; // no picture yet, or a source WebCodecs cannot take
    }
    try {
      // Copied only when nothing needs scaling, turning or converting: then it is what a canvas would read.
      const rect = frame.visibleRect;
      const { rotation = 0, flip = false } = frame as { rotation?: number; flip?: boolean };
      const same =
        rect?.width === width &&
        rect.height === height &&
        frame.displayWidth === width &&
        frame.displayHeight === height;
      if (same && rotation === 0 && !flip) {
        const order = channelOrder(frame.format);
        if (order && frame.allocationSize() === width * height * 4)
          return { kind: 'video', frame, order, width, height };
        if (hasLumaPlane(frame.format) && frame.allocationSize() >= width * height)
          return { kind: 'yuv', frame, width, height };
      }
    } catch {
      // a layout WebCodecs cannot copy: the canvas reads it
    }
    frame.close();
    return null;
  }
}
