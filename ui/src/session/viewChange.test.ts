import assert from 'node:assert/strict';
import { test } from 'node:test';

import type { EntryView, VaultChange, VaultView } from '../bridge';
import { entry as listEntry } from '../list/testing';
import { applyChange } from './viewChange';

const entry = (id: string, more: Partial<EntryView> = {}) => listEntry({ id, issuer: `Issuer ${id}`, ...more });

const prefs: VaultView['prefs'] = {
  theme: 'light',
  hide: false,
  compact: false,
  showNext: false,
  sort: 'issuer',
  autoLock: 300,
};
const view = (revision: number, entries: EntryView[]): VaultView => ({ version: 1, revision, entries, prefs });
const base = view(4, [entry('a'), entry('b'), entry('c')]);
const change = (more: Partial<VaultChange>): VaultChange => ({ revision: 5, entries: [], removed: [], ...more });
const ids = (v: VaultView | null) => v?.entries.map((e) => e.id);

test('a change replaces, removes, appends and reorders the entries it names, and nothing else', () => {
  const cases: { name: string; change: VaultChange; ids: string[]; check?: (v: VaultView) => void }[] = [
    {
      name: 'a copy counts one use',
      change: change({ entries: [entry('b', { used: 1, lastUsed: 9 })] }),
      ids: ['a', 'b', 'c'],
      check: (v) => {
        assert.equal(v.entries[1]!.used, 1);
        assert.equal(v.entries[0], base.entries[0], 'an untouched entry stays the same object');
      },
    },
    { name: 'a purge', change: change({ removed: ['b'] }), ids: ['a', 'c'] },
    {
      name: 'an import appends in the vault’s order',
      change: change({ entries: [entry('e'), entry('d')] }),
      ids: ['a', 'b', 'c', 'e', 'd'],
    },
    {
      name: 'an add and a change together',
      change: change({ entries: [entry('a', { favorite: true }), entry('d')] }),
      ids: ['a', 'b', 'c', 'd'],
    },
    {
      name: 'a reorder',
      change: change({ entries: [entry('c', { order: 0 }), entry('a', { order: 1 })], ids: ['c', 'a', 'b'] }),
      ids: ['c', 'a', 'b'],
      check: (v) => assert.equal(v.entries[0]!.order, 0),
    },
    {
      name: 'preferences',
      change: change({ prefs: { ...prefs, theme: 'dark' } }),
      ids: ['a', 'b', 'c'],
      check: (v) => assert.equal(v.prefs.theme, 'dark'),
    },
  ];
  for (const c of cases) {
    const next = applyChange(base, c.change);
    assert.ok(next, c.name);
    assert.deepEqual(ids(next), c.ids, c.name);
    assert.equal(next.revision, 5, c.name);
    assert.equal(next.prefs, c.change.prefs ?? base.prefs, c.name);
    c.check?.(next);
  }
  assert.deepEqual(ids(base), ['a', 'b', 'c'], 'the view applied to is left as it was');
});

test('a change already in the view is ignored; one after a missed change asks for the whole view', () => {
  assert.equal(applyChange(base, change({ revision: 4, removed: ['a'] })), base);
  assert.equal(applyChange(base, change({ revision: 2, removed: ['a'] })), base);
  assert.equal(applyChange(base, change({ revision: 6, removed: ['a'] })), null);
  // An order that does not name exactly the entries the page holds.
  assert.equal(applyChange(base, change({ ids: ['a', 'b'] })), null);
  assert.equal(applyChange(base, change({ ids: ['a', 'b', 'x'] })), null);
});
