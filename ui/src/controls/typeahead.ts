// Type-ahead in an open option list: a prefix typed within 700 ms of the previous key.

export const TYPE_AHEAD_MS = 700;

export interface TypeAhead {
  text: string;
  /** Time of the previous type-ahead key, in milliseconds. */
  at: number;
}

export const NO_TYPE_AHEAD: TypeAhead = { text: '', at: -Infinity };

/** A key that takes part in type-ahead: one printable character other than space, no Ctrl or Meta. */
export function isTypeAheadKey(e: { key: string; ctrlKey: boolean; metaKey: boolean }): boolean {
  return !e.ctrlKey && !e.metaKey && [...e.key].length === 1 && e.key !== ' ' && !/\p{C}/u.test(e.key);
}

/**
 * Adds a typed character. `index` is the first option whose label starts with the text
 * (case-insensitive), or -1 when none does.
 */
export function typeAhead(
  prev: TypeAhead,
  ch: string,
  now: number,
  labels: readonly string[],
): { state: TypeAhead; index: number } {
  const text = (now - prev.at > TYPE_AHEAD_MS ? ch : prev.text + ch).toLowerCase();
  const index = labels.findIndex((label) => label.toLowerCase().startsWith(text));
  return { state: { text, at: now }, index };
}

/** The option a moving key makes active in an open list of n options, or null for other keys. */
export function pickerMove(key: string, active: number, n: number): number | null {
  if (n === 0) return null;
  switch (key) {
    case 'Home':
      return 0;
    case 'End':
      return n - 1;
    case 'ArrowDown':
      return (active + 1) % n;
    case 'ArrowUp':
      return (active - 1 + n) % n;
    default:
      return null;
  }
}
