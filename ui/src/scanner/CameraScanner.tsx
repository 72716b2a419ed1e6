import { useEffect, useRef, useState } from 'preact/hooks';
import { decodeFrame } from '../bridge';
import { FrameReader, type Shot } from './capture';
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
    const reader = new FrameReader();
    const scanner = new Scanner<MediaStream, Shot>(
      {
        requestCamera: async () => {
          const devices = navigator.mediaDevices;
          if (!devices?.getUserMedia) throw new TypeError('no camera facility');
          // Without any camera, a request would only have WebKit print its constraints on the
          // error output before it fails.
          if (!(await devices.enumerateDevices()).some((d) => d.kind === 'videoinput')) {
            throw new DOMException('no camera', 'NotFoundError');
          }
          return devices.getUserMedia(CAMERA_CONSTRAINTS);
        },
        show: async (stream) => {
          el.srcObject = stream;
          await el.play();
        },
        hide: () => {
          // A view that never showed a stream is left alone: emptying it anyway has WebKit's
          // web process look for the desktop's media controls (and warn without a session bus).
          if (el.srcObject === null) return;
          el.pause();
          el.srcObject = null;
        },
        frameSize: () => ({ width: el.videoWidth, height: el.videoHeight }),
        capture: (width, height) => reader.capture(el, width, height),
        release: () => reader.release(),
        decode: async (shot) => decodeFrame(await reader.grey(shot)),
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
    };
  }, []);

  return (
    <section class="qiro-scanner" aria-label="Scan QR code">
      <header class="qiro-scanner-head">
        <strong>Scan QR code</strong>
        <button
          type="button"
          class="quiet qiro-scanner-close"
          aria-label="Close camera"
          onClick={() => callbacks.current.onclose()}
        >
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
        <p class="qiro-scanner-text muted">
          Point your camera at the service’s setup QR code. Scanning stays on this device.
        </p>
      )}
    </section>
  );
}
