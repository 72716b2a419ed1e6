import { NO_SECRET, SAME_SECRET, SECRET_ALPHABET, SECRET_NONCANONICAL, SECRET_TOO_SHORT } from '../generated/coreFacts';

// The save failures that are about the setup key: shown by its field rather than at the
// form's end, so the field and its message are read together.
const SETUP_KEY_ERRORS: ReadonlySet<string> = new Set([
  NO_SECRET,
  SECRET_ALPHABET,
  SECRET_TOO_SHORT,
  SECRET_NONCANONICAL,
  SAME_SECRET,
]);

export function isSetupKeyError(text: string): boolean {
  return SETUP_KEY_ERRORS.has(text);
}
