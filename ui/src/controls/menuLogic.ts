// Pure parts of the entry menu: where it opens and how the arrow keys move.

export const MENU_WIDTH = 204;
const MARGIN = 8;
const GAP = 5;

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Where the menu goes before it is measured: under the trigger, right-aligned, inside the window. */
export function menuOrigin(trigger: Box, windowWidth: number): { left: number; top: number } {
  return {
    left: Math.max(MARGIN, Math.min(trigger.right - MENU_WIDTH, windowWidth - MENU_WIDTH - MARGIN)),
    top: trigger.bottom + GAP,
  };
}

/** The menu's top once its height is known: above the trigger when it would run past the window's bottom. */
export function menuTop(trigger: Box, top: number, height: number, windowHeight: number): number {
  if (top + height > windowHeight - MARGIN) return Math.max(MARGIN, trigger.top - height - GAP);
  return top;
}

/**
 * The enabled item a move lands on, wrapping; `from` is the focused index (-1 for none).
 * Stays put (or -1) when nothing is enabled.
 */
export function moveFocus(
  disabled: readonly boolean[],
  from: number,
  move: 'next' | 'previous' | 'first' | 'last',
): number {
  const n = disabled.length;
  const forward = move === 'next' || move === 'first';
  let i: number;
  if (move === 'first' || (move === 'next' && (from < 0 || from >= n))) i = -1;
  else if (move === 'last' || from < 0 || from >= n) i = n;
  else i = from;
  for (let k = 0; k < n; k++) {
    i = (i + (forward ? 1 : -1) + n) % n;
    if (!disabled[i]) return i;
  }
  return -1;
}

/** The move a key makes in an open menu, if it is one. */
export function menuMove(key: string): 'next' | 'previous' | 'first' | 'last' | null {
  switch (key) {
    case 'ArrowDown':
      return 'next';
    case 'ArrowUp':
      return 'previous';
    case 'Home':
      return 'first';
    case 'End':
      return 'last';
    default:
      return null;
  }
}
