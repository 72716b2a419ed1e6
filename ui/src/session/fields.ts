// Rules of the lock screen's fields. Lengths are UTF-16 code units, as the form counts them.
import { PASSPHRASE_MAX, PASSPHRASE_MIN } from '../generated/coreFacts';

export function utf16Length(text: string): number {
  return text.length;
}

/** The passphrase field: required, 14 to 1024 characters. */
export function passphraseFits(text: string): boolean {
  const n = utf16Length(text);
  return n >= PASSPHRASE_MIN && n <= PASSPHRASE_MAX;
}

/** The confirmation field: required, at least 14 characters. */
export function confirmationFits(text: string): boolean {
  return utf16Length(text) >= PASSPHRASE_MIN;
}

export interface LockForm {
  hasVault: boolean;
  passphrase: string;
  confirmation: string;
}

/** Whether the form may be submitted at all; mismatches are the core's to report. */
export function canSubmit(form: LockForm): boolean {
  if (!passphraseFits(form.passphrase)) return false;
  return form.hasVault || confirmationFits(form.confirmation);
}
