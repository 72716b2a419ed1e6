// QR codes the host reads for the page: on a picture of the screen ("Scan QR from screen")
// and in an image pasted from the clipboard. The picture never comes to the page, only the
// texts read from it, which go where a camera read goes.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { invoke, messageOr, type Invoke } from '../bridge';
import { IMAGE_UNREADABLE } from '../generated/coreFacts';

/** A paste that carries text pastes as text, as always; only one without text may hold an image. */
export function pastesText(data: Pick<DataTransfer, 'getData'> | null): boolean {
  return data !== null && data.getData('text/plain') !== '';
}

/**
 * Reads on their way to the host. `drop` (a lock began, the view went) makes every read
 * still on its way end as nothing, its failure included.
 */
export class HostReads {
  private generation = 0;

  constructor(private readonly send: Invoke) {}

  drop(): void {
    this.generation++;
  }

  /** The screen's codes in reading order; `null` when cancelled or dropped. */
  screen(): Promise<string[] | null> {
    return this.guard(this.send('auth_screen_qr', {}));
  }

  /** The pasted image's code; `null` when the clipboard held text or no image, or dropped. */
  async paste(): Promise<string[] | null> {
    const text = await this.guard(this.send('auth_paste_qr', {}));
    return text === null ? null : [text];
  }

  private async guard<T>(reply: Promise<T | null>): Promise<T | null> {
    const at = this.generation;
    try {
      const value = await reply;
      return at === this.generation ? value : null;
    } catch (error) {
      if (at !== this.generation) return null;
      throw error;
    }
  }
}

export interface HostReadHandlers {
  /** False while the vault is locking: reads on their way are dropped. */
  allowed: boolean;
  /** A read is starting (the view clears its alert line, as for a chosen file). */
  onstart: () => void;
  /** The texts read, in reading order. */
  onread: (texts: string[]) => void;
  onerror: (message: string) => void;
}

/** "Scan QR from screen" (`scanScreen`, `scanning` while it runs) and image paste (`onPaste`). */
export function useHostReads(handlers: HostReadHandlers) {
  const reads = useMemo(() => new HostReads(invoke), []);
  const [scanning, setScanning] = useState(false);
  const current = useRef(handlers);
  current.current = handlers;

  useEffect(() => () => reads.drop(), [reads]);
  useEffect(() => {
    if (handlers.allowed) return;
    reads.drop();
    setScanning(false);
  }, [handlers.allowed, reads]);

  const run = async (read: () => Promise<string[] | null>) => {
    current.current.onstart();
    try {
      const texts = await read();
      if (texts !== null && texts.length > 0) current.current.onread(texts);
    } catch (error) {
      current.current.onerror(messageOr(error, IMAGE_UNREADABLE));
    }
  };

  const scanScreen = async () => {
    if (scanning || !current.current.allowed) return;
    setScanning(true);
    try {
      await run(() => reads.screen());
    } finally {
      setScanning(false);
    }
  };

  // Without text the field would get nothing worth having (some programs that copy an
  // image hand its bytes to whoever asks for text).
  const onPaste = (e: ClipboardEvent) => {
    if (pastesText(e.clipboardData) || !current.current.allowed) return;
    e.preventDefault();
    void run(() => reads.paste());
  };

  return { scanning, scanScreen, onPaste };
}
