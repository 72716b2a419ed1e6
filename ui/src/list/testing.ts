// A full entry view for tests, from the few fields a case cares about.
import type { EntryView } from '../bridge';

export function entry(fields: Partial<EntryView> & { id: string }): EntryView {
  return {
    issuer: '',
    account: '',
    type: 'totp',
    algorithm: 'SHA1',
    digits: 6,
    period: 30,
    counter: 0,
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
