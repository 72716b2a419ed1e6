/** The active index after a moving key in the search field, with n results; null for other keys. */
export function paletteMove(key: string, active: number, n: number): number | null {
  switch (key) {
    case 'ArrowDown':
      return n === 0 ? 0 : (active + 1) % n;
    case 'ArrowUp':
      return n === 0 ? 0 : (active - 1 + n) % n;
    case 'Home':
      return 0;
    case 'End':
      return Math.max(0, n - 1);
    default:
      return null;
  }
}

/** The result the search field points at: the active one, kept inside the list. */
export function activeResult(active: number, n: number): number | null {
  return n === 0 ? null : Math.min(active, n - 1);
}
