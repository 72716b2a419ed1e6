import type { EntryView } from '../bridge';

/** A palette candidate: an account (its id) or a command (an id starting with ">"). */
export interface PaletteEntry {
  id: string;
  title: string;
  subtitle?: string;
  keywords?: string;
  command?: boolean;
}

const COMMANDS: PaletteEntry[] = [
  { id: '>new', title: 'New entry', command: true },
  { id: '>settings', title: 'Settings', command: true },
  { id: '>all', title: 'All entries', command: true },
];

/** Every account outside Trash, in stored order, then the three commands. */
export function paletteEntries(entries: readonly EntryView[]): PaletteEntry[] {
  const out: PaletteEntry[] = [];
  for (const e of entries) {
    if (e.deleted) continue;
    const alias = e.alias?.trim() ?? '';
    out.push({
      id: e.id,
      title: alias || e.issuer || e.account || 'Account',
      subtitle: [e.issuer, e.account].filter((s) => s !== '').join(' · '),
      keywords: e.tags.join(' '),
    });
  }
  return out.concat(COMMANDS);
}
