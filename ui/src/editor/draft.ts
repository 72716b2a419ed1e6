// The editor's working copy: how it starts, how a type choice and a scanned link change it,
// and how it is compared with the state it opened in.
import type { EntryDraft, EntryView, LinkFields } from '../bridge';
import { ENTRY_DEFAULTS, STEAM_CODE } from '../generated/coreFacts';

export type Draft = EntryDraft;

export const NEW_DRAFT: Draft = {
  issuer: '',
  account: '',
  ...ENTRY_DEFAULTS,
  note: '',
  favorite: false,
};

/** An existing entry's fields as the form edits them; the core keeps the rest as stored. */
export function draftOf(entry: EntryView | null): Draft {
  if (!entry) return { ...NEW_DRAFT };
  const draft: Draft = {
    id: entry.id,
    issuer: entry.issuer,
    account: entry.account,
    type: entry.type,
    algorithm: entry.algorithm,
    digits: entry.digits,
    period: entry.period,
    counter: entry.counter,
    note: entry.note,
    favorite: entry.favorite,
  };
  if (entry.alias !== undefined) draft.alias = entry.alias;
  return draft;
}

export function tagsTextOf(entry: EntryView | null): string {
  return entry ? entry.tags.join(', ') : '';
}

/** Steam's code fields are fixed; leaving Steam keeps the digits. */
export function withType(draft: Draft, type: Draft['type']): Draft {
  if (type === 'steam') return { ...draft, type, ...STEAM_CODE };
  return { ...draft, type };
}

/** A scanned link fills the code fields only; nickname, note, tags and bookmark stay. */
export function withLink(draft: Draft, link: LinkFields): Draft {
  const { issuer, account, type, algorithm, digits, period, counter } = link;
  return { ...draft, issuer, account, type, algorithm, digits, period, counter };
}

/** "More details" starts open when it holds something. */
export function detailsOpen(entry: EntryView | null): boolean {
  return !!entry && (entry.note !== '' || entry.tags.length > 0 || entry.favorite);
}

const FIELDS = [
  'id',
  'issuer',
  'alias',
  'account',
  'type',
  'algorithm',
  'digits',
  'period',
  'counter',
  'note',
  'favorite',
] as const;

/**
 * One text for the form's state. An emptied nickname equals none and an emptied number field
 * equals a missing one, so typing and undoing leaves the text as it was.
 */
export function snapshot(draft: Draft, secretText: string, tagsText: string): string {
  const fields = FIELDS.map((name) => {
    const value = draft[name];
    if (value === '' && name === 'alias') return null;
    if (typeof value === 'number' && !Number.isFinite(value)) return null;
    return value ?? null;
  });
  return JSON.stringify([fields, secretText, tagsText]);
}

/**
 * The draft as the core takes it: an emptied number field is left out so the default applies,
 * and an emptied nickname is no nickname.
 */
export function draftForSave(draft: Draft): Draft {
  const out = { ...draft } as Record<string, unknown>;
  if (out.alias === '') delete out.alias;
  for (const name of ['digits', 'period', 'counter']) {
    if (!Number.isFinite(out[name])) delete out[name];
  }
  return out as Draft;
}
