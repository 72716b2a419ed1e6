import assert from 'node:assert/strict';
import { test } from 'node:test';
import { emptyText, matchesQuery, shownEntries, sortEntries, type ListView } from './filter';
import { entry } from './testing';

test('search: plain lower-casing over nickname, issuer, account and tags, never the note', () => {
  const github = entry({
    id: 'a',
    issuer: 'GitHub',
    account: 'me@example.com',
    tags: ['Work', 'Code'],
    note: 'secret recovery',
  });
  const rows: [string, boolean][] = [
    ['', true],
    ['GITHUB', true],
    ['git hub', false],
    ['github me@', true], // the space between issuer and account is in the text searched
    ['work code', true], // tags are joined with a space
    ['recovery', false],
    [' github', true], // the leading space of the empty nickname
    ['github ', true],
    ['  github', false], // not trimmed
  ];
  for (const [query, hit] of rows) assert.equal(matchesQuery(github, query), hit, JSON.stringify(query));
  // No accent folding: "e" does not find "é", but case still folds.
  const cafe = entry({ id: 'b', issuer: 'Café', alias: 'ÉCOLE' });
  assert.equal(matchesQuery(cafe, 'cafe'), false);
  assert.equal(matchesQuery(cafe, 'café'), true);
  assert.equal(matchesQuery(cafe, 'école'), true);
});

test('views: Trash shows only trashed entries, bookmarks only bookmarked ones outside Trash', () => {
  const entries = [
    entry({ id: 'plain' }),
    entry({ id: 'fav', favorite: true }),
    entry({ id: 'gone', deleted: true }),
    entry({ id: 'gone-fav', deleted: true, favorite: true }),
  ];
  const ids = (view: ListView) => shownEntries(entries, view, '', 'custom').map((e) => e.id);
  assert.deepEqual(ids('all'), ['plain', 'fav']);
  assert.deepEqual(ids('favorites'), ['fav']);
  assert.deepEqual(ids('trash'), ['gone', 'gone-fav']);
});

test('sorting is stable: equal keys keep the stored order', () => {
  const entries = [
    entry({ id: '1', issuer: 'Zeta', account: 'same', order: 2, used: 1, lastUsed: 0 }),
    entry({ id: '2', issuer: 'alpha', account: 'same', order: 1, used: 5, lastUsed: 100 }),
    entry({ id: '3', issuer: 'Émile', account: 'b', order: 1, used: 1, lastUsed: 50 }),
    entry({ id: '4', issuer: 'alpha', account: 'a', order: 0, used: 5, lastUsed: 0 }),
  ];
  const ids = (sort: Parameters<typeof sortEntries>[1]) => sortEntries(entries, sort).map((e) => e.id);
  // Collation puts accented and lower-case letters where a reader expects them.
  assert.deepEqual(ids('issuer'), ['4', '2', '3', '1']);
  assert.deepEqual(ids('account'), ['4', '3', '1', '2']);
  assert.deepEqual(ids('recent'), ['2', '3', '1', '4']);
  assert.deepEqual(ids('frequent'), ['2', '4', '1', '3']);
  assert.deepEqual(ids('custom'), ['4', '2', '3', '1']);
});

test('empty states, first match wins', () => {
  assert.deepEqual(emptyText('trash', 'x'), { text: 'No matching accounts.', addFirst: false });
  assert.deepEqual(emptyText('trash', ''), { text: 'Trash is empty.', addFirst: false });
  assert.deepEqual(emptyText('favorites', ''), { text: 'Bookmarked entries will appear here.', addFirst: false });
  assert.deepEqual(emptyText('all', ''), { text: 'Your codes, quietly kept on this device.', addFirst: true });
});
