// Geometry of the card grid: as many columns as fit, blocks of whole rows, and which blocks
// are near enough to the visible part of the canvas to be drawn.

export const GAP_PX = 8;
const ROWS_PER_BLOCK = 6;
const ROW_ESTIMATE_PX = 118;

/** Columns at least `minColumn` wide (or the whole width when narrower), `GAP_PX` apart. */
export function columnCount(width: number, minColumn: number): number {
  return Math.max(1, Math.floor((width + GAP_PX) / (minColumn + GAP_PX)));
}

/** A block holds whole rows, so blocks stack without a gap in the grid. */
export function chunkSize(columns: number): number {
  return columns * ROWS_PER_BLOCK;
}

export function estimatedHeight(cards: number, columns: number): number {
  const rows = Math.ceil(cards / columns);
  return rows * ROW_ESTIMATE_PX + (rows - 1) * GAP_PX;
}

export interface Range {
  first: number;
  last: number;
}

/**
 * The blocks that meet [from, to), given where each block starts (`offsets`, one more item
 * than blocks: the last is the end). Found by bisection, so scrolling costs the same in a
 * vault of ten accounts or ten thousand.
 */
export function blockRange(offsets: readonly number[], from: number, to: number): Range {
  const blocks = offsets.length - 1;
  if (blocks <= 0) return { first: 0, last: -1 };
  // The first block whose end is beyond `from`.
  let lo = 0;
  let hi = blocks - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if ((offsets[mid + 1] ?? 0) <= from) lo = mid + 1;
    else hi = mid;
  }
  const first = lo;
  hi = blocks - 1;
  // The last block that starts before `to`.
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if ((offsets[mid] ?? 0) < to) lo = mid;
    else hi = mid - 1;
  }
  return { first, last: Math.max(first, lo) };
}

/** The element that scrolls the list: the canvas. */
export function scrollParent(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return p;
  }
  return null;
}
