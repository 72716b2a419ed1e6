// The import text and what QR codes add to it.

/** Files and texts above this are refused ("Import exceeds 5 MB"). */
export const IMPORT_LIMIT = 5242880;
/** Image files above this are refused before they are read ("Image exceeds 15 MB"). */
export const IMAGE_LIMIT = 15728640;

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
