// The page's only way to the host. Every command, its arguments and its reply are listed in
// one interface so that a misspelt command or a wrong payload fails to compile; the host's own
// list (generated/commands) must name the same commands.
import { COMMANDS, SECRET_ARGS } from './generated/commands';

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

/** The unlocked vault without secrets, under the revision the core gave it. */
export interface VaultView {
  version: 1;
  revision: number;
  entries: EntryView[];
  prefs: Prefs;
}

/**
 * What a stored change sends back: the entries it added or changed (in the vault's order), the
 * ids it removed, and the view's new revision, one past the one it was applied to. `ids`, every
 * id in the vault's order, comes only when that order is not the previous one with the removed
 * left out and the added appended; `prefs` only when they changed (`applyChange`).
 */
export interface VaultChange {
  revision: number;
  entries: EntryView[];
  removed: string[];
  ids?: string[];
  prefs?: Prefs;
}

/**
 * The changes the page sends through `auth_dispatch`. Adding and editing an account, importing
 * and restoring have commands of their own (`auth_save_entry`, `auth_import`, `auth_restore`).
 */
export type VaultAction =
  | { type: 'prefs'; prefs: Partial<Prefs> }
  | { type: 'reorder'; ids: string[] }
  | { type: 'purge' | 'favorite' | 'delete' | 'restore' | 'advance'; id: string }
  | { type: 'use'; id: string; at: number };

/**
 * The editor's form as sent to `auth_save_entry`. The secret and the tags travel as the texts
 * the user typed (`secretText`, `tagsText`); the core turns them into the entry. Members of
 * `EntryView` not listed here may be present and are ignored (the core keeps the stored ones).
 */
export type EntryDraft = Pick<
  EntryView,
  'issuer' | 'account' | 'type' | 'algorithm' | 'digits' | 'period' | 'counter' | 'note' | 'favorite'
> & { alias?: string } & Partial<
    Pick<EntryView, 'id' | 'created' | 'tags' | 'deleted' | 'order' | 'used' | 'lastUsed'>
  >;

export type SaveEntryArgs = {
  secretText: string;
  tagsText: string;
  /** Which of these two fields the user changed in the form; an edit keeps the stored value of the others. */
  touched: { counter: boolean; favorite: boolean };
} & ({ mode: 'add'; draft: EntryDraft } | { mode: 'edit'; draft: EntryDraft & { id: string } });

/** A setup link's fields, for the editor's form (the secret goes only into its masked field). */
export interface LinkFields {
  issuer: string;
  account: string;
  secret: string;
  type: EntryView['type'];
  algorithm: EntryView['algorithm'];
  digits: number;
  period: number;
  counter: number;
}

/** What the import view shows of a text: names and types, never a secret. */
export interface ImportPreview {
  /** Accounts read from the text. */
  parsed: number;
  /** Read accounts already in the vault (Trash included) or repeated in the text. */
  duplicates: number;
  /** The new accounts, in text order; `accounts.length` is the number ready to import. */
  accounts: { issuer: string; account: string; type: EntryView['type'] }[];
  /** An encrypted export the core holds until its password opens it (nothing else is read yet). */
  encrypted?: { app: string; prompt: string };
}

export type ExportFormat = 'links' | 'json' | 'csv';
export type EncryptedFormat = 'aegis';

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
  /** Where the vault file is, for the user to find when it cannot be read. */
  auth_store_path: { args: NoArgs; reply: { path: string } };
  /** `null`: the attempt was dropped because a cancel or lock came first. */
  auth_submit: { args: { passphrase: string; confirmation?: string }; reply: VaultView | null };
  auth_cancel: { args: NoArgs; reply: null };
  auth_dispatch: { args: { action: VaultAction }; reply: VaultChange };
  /** The whole view, for a page that missed a change. */
  auth_view: { args: NoArgs; reply: VaultView };
  auth_idle: { args: NoArgs; reply: null };
  auth_lock: { args: NoArgs; reply: null };
  /**
   * Aligned with `ids`: `null` for an id that is gone or in Trash; `next` only when asked, `null`
   * for hotp. Each list crosses packed in one text (`unpackCodes`).
   */
  auth_codes: {
    args: { ids: string[]; at: number; next: boolean };
    reply: { codes: (string | null)[]; next: (string | null)[] | null };
  };
  /** The core computes the code now and puts it on the system clipboard. */
  auth_copy: { args: { id: string; next: boolean }; reply: null };
  /** One entry's canonical secret, for the editor's masked field only. */
  auth_entry_secret: { args: { id: string }; reply: string };
  auth_save_entry: { args: SaveEntryArgs; reply: VaultChange };
  auth_link_entry: { args: { text: string }; reply: LinkFields };
  /** `png` is a data URL (`data:image/png;base64,…`). */
  auth_transfer_qr: { args: { id: string }; reply: { png: string; issuer: string; account: string } };
  /** `data`: the image file's bytes in base64. */
  auth_qr_image: { args: { data: string }; reply: string };
  /**
   * Every QR code on a picture of the screen that the host takes (the desktop's portal, else
   * the X11 screen), in reading order; `null` when the user cancelled or a lock came first.
   */
  auth_screen_qr: { args: NoArgs; reply: string[] | null };
  /** The QR code of the image on the clipboard; `null` when it holds text or no image, or a lock came first. */
  auth_paste_qr: { args: NoArgs; reply: string | null };
  /** Empty text clears the core's draft. */
  auth_import_preview: { args: { text: string }; reply: { revision: number; preview: ImportPreview } };
  /** Opens the encrypted export of that preview; the reply previews what it holds, under a new revision. */
  auth_import_decrypt: {
    args: { revision: number; password: string };
    reply: { revision: number; preview: ImportPreview };
  };
  auth_import: { args: { revision: number }; reply: VaultChange };
  /**
   * An export the user chooses in the desktop's file chooser, read by the host (a binary one
   * never passes through the page); `token` previews it when sent as the import text. `null`
   * when the user cancelled or a lock came first.
   */
  auth_import_file: { args: NoArgs; reply: { token: string; name: string } | null };
  /** The name of the file written to the download folder. */
  auth_backup: { args: { passphrase: string }; reply: { name: string } };
  /** `text`: the backup file's content; `safetyCopy`: the name of the safety copy written first. */
  auth_restore: { args: { text: string; passphrase: string }; reply: { view: VaultView; safetyCopy: string } };
  auth_change_passphrase: { args: { passphrase: string; confirmation: string }; reply: null };
  auth_export: { args: { format: ExportFormat }; reply: { name: string } };
  /** The encrypted file for another app, written to the download folder under its own passphrase. */
  auth_export_encrypted: { args: { format: EncryptedFormat; passphrase: string }; reply: { name: string } };
  /** Google Authenticator transfer codes as data URLs, in batch order, and the accounts left out. */
  auth_transfer_batch: { args: NoArgs; reply: { codes: string[]; excluded: string[] } };
  /** `null` when the system cannot tell. */
  auth_clock: { args: NoArgs; reply: { synchronized: boolean | null } };
}

export type Command = keyof Commands;

// The host's command list and this interface name the same commands, or the page fails to compile.
type Listed = (typeof COMMANDS)[number];
const sameCommands: [Exclude<Listed, Command>, Exclude<Command, Listed>] extends [never, never] ? true : never = true;
void sameCommands;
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

/**
 * The host's command address. A command goes there as the JSON text of `{cmd, args}` in a
 * request body, and the reply's JSON text comes back as the response body; a refusal comes
 * with status 422 and its message (or nothing) as the body. A body crosses to the host as one
 * copy of bytes that the host overwrites once read; a script message leaves strings behind in
 * the host's process that nothing can overwrite.
 */
export const INVOKE_URI = 'norvo://localhost/invoke';
const REFUSED = 422;

/**
 * Commands whose arguments may hold a passphrase or a setup secret (the host's command list
 * marks them). Their bodies are padded with JSON white space to 1 MiB: WebKit frees its own
 * copies of a request body without overwriting them, and a body this large gets memory of its
 * own, handed back to the system when freed, instead of small blocks that linger until reused
 * (docs/memory-after-lock.md). The host pads its replies that hold a setup key the same way.
 */
const PADDED: ReadonlySet<Command> = new Set<Command>(SECRET_ARGS);
export const SECRET_BODY_LENGTH = 1 << 20;

/** The request body of a command: its JSON text, padded when it may carry a secret. */
export function commandBody(cmd: Command, args: unknown): string {
  const text = JSON.stringify({ cmd, args });
  return PADDED.has(cmd) ? text.padEnd(SECRET_BODY_LENGTH) : text;
}

const BASE64 = Uint8Array.from('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/', (c) =>
  c.charCodeAt(0),
);
const PAD = 61; // "="

// Written into bytes and decoded once: an image file may be 15 MB, and building the text from
// character codes costs several times as long.
export function base64Bytes(bytes: Uint8Array): string {
  const n = bytes.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (bytes[i]! << 16) | (bytes[i + 1]! << 8) | bytes[i + 2]!;
    out[o++] = BASE64[v >> 18]!;
    out[o++] = BASE64[(v >> 12) & 63]!;
    out[o++] = BASE64[(v >> 6) & 63]!;
    out[o++] = BASE64[v & 63]!;
  }
  if (i < n) {
    const two = i + 1 < n;
    const v = (bytes[i]! << 16) | (two ? bytes[i + 1]! << 8 : 0);
    out[o++] = BASE64[v >> 18]!;
    out[o++] = BASE64[(v >> 12) & 63]!;
    out[o++] = two ? BASE64[(v >> 6) & 63]! : PAD;
    out[o++] = PAD;
  }
  return new TextDecoder().decode(out);
}

/**
 * The host's frame address. A frame goes there as the raw bytes of a request body rather
 * than as a bridge message: as JSON text it was 1.6 MB of base64 for a 1280 × 720 frame.
 */
export const FRAME_URI = 'norvo://localhost/qr-frame';

/** A camera frame for the decoder: one grey byte a pixel, rows top to bottom. */
export interface GreyFrame {
  width: number;
  height: number;
  luma: Uint8Array<ArrayBuffer>;
}

/** The text of a QR code in a camera frame, or `null`; decoded on the core's QR lane. */
export async function decodeFrame(frame: GreyFrame): Promise<string | null> {
  let response: Response;
  try {
    response = await fetch(`${FRAME_URI}?width=${frame.width}&height=${frame.height}`, {
      method: 'POST',
      body: frame.luma,
    });
  } catch {
    throw new BridgeError('', false);
  }
  if (!response.ok) throw new BridgeError('', false);
  return (await response.json()) as string | null;
}

/**
 * A list of codes as the host packs it: each code followed by a comma, nothing before the
 * comma for none. Codes are digits or Steam's letters, never a comma.
 */
export function unpackCodes(packed: string): (string | null)[] {
  const codes: (string | null)[] = packed.split(',');
  codes.pop();
  for (let i = 0; i < codes.length; i++) if (codes[i] === '') codes[i] = null;
  return codes;
}

/** Replies that cross in a compact form of their own, restored to their typed form. */
const UNPACK: { [K in Command]?: (wire: never) => Commands[K]['reply'] } = {
  auth_codes: (wire: { codes: string; next: string | null }) => ({
    codes: unpackCodes(wire.codes),
    next: wire.next === null ? null : unpackCodes(wire.next),
  }),
};

export const invoke: Invoke = async (cmd, args) => {
  let response: Response;
  try {
    response = await fetch(INVOKE_URI, { method: 'POST', body: commandBody(cmd, args) });
  } catch {
    throw new BridgeError('no host bridge', false);
  }
  if (response.status === REFUSED) {
    const text = await response.text().catch(() => '');
    throw new BridgeError(text, text !== '');
  }
  if (!response.ok) throw new BridgeError('', false);
  const reply = JSON.parse(await response.text()) as never;
  const unpack = UNPACK[cmd] as ((wire: never) => never) | undefined;
  return unpack ? unpack(reply) : reply;
};
