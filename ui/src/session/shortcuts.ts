/** The parts of a key press that shortcuts look at. */
export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

// Ctrl means Control or Meta (Command, Windows key); the letter is the produced character,
// lower-cased, so Shift does not change it.
function ctrl(e: KeyPress): boolean {
  return e.ctrlKey || e.metaKey;
}

function letter(e: KeyPress): string {
  return e.key.length === 1 ? e.key.toLowerCase() : '';
}

/** Ctrl+Alt+Shift+F: focus mode; it also keeps every other shortcut from matching the press. */
export function isFocusModeShortcut(e: KeyPress): boolean {
  return ctrl(e) && e.altKey && e.shiftKey && letter(e) === 'f';
}

/** Ctrl+Shift+L, with or without Alt. */
export function isLockShortcut(e: KeyPress): boolean {
  return !isFocusModeShortcut(e) && ctrl(e) && e.shiftKey && letter(e) === 'l';
}
