import type { Theme } from '../bridge';

/** The token set a preference selects: anything but "dark" is light. */
export function themeChoice(preference: unknown): Theme {
  return preference === 'dark' ? 'dark' : 'light';
}

/** Sets the root's `data-theme` from the vault's preference; nothing else touches it. */
export function applyTheme(
  preference: unknown,
  root: { setAttribute(name: string, value: string): void } = document.documentElement,
): void {
  root.setAttribute('data-theme', themeChoice(preference));
}
