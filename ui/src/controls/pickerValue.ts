// Which option a picker shows for its value.

/**
 * The index of the option whose value is `value`. A value none of them has shows the first
 * option, or nothing (-1) when the picker is told to show nothing for it.
 */
export function shownIndex(values: readonly string[], value: string, blankWhenUnlisted = false): number {
  const i = values.indexOf(value);
  if (i >= 0) return i;
  return blankWhenUnlisted || values.length === 0 ? -1 : 0;
}
