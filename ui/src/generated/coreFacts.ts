// Made by ui/facts/core_facts.cpp from the core's own constants; do not edit. Every build
// bundles a fresh copy; the test ui_facts fails when this one is stale (it says how to
// refresh it).

// Texts the core and the page both show.
export const ACCOUNT_GONE = 'Account no longer exists';
export const SAME_SECRET = 'This secret already exists, including in Trash';
export const ACCOUNTS_IMPORTED = 'Accounts imported on this device';
export const IMPORT_FAILED = 'Could not import';
export const IMPORT_READ_FAILED = 'Could not read import';
export const IMPORT_TOO_LARGE = 'Import exceeds 5 MB';
export const IMAGE_TOO_LARGE = 'Image exceeds 15 MB';
export const IMAGE_UNREADABLE = 'Cannot read image';
export const QR_FAILED = 'Could not create QR code';
export const BACKUP_TOO_LARGE = 'Backup exceeds 8 MB';
export const STORE_FAILED = 'Cannot read local storage.';
export const UNLOCK_FAILED = 'Could not unlock. Check your passphrase and backup.';
export const CREATE_FAILED = 'Could not create vault';
export const PASSPHRASES_DIFFER = 'Passphrases do not match';
export const VAULT_LOCKED = 'Vault is locked';
export const EXPORT_FAILED = 'Could not export';
export const RESTORE_FAILED = 'Could not restore';
export const CHANGE_FAILED = 'Could not change passphrase';
export const PLAINTEXT_EXPORTED = 'Plaintext export downloaded. It contains your setup secrets.';
export const NO_SECRET = 'This link has no secret.';
export const SECRET_ALPHABET = 'The secret uses characters base32 doesn’t have (only A–Z and 2–7).';
export const SECRET_TOO_SHORT = 'The secret is too short (under 80 bits).';
export const SECRET_NONCANONICAL = 'Invalid or noncanonical base32 secret';
export const NO_MATCH = 'No matching accounts.';

// Sizes in bytes; passphrase lengths in UTF-16 code units.
export const IMPORT_MAX_BYTES = 5242880;
export const IMAGE_MAX_BYTES = 15728640;
export const BACKUP_MAX_BYTES = 8388608;
export const PASSPHRASE_MIN = 14;
export const PASSPHRASE_MAX = 1024;

/** A new entry's code fields. */
export const ENTRY_DEFAULTS = {
  type: 'totp',
  algorithm: 'SHA1',
  digits: 6,
  period: 30,
  counter: 0,
} as const;

/** Lengths in UTF-16 code units, numbers inclusive. */
export const ENTRY_BOUNDS = {
  alias: { min: 0, max: 100 },
  digits: { min: 5, max: 10 },
  period: { min: 1, max: 86400 },
  counter: { min: 0, max: 9007199254740990 },
} as const;

/** What a Steam entry's code fields always hold. */
export const STEAM_CODE = { algorithm: 'SHA1', period: 30, digits: 5 } as const;
