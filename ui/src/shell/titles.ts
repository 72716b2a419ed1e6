import type { ListView, Mode } from './navigation';

export type HeaderAction = { label: 'Back to entries'; step: 'back' } | { label: 'All entries'; step: 'all' } | null;

/** The page title and header action for a mode and list view (first matching row). */
export function pageHeader(mode: Mode, view: ListView): { title: string; action: HeaderAction } {
  if (mode === 'settings') return { title: 'Settings', action: { label: 'Back to entries', step: 'back' } };
  if (mode === 'import') return { title: 'Bring your codes', action: { label: 'Back to entries', step: 'back' } };
  if (view === 'trash') return { title: 'Deleted entries', action: { label: 'All entries', step: 'all' } };
  if (view === 'favorites') return { title: 'Bookmarks', action: null };
  return { title: 'All entries', action: null };
}

export type RailTool = 'new' | 'all' | 'favorites' | 'trash' | 'settings';

/** Which rail button shows as active; the views' buttons only in mode `codes`. */
export function railActive(mode: Mode, view: ListView): RailTool | null {
  if (mode === 'add') return 'new';
  if (mode === 'settings') return 'settings';
  if (mode !== 'codes') return null;
  return view;
}

/** The sort menu's tooltip: the stored key as stored, or "Custom order". */
export function sortHint(sort: string): string {
  return `Sort · ${sort === 'custom' ? 'Custom order' : sort}`;
}
