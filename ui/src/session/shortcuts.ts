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

export type ShortcutAction = 'focus-mode' | 'escape' | 'lock' | 'palette' | 'new-entry';

/** What the window's shortcuts look at besides the key. */
export interface ShortcutContext {
  unlocked: boolean;
  /** A lock or close is in progress, or its cover shows an error. */
  locking: boolean;
  /** A modal dialog is open (it handles its own Escape). */
  dialogOpen: boolean;
  /** The main screen's mode; null while no main screen is shown. */
  mode: string | null;
}

/**
 * The window's shortcut table, checked in order for one press: the actions to run and
 * whether the key's default action is suppressed. Everything that acts on the main screen
 * waits until the vault is unlocked and no lock is under way, so nothing happens behind
 * the lock cover.
 */
export function shortcutActions(e: KeyPress, ctx: ShortcutContext): { actions: ShortcutAction[]; suppress: boolean } {
  const open = ctx.unlocked && !ctx.locking;
  if (isFocusModeShortcut(e) && open) return { actions: ['focus-mode'], suppress: true };
  const actions: ShortcutAction[] = [];
  let suppress = false;
  if (e.key === 'Escape' && open && !ctx.dialogOpen && ctx.mode !== null && ctx.mode !== 'codes')
    actions.push('escape');
  if (ctx.unlocked && isLockShortcut(e)) {
    actions.push('lock');
    suppress = true;
  }
  if (ctrl(e) && letter(e) === 'k') {
    suppress = true;
    if (open) actions.push('palette');
  }
  if (ctrl(e) && letter(e) === 'n' && open) {
    actions.push('new-entry');
    suppress = true;
  }
  return { actions, suppress };
}
