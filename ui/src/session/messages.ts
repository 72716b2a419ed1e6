// The page's own texts for saves that failed without a message from the core.
export const SAVE_FAILED = 'Could not save';
export const SAVE_BEFORE_LOCK_FAILED = 'Could not save before locking';
export const SAVE_BEFORE_CLOSE_FAILED = 'Could not save before closing';
