// The session's own texts, shown exactly as written here.
export const STORE_FAILED = 'Cannot read local storage.';
export const UNLOCK_FAILED = 'Could not unlock. Check your passphrase and backup.';
export const CREATE_FAILED = 'Could not create vault';
export const VAULT_LOCKED = 'Vault is locked';
export const SAVE_BEFORE_LOCK_FAILED = 'Could not save before locking';
export const SAVE_BEFORE_CLOSE_FAILED = 'Could not save before closing';
