// The import preview: the core parses the text on every change. One request is in flight at a
// time; when it returns, the newest text goes next, and a reply for a text that has changed
// since is dropped. The core keeps the parsed accounts as a draft named by the revision.
import { messageOr, type ImportPreview } from '../bridge';
import { IMPORT_READ_FAILED } from '../generated/coreFacts';

export type PreviewState =
  /** Nothing but white space: no preview and no message. */
  | { kind: 'empty' }
  /** The preview of the current text is on its way. */
  | { kind: 'waiting' }
  | { kind: 'ready'; revision: number; preview: ImportPreview }
  | { kind: 'failed'; message: string };

export type PreviewRequest = (text: string) => Promise<{ revision: number; preview: ImportPreview }>;

export class PreviewQueue {
  private current = '';
  private inFlight = false;
  private disposed = false;

  constructor(
    private readonly request: PreviewRequest,
    private readonly show: (state: PreviewState) => void,
  ) {}

  /** The text changed. */
  set(text: string): void {
    if (this.disposed) return;
    this.current = text;
    this.show(text.trim() === '' ? { kind: 'empty' } : { kind: 'waiting' });
    if (!this.inFlight) this.send(text);
  }

  /** A decrypted export's preview, shown when `text` is still the current text. */
  opened(text: string, reply: { revision: number; preview: ImportPreview }): void {
    if (!this.disposed && !this.inFlight && text === this.current) {
      this.show({ kind: 'ready', revision: reply.revision, preview: reply.preview });
    }
  }

  /** The panel is gone: nothing more is shown, and the core forgets its draft. */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    this.current = '';
    if (!this.inFlight) this.send('');
  }

  private send(text: string): void {
    this.inFlight = true;
    const settle = (state: PreviewState) => {
      this.inFlight = false;
      if (text !== this.current) {
        this.send(this.current);
      } else if (!this.disposed && text.trim() !== '') {
        this.show(state);
      }
    };
    this.request(text).then(
      (reply) => settle({ kind: 'ready', revision: reply.revision, preview: reply.preview }),
      (error: unknown) => settle({ kind: 'failed', message: messageOr(error, IMPORT_READ_FAILED) }),
    );
  }
}

/** The revision that Import may send: only that of the current text's preview with new accounts. */
export function importableRevision(state: PreviewState): number | null {
  return state.kind === 'ready' && state.preview.accounts.length > 0 ? state.revision : null;
}

/** The primary button's label. */
export function importLabel(state: PreviewState, saving: boolean): string {
  if (saving) return 'Saving…';
  const n = state.kind === 'ready' ? state.preview.accounts.length : 0;
  return n > 0 ? `Import ${n} accounts` : 'Import accounts';
}
