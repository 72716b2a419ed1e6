// The page's only way to the host. Every command, its arguments and its reply are listed in
// one interface so that a misspelt command or a wrong payload fails to compile.

export type Theme = 'light' | 'dark';
export type SortKey = 'issuer' | 'account' | 'recent' | 'frequent' | 'custom';

export interface Prefs {
  theme: Theme;
  hide: boolean;
  compact: boolean;
  showNext: boolean;
  sort: SortKey;
  autoLock: number;
}

/** An account as the page sees it: never with its setup secret. */
export interface EntryView {
  id: string;
  issuer: string;
  account: string;
  alias?: string;
  type: 'totp' | 'hotp' | 'steam';
  algorithm: 'SHA1' | 'SHA256' | 'SHA512';
  digits: number;
  period: number;
  counter: number;
  created: string;
  note: string;
  tags: string[];
  favorite: boolean;
  deleted: boolean;
  order: number;
  used: number;
  lastUsed: number;
}

/** The unlocked vault without secrets. */
export interface VaultView {
  version: 1;
  entries: EntryView[];
  prefs: Prefs;
}

export type VaultAction =
  | { type: 'prefs'; prefs: Partial<Prefs> }
  | { type: 'reorder'; ids: string[] }
  | { type: 'put'; entry: EntryView & { secret: string } }
  | { type: 'import'; entries: (EntryView & { secret: string })[] }
  | { type: 'purge' | 'favorite' | 'delete' | 'restore' | 'advance'; id: string }
  | { type: 'use'; id: string; at: number };

export type WindowAction =
  | 'state'
  | 'minimize'
  | 'toggle-maximize'
  | 'close'
  | 'drag'
  | 'resize-north'
  | 'resize-south'
  | 'resize-east'
  | 'resize-west'
  | 'resize-north-east'
  | 'resize-north-west'
  | 'resize-south-east'
  | 'resize-south-west';

export interface FrameState {
  maximized: boolean;
}

type NoArgs = Record<string, never>;

export interface Commands {
  norvo_window: { args: { action: WindowAction }; reply: FrameState };
  auth_start: { args: NoArgs; reply: { hasVault: boolean } };
  /** `null`: the attempt was dropped because a cancel or lock came first. */
  auth_submit: { args: { passphrase: string; confirmation?: string }; reply: VaultView | null };
  auth_cancel: { args: NoArgs; reply: null };
  auth_dispatch: { args: { action: VaultAction }; reply: VaultView };
  auth_idle: { args: NoArgs; reply: null };
  auth_lock: { args: NoArgs; reply: null };
}

export type Command = keyof Commands;
export type Invoke = <K extends Command>(cmd: K, args: Commands[K]['args']) => Promise<Commands[K]['reply']>;

/**
 * A failed command. `userFacing` is true when the host sent a message meant for the user;
 * otherwise the caller shows its own fixed text.
 */
export class BridgeError extends Error {
  readonly userFacing: boolean;
  constructor(message: string, userFacing: boolean) {
    super(message);
    this.name = 'BridgeError';
    this.userFacing = userFacing;
  }
}

/** An error raised by the page itself whose text is meant for the user as it stands. */
export class UserError extends BridgeError {
  constructor(message: string) {
    super(message, true);
  }
}

/** The text to show for a failure: its own message when it has one for the user, else `fallback`. */
export function messageOr(error: unknown, fallback: string): string {
  if (error instanceof BridgeError && error.userFacing && error.message !== '') return error.message;
  return fallback;
}

interface MessageHandler {
  postMessage(message: { cmd: string; args: unknown }): Promise<unknown>;
}

function handler(): MessageHandler | undefined {
  const w = globalThis as { webkit?: { messageHandlers?: { norvo?: MessageHandler } } };
  return w.webkit?.messageHandlers?.norvo;
}

function rejectionText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return '';
}

export const invoke: Invoke = async (cmd, args) => {
  const h = handler();
  if (!h) throw new BridgeError('no host bridge', false);
  try {
    return (await h.postMessage({ cmd, args })) as never;
  } catch (reason) {
    const text = rejectionText(reason);
    throw new BridgeError(text, text !== '');
  }
};
