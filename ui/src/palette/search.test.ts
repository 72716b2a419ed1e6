import assert from 'node:assert/strict';
import { test } from 'node:test';
import type { EntryView } from '../bridge';
import { paletteEntries, type PaletteEntry } from './entries';
import { fold, paletteResults, queryTerms } from './search';

const account = (id: string, title: string, subtitle = '', keywords = ''): PaletteEntry => ({
  id,
  title,
  subtitle,
  keywords,
});
const COMMANDS = paletteEntries([]);
const ids = (r: PaletteEntry[]) => r.map((e) => e.id);

test('folding drops accents and case, and maps full-width letters', () => {
  assert.equal(fold('Café'), 'cafe');
  assert.equal(fold('ＣＡＦＥ'), 'cafe');
  assert.equal(fold('Cafe\u0301'), 'cafe');
  assert.equal(fold('ﬁ'), 'fi');
  assert.deepEqual(queryTerms('  > git   hub '), ['git', 'hub']);
  assert.deepEqual(queryTerms('>'), []);
  assert.deepEqual(queryTerms('>>x'), ['>x']);
});

test('matching: every term a substring, in any order, scope on the untrimmed text', () => {
  const list = [
    account('cafe', 'cafe', 'Cafe · me@x'),
    account('Cafe2', 'Café Noir'),
    account('gh', 'GitHub', 'GitHub · dev@hub.example'),
    account('lab', 'GitLab', '', 'work hub'),
    account('set', 'Setlist'),
    ...COMMANDS,
  ];
  // [query, scope, expected ids]
  const rows: [string, 'all' | 'commands', string[]][] = [
    ['café', 'all', ['cafe', 'Cafe2']],
    ['CAFE', 'all', ['cafe', 'Cafe2']],
    ['ｃａｆｅ', 'all', ['cafe', 'Cafe2']],
    ['git hub', 'all', ['gh', 'lab']],
    ['hub git', 'all', ['gh', 'lab']],
    ['>', 'all', ['>new', '>settings', '>all']],
    ['> set', 'all', ['>settings']],
    [' > set', 'all', ['set', '>settings']], // untrimmed: not a command query
    ['set', 'commands', ['>settings']],
    ['', 'all', ['cafe', 'Cafe2', 'gh', 'lab', 'set', '>new', '>settings', '>all']],
    ['entr', 'all', ['>new', '>all']],
    ['nothing', 'all', []],
  ];
  for (const [q, scope, expected] of rows)
    assert.deepEqual(ids(paletteResults(list, q, scope)), expected, `"${q}" ${scope}`);
});

test('at most 60 results, accounts first; a fresh list of candidates is folded afresh', () => {
  const many = [...Array.from({ length: 70 }, (_, i) => account(`a${i}`, `Entry ${i}`)), ...COMMANDS];
  const r = paletteResults(many, 'entr', 'all');
  assert.equal(r.length, 60);
  assert.equal(r[59]!.id, 'a59');
  assert.deepEqual(ids(paletteResults(many, '>', 'all')), ['>new', '>settings', '>all']);

  const first = [account('x', 'Old name')];
  assert.equal(paletteResults(first, 'old', 'all').length, 1);
  const second = [account('x', 'New name')];
  assert.equal(paletteResults(second, 'old', 'all').length, 0);
});

test('candidates: accounts outside Trash in stored order, then the commands', () => {
  const base = {
    type: 'totp',
    algorithm: 'SHA1',
    digits: 6,
    period: 30,
    counter: 0,
    created: '',
    note: '',
    favorite: false,
    order: 0,
    used: 0,
    lastUsed: 0,
  } as const;
  const e = (id: string, over: Partial<EntryView>): EntryView => ({
    ...base,
    id,
    issuer: '',
    account: '',
    tags: [],
    deleted: false,
    ...over,
  });
  const list = paletteEntries([
    e('1', { issuer: 'GitHub', account: 'me', alias: '  Work  ', tags: ['dev', 'main'] }),
    e('2', { account: 'only@x' }),
    e('3', { issuer: 'Gone', deleted: true }),
    e('4', { alias: ' ' }),
  ]);
  assert.deepEqual(list.slice(0, 3), [
    { id: '1', title: 'Work', subtitle: 'GitHub · me', keywords: 'dev main' },
    { id: '2', title: 'only@x', subtitle: 'only@x', keywords: '' },
    { id: '4', title: 'Account', subtitle: '', keywords: '' },
  ]);
  assert.deepEqual(ids(list.slice(3)), ['>new', '>settings', '>all']);
});
