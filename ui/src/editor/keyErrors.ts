// The save failures that are about the setup key: shown by its field rather than at the
// form's end, so the field and its message are read together.
const SETUP_KEY_ERRORS: ReadonlySet<string> = new Set([
  'This link has no secret.',
  'The secret uses characters base32 doesn’t have (only A–Z and 2–7).',
  'The secret is too short (under 80 bits).',
  'Invalid or noncanonical base32 secret',
  'This secret already exists, including in Trash',
]);

export function isSetupKeyError(text: string): boolean {
  return SETUP_KEY_ERRORS.has(text);
}
