// The glyph set, as outline paths in a 24 × 24 box.
export const ICONS = {
  sidebar: ['M5 3h14a2 2 0 0 1 2 2v14a2 2 0 0 1 -2 2h-14a2 2 0 0 1 -2 -2v-14a2 2 0 0 1 2 -2Z', 'M9 3v18'],
  plus: ['M5 12h14', 'M12 5v14'],
  list: ['M3 12h.01', 'M3 18h.01', 'M3 6h.01', 'M8 12h13', 'M8 18h13', 'M8 6h13'],
  search: ['M3 11a8 8 0 1 0 16 0a8 8 0 1 0 -16 0', 'm21 21-4.3-4.3'],
  bookmark: ['M6 3h12v18l-6-4-6 4Z'],
  trash: ['M3 6h18', 'M19 6v14c0 1-1 2-2 2H7c-1 0-2-1-2-2V6', 'M8 6V4c0-1 1-2 2-2h4c1 0 2 1 2 2v2'],
  moon: ['M12 3a6 6 0 0 0 9 9 9 9 0 1 1-9-9Z'],
  sun: [
    'M8 12a4 4 0 1 0 8 0a4 4 0 1 0 -8 0',
    'M12 2v2',
    'M12 20v2',
    'm4.93 4.93 1.41 1.41',
    'm17.66 17.66 1.41 1.41',
    'M2 12h2',
    'M20 12h2',
    'm6.34 17.66-1.41 1.41',
    'm19.07 4.93-1.41 1.41',
  ],
  cog: [
    'M21.88 10.44L21.88 13.56L19.28 13.81L17.21 17.40L18.29 19.77L15.58 21.34L14.07 19.21L9.93 19.21L8.42 21.34L5.71 19.77L6.79 17.40L4.72 13.81L2.12 13.56L2.12 10.44L4.72 10.19L6.79 6.60L5.71 4.23L8.42 2.66L9.93 4.79L14.07 4.79L15.58 2.66L18.29 4.23L17.21 6.60L19.28 10.19Z',
    'M15 12a3 3 0 1 0-6 0a3 3 0 1 0 6 0',
  ],
  lock: ['M5 11h14a2 2 0 0 1 2 2v7a2 2 0 0 1 -2 2h-14a2 2 0 0 1 -2 -2v-7a2 2 0 0 1 2 -2Z', 'M7 11V7a5 5 0 0 1 10 0v4'],
  more: [
    'M11 12a1 1 0 1 0 2 0a1 1 0 1 0 -2 0',
    'M18 12a1 1 0 1 0 2 0a1 1 0 1 0 -2 0',
    'M4 12a1 1 0 1 0 2 0a1 1 0 1 0 -2 0',
  ],
  check: ['M20 6 9 17l-5-5'],
  cd: ['m6 9 6 6 6-6'],
  cu: ['m18 15-6-6-6 6'],
  pencil: [
    'M21.174 6.812a1 1 0 0 0-3.986-3.987L3.842 16.174a2 2 0 0 0-.5.83l-1.321 4.352a.5.5 0 0 0 .623.622l4.353-1.32a2 2 0 0 0 .83-.497z',
  ],
  send: ['m22 2-7 20-4-9-9-4Z', 'M22 2 11 13'],
  undo: ['M9 14 4 9l5-5', 'M4 9h10.5a5.5 5.5 0 0 1 5.5 5.5a5.5 5.5 0 0 1-5.5 5.5H11'],
  x: ['M18 6 6 18', 'm6 6 12 12'],
} as const satisfies Record<string, readonly string[]>;

export type IconName = keyof typeof ICONS;

/** Down arrow beside an up arrow: drawn by the entry menu for its `sort` icon. */
export const SORT_GLYPH = 'M7 4v16m-4-4 4 4 4-4M17 20V4m-4 4 4-4 4 4';

/** The paths of a glyph; none for a name outside the set. */
export function iconPaths(name: string): readonly string[] {
  return Object.hasOwn(ICONS, name) ? ICONS[name as IconName] : [];
}
