// The texts and the paging of the phone transfer dialog: Google Authenticator transfer codes
// shown one at a time.

export const PHONE_WARNING = 'Anyone who sees these codes can copy your accounts.';
export const NOTHING_TO_TRANSFER = 'No accounts can be transferred to Google Authenticator.';

export function codeCounter(index: number, count: number): string {
  return `Code ${index + 1} of ${count}`;
}

export function excludedLine(count: number): string {
  return `${count} accounts are not included: Google Authenticator cannot hold them.`;
}

/** The code shown after a step of `delta` from `index`, kept within the batch. */
export function stepCode(index: number, count: number, delta: number): number {
  return Math.max(0, Math.min(count - 1, index + delta));
}
