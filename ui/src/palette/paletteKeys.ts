import { pickerMove } from '../controls/typeahead';

/** The active index after a moving key in the search field, with n results; null for other keys. */
export function paletteMove(key: string, active: number, n: number): number | null {
  if (n > 0) return pickerMove(key, active, n);
  return ['ArrowDown', 'ArrowUp', 'Home', 'End'].includes(key) ? 0 : null;
}

/** The result the search field points at: the active one, kept inside the list. */
export function activeResult(active: number, n: number): number | null {
  return n === 0 ? null : Math.min(active, n - 1);
}
