// The import text and what QR codes add to it.

/**
 * The text area shows at most this many characters: laying out a long text, a line of
 * megabytes above all, holds up the page for seconds. A longer text is read whole but shown
 * cut, and is not edited in place.
 */
export const SHOWN_TEXT = 1024;

/**
 * The text with a QR code's text added as one more line, unless a line already holds it.
 * Lines are compared trimmed, so a file with CR LF ends or trailing spaces does not get the
 * same part of a transfer batch twice.
 */
export function withScannedText(text: string, read: string): string {
  const wanted = read.trim();
  if (text.split('\n').some((line) => line.trim() === wanted)) return text;
  return text === '' ? read : `${text}\n${read}`;
}

/**
 * A chosen file's text: UTF-16 when it starts with a UTF-16 byte-order mark (as some
 * Windows tools save), else UTF-8, with what cannot be decoded as U+FFFD.
 */
export function decodeImportFile(bytes: Uint8Array): string {
  const encoding =
    bytes[0] === 0xff && bytes[1] === 0xfe ? 'utf-16le' : bytes[0] === 0xfe && bytes[1] === 0xff ? 'utf-16be' : 'utf-8';
  return new TextDecoder(encoding).decode(bytes);
}

/** The text with `pasted` in place of the characters from `start` to `end`. */
export function withPasted(text: string, start: number, end: number, pasted: string): string {
  return text.slice(0, start) + pasted + text.slice(end);
}

/** Whether a chosen file is an encrypted Stratum backup, which is binary and read by the host. */
export function isBinaryBackup(bytes: Uint8Array): boolean {
  const head = String.fromCharCode(...bytes.subarray(0, 16));
  return head === 'AUTHENTICATORPRO' || head === 'AuthenticatorPro';
}
