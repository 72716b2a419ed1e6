import { useEffect, useRef, useState } from 'preact/hooks';
import { decodeFrame } from '../bridge';
import { Icon } from '../controls/Icon';
import { CAMERA_CONSTRAINTS, Scanner, type ScannerState } from './scanner';
import './CameraScanner.css';

export interface CameraScannerProps {
  /** A QR code was read (the camera is already released): its text. */
  onread: (text: string) => void;
  /** The close button, or the window became hidden. */
  onclose: () => void;
}

/** The camera view: exists exactly while its owner renders it; removing it releases the camera. */
export function CameraScanner({ onread, onclose }: CameraScannerProps) {
  const [view, setView] = useState<ScannerState>({ state: 'opening' });
  const video = useRef<HTMLVideoElement>(null);
  const callbacks = useRef({ onread, onclose });
  callbacks.current = { onread, onclose };

  useEffect(() => {
    const el = video.current!;
    // The frame buffer, read back on every step.
    let canvas: HTMLCanvasElement | null = document.createElement('canvas');
    let context: CanvasRenderingContext2D | null = null;
    const scanner = new Scanner<MediaStream, ImageData>(
      {
        requestCamera: () => {
          if (!navigator.mediaDevices?.getUserMedia) return Promise.reject(new TypeError('no camera facility'));
          return navigator.mediaDevices.getUserMedia(CAMERA_CONSTRAINTS);
        },
        show: async (stream) => {
          el.srcObject = stream;
          await el.play();
        },
        hide: () => {
          el.pause();
          el.srcObject = null;
        },
        frameSize: () => ({ width: el.videoWidth, height: el.videoHeight }),
        capture: (width, height) => {
          if (!canvas) throw new Error('released');
          if (canvas.width !== width || canvas.height !== height) {
            canvas.width = width;
            canvas.height = height;
          }
          context ??= canvas.getContext('2d', { willReadFrequently: true });
          if (!context) throw new Error('no 2d context');
          context.drawImage(el, 0, 0, width, height);
          return context.getImageData(0, 0, width, height);
        },
        release: () => {
          if (canvas) canvas.width = canvas.height = 0;
        },
        decode: decodeFrame,
        isHidden: () => document.hidden,
        setTimer: (run, ms) => window.setTimeout(run, ms),
        clearTimer: (timer) => window.clearTimeout(timer as number),
      },
      {
        onstate: setView,
        onread: (text) => callbacks.current.onread(text),
        onclose: () => callbacks.current.onclose(),
      },
    );
    const onVisibility = () => {
      if (document.hidden) scanner.windowHidden();
    };
    document.addEventListener('visibilitychange', onVisibility);
    void scanner.open();
    return () => {
      document.removeEventListener('visibilitychange', onVisibility);
      scanner.dispose();
      canvas = null;
      context = null;
    };
  }, []);

  return (
    <section class="qiro-scanner" aria-label="Scan QR code">
      <header class="qiro-scanner-head">
        <strong>Scan QR code</strong>
        <button type="button" class="quiet qiro-scanner-close" aria-label="Close camera" onClick={() => callbacks.current.onclose()}>
          <Icon name="x" />
        </button>
      </header>
      <div class="qiro-scanner-view" hidden={view.state === 'error'}>
        <video ref={video} muted playsInline aria-label="QR camera preview" />
        {view.state === 'scanning' && <div class="qiro-scanner-guide" aria-hidden="true" />}
        {view.state === 'opening' && <p class="qiro-scanner-opening">Opening camera…</p>}
      </div>
      {view.state === 'error' ? (
        <p class="qiro-scanner-text danger" role="alert">
          {view.message}
        </p>
      ) : (
        <p class="qiro-scanner-text muted">Point your camera at the service’s setup QR code. Scanning stays on this device.</p>
      )}
    </section>
  );
}
