// Where the option picker's list opens: under its trigger when it fits in the visible band,
// above it when only that side has room, else on the roomier side, shortened to fit.

export const LIST_GAP = 5;
// Shorter than this the list would show barely one option: it then overlaps what it must.
const MIN_LIST = 80;

export interface ListPlacement {
  up: boolean;
  /** Top of the list relative to the trigger's top. */
  offset: number;
  /** A shortened height, or null for the list's own. */
  maxHeight: number | null;
}

/** `trigger` and `band` in window coordinates; `height` is the list's own height. */
export function listPlacement(
  trigger: { top: number; bottom: number },
  band: { top: number; bottom: number },
  height: number,
): ListPlacement {
  const below = band.bottom - trigger.bottom - LIST_GAP;
  const above = trigger.top - band.top - LIST_GAP;
  const up = height > below && above > below;
  const room = Math.max(up ? above : below, MIN_LIST);
  const shown = Math.min(height, room);
  return {
    up,
    offset: up ? -LIST_GAP - shown : trigger.bottom - trigger.top + LIST_GAP,
    maxHeight: height > room ? room : null,
  };
}
