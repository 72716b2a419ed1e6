// Opening an encrypted export: its password goes to the core, which derives the key on a
// worker and answers with the preview of what the export holds. One attempt at a time; an
// attempt for a text that has changed since is forgotten.
import { messageOr, type ImportPreview } from '../bridge';
import type { PreviewState } from './preview';

export const DECRYPT_FAILED = 'Could not decrypt';

export type DecryptState = { busy: boolean; error: string };
export type DecryptReply = { revision: number; preview: ImportPreview };
export type DecryptRequest = (revision: number, password: string) => Promise<DecryptReply>;

export class DecryptAttempt {
  private generation = 0;
  private running = false;
  private disposed = false;

  constructor(
    private readonly request: DecryptRequest,
    private readonly show: (state: DecryptState) => void,
    private readonly opened: (reply: DecryptReply) => void,
  ) {}

  /** Sends the password once; the caller empties its field whatever the outcome. */
  run(revision: number, password: string): void {
    if (this.running || this.disposed || password === '') return;
    const generation = this.generation;
    const current = () => !this.disposed && generation === this.generation;
    this.running = true;
    this.show({ busy: true, error: '' });
    this.request(revision, password).then(
      (reply) => {
        this.running = false;
        if (!current()) return;
        this.show({ busy: false, error: '' });
        this.opened(reply);
      },
      (error: unknown) => {
        this.running = false;
        if (current()) this.show({ busy: false, error: messageOr(error, DECRYPT_FAILED) });
      },
    );
  }

  /** The text changed: a running attempt's outcome is dropped, and its message with it. */
  reset(): void {
    this.generation++;
    this.running = false;
    if (!this.disposed) this.show({ busy: false, error: '' });
  }

  dispose(): void {
    this.disposed = true;
  }
}

/** The Decrypt button's label. */
export function decryptLabel(busy: boolean): string {
  return busy ? 'Decrypting…' : 'Decrypt';
}

/** The encrypted export the current preview waits on, if any. */
export function encryptedExport(state: PreviewState): { revision: number; app: string; prompt: string } | null {
  if (state.kind !== 'ready' || !state.preview.encrypted) return null;
  return { revision: state.revision, ...state.preview.encrypted };
}
