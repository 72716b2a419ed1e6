// Taking a camera frame's pixels for the decoder, greyed.
//
// A video frame whose own pixels are four-byte RGB at the size wanted is copied as it is
// (WebCodecs' VideoFrame: well under a millisecond for 1280 × 720). Any other frame (a YUV
// layout, or one wider than the decoder takes, which must be scaled) is drawn into a canvas
// and read back, which here costs tens of milliseconds. Both give the same RGB values (the
// canvas only reorders them), so the grey frame, and what the decoder reads, is the same.
import type { GreyFrame } from '../bridge';
import { channelOrder, frameLuma, type ChannelOrder } from './frame';

/** A frame taken from the video: its own pixels still to copy, or a canvas's read-back. */
export type Shot =
  | { kind: 'video'; frame: VideoFrame; order: ChannelOrder; width: number; height: number }
  | { kind: 'pixels'; image: ImageData };

export class FrameReader {
  private canvas: HTMLCanvasElement | null = document.createElement('canvas');
  private context: CanvasRenderingContext2D | null = null;
  private pixels: Uint8Array<ArrayBuffer> | null = null;
  private luma: Uint8Array<ArrayBuffer> | undefined;

  /** The video's current frame at this size. Throws once released. */
  capture(source: HTMLVideoElement, width: number, height: number): Shot {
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

  /** The shot's grey frame, in a buffer reused by the next one (the request copies it). */
  async grey(shot: Shot): Promise<GreyFrame> {
    if (shot.kind === 'pixels') {
      const { image } = shot;
      this.luma = frameLuma(image, 'RGBA', this.luma);
      return { width: image.width, height: image.height, luma: this.luma };
    }
    const { frame, order, width, height } = shot;
    try {
      const size = width * height * 4;
      if (this.pixels?.length !== size) this.pixels = new Uint8Array(size);
      await frame.copyTo(this.pixels);
    } finally {
      frame.close();
    }
    this.luma = frameLuma({ width, height, data: this.pixels }, order, this.luma);
    return { width, height, luma: this.luma };
  }

  release(): void {
    if (this.canvas) this.canvas.width = this.canvas.height = 0;
    this.canvas = null;
    this.context = null;
    this.pixels = null;
    this.luma = undefined;
  }

  private videoFrame(source: HTMLVideoElement, width: number, height: number): Shot | null {
    if (typeof VideoFrame !== 'function') return null;
    let frame: VideoFrame;
    try {
      frame = new VideoFrame(source);
    } catch {
      return null; // no picture yet, or a source WebCodecs cannot take
    }
    const order = channelOrder(frame.format);
    const rect = frame.visibleRect;
    // Copied only when nothing needs scaling, turning or converting: then it is what a canvas would read.
    const same = rect?.width === width && rect.height === height && frame.displayWidth === width && frame.displayHeight === height;
    if (order && same && frame.allocationSize() === width * height * 4) {
      return { kind: 'video', frame, order, width, height };
    }
    frame.close();
    return null;
  }
}
