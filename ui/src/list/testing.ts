// A full entry view for tests, from the few fields a case cares about.
import type { EntryView } from '../bridge';
import { ENTRY_DEFAULTS } from '../generated/coreFacts';

export function entry(fields: Partial<EntryView> & { id: string }): EntryView {
  return {
    issuer: '',
    account: '',
    ...ENTRY_DEFAULTS,
    created: '2026-01-01T00:00:00.000Z',
    note: '',
    tags: [],
    favorite: false,
    deleted: false,
    order: 0,
    used: 0,
    lastUsed: 0,
    ...fields,
  };
}
