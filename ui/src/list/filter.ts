// Which entries the list shows, and in what order.
import type { EntryView, SortKey } from '../bridge';
import { NO_MATCH } from '../generated/coreFacts';

export type ListView = 'all' | 'favorites' | 'trash';

/** The searched text of an entry; the note is left out on purpose. */
export function haystack(entry: EntryView): string {
  return [entry.alias ?? '', entry.issuer, entry.account, entry.tags.join(' ')].join(' ');
}

/**
 * Plain default lower-casing, no accent folding, no trimming and no word splitting: the query
 * must appear as typed, spaces included.
 */
export function matchesQuery(entry: EntryView, query: string): boolean {
  return searchedText(entry).includes(query.toLowerCase());
}

// Entries are new objects with every vault view, so a key press in a vault of thousands
// lower-cases each text once, not once per press.
const searched = new WeakMap<EntryView, string>();
function searchedText(entry: EntryView): string {
  let text = searched.get(entry);
  if (text === undefined) {
    text = haystack(entry).toLowerCase();
    searched.set(entry, text);
  }
  return text;
}

export function inView(entry: EntryView, view: ListView): boolean {
  if (entry.deleted !== (view === 'trash')) return false;
  return view !== 'favorites' || entry.favorite;
}

export type Compare = (a: string, b: string) => number;

/** The user's locale collation at its default strength. */
const collator = new Intl.Collator();
export const localeCompare: Compare = (a, b) => collator.compare(a, b);

function comparator(sort: SortKey, compare: Compare): (a: EntryView, b: EntryView) => number {
  switch (sort) {
    case 'issuer':
      return (a, b) => compare(a.issuer, b.issuer) || compare(a.account, b.account);
    case 'account':
      return (a, b) => compare(a.account, b.account);
    case 'recent':
      return (a, b) => b.lastUsed - a.lastUsed;
    case 'frequent':
      return (a, b) => b.used - a.used;
    case 'custom':
      return (a, b) => a.order - b.order;
  }
}

/** A stable sort: entries that compare equal keep their stored order. */
export function sortEntries(
  entries: readonly EntryView[],
  sort: SortKey,
  compare: Compare = localeCompare,
): EntryView[] {
  return [...entries].sort(comparator(sort, compare));
}

/** The entries of a view that match the query, in the order of `sorted`. */
export function filterEntries(sorted: readonly EntryView[], view: ListView, query: string): EntryView[] {
  const q = query.toLowerCase();
  return sorted.filter((e) => inView(e, view) && searchedText(e).includes(q));
}

/** Sorted first, so the list sorts once per vault view and sort order, not once per key press. */
export function shownEntries(
  entries: readonly EntryView[],
  view: ListView,
  query: string,
  sort: SortKey,
  compare: Compare = localeCompare,
): EntryView[] {
  return filterEntries(sortEntries(entries, sort, compare), view, query);
}

export interface EmptyText {
  text: string;
  /** Offered only on an empty vault's first screen. */
  addFirst: boolean;
}

export function emptyText(view: ListView, query: string): EmptyText {
  if (query !== '') return { text: NO_MATCH, addFirst: false };
  if (view === 'trash') return { text: 'Trash is empty.', addFirst: false };
  if (view === 'favorites') return { text: 'Bookmarked entries will appear here.', addFirst: false };
  return { text: 'Your codes, quietly kept on this device.', addFirst: view === 'all' };
}
