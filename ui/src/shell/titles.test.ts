import assert from 'node:assert/strict';
import { test } from 'node:test';
import type { ListView, Mode } from './navigation';
import { pageHeader, railActive, sortHint } from './titles';

test('page title, header action and active rail button by mode and view', () => {
  const rows: [Mode, ListView, string, string | null, string | null][] = [
    ['codes', 'all', 'All entries', null, 'all'],
    ['codes', 'favorites', 'Bookmarks', null, 'favorites'],
    ['codes', 'trash', 'Deleted entries', 'All entries', 'trash'],
    ['add', 'trash', 'Deleted entries', 'All entries', 'new'],
    ['edit', 'favorites', 'Bookmarks', null, null],
    ['settings', 'trash', 'Settings', 'Back to entries', 'settings'],
    ['import', 'all', 'Bring your codes', 'Back to entries', null],
  ];
  for (const [mode, view, title, action, active] of rows) {
    const h = pageHeader(mode, view);
    assert.deepEqual(
      [h.title, h.action?.label ?? null, railActive(mode, view)],
      [title, action, active],
      `${mode}/${view}`,
    );
  }
  assert.deepEqual(['issuer', 'recent', 'custom'].map(sortHint), [
    'Sort · issuer',
    'Sort · recent',
    'Sort · Custom order',
  ]);
});
