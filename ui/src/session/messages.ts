// The session's texts: those the core also says come from it, the rest are the page's own.
export { CREATE_FAILED, STORE_FAILED, UNLOCK_FAILED, VAULT_LOCKED } from '../generated/coreFacts';
/** A change failed without a message of its own. */
export const SAVE_FAILED = 'Could not save';
export const SAVE_BEFORE_LOCK_FAILED = 'Could not save before locking';
export const SAVE_BEFORE_CLOSE_FAILED = 'Could not save before closing';
