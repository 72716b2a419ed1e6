import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { applyTheme, themeChoice } from './theme';

test('only "dark" selects the dark set', () => {
  assert.equal(themeChoice('dark'), 'dark');
  for (const other of ['light', 'Dark', '', undefined, null, 1]) assert.equal(themeChoice(other), 'light');
});

test('applying a preference sets the root attribute', () => {
  const attrs = new Map<string, string>();
  const root = { setAttribute: (n: string, v: string) => void attrs.set(n, v) };
  applyTheme('dark', root);
  assert.equal(attrs.get('data-theme'), 'dark');
  applyTheme('light', root);
  assert.equal(attrs.get('data-theme'), 'light');
});

test('every colour and shadow token has a light and a dark value', () => {
  const css = readFileSync(path.join(process.cwd(), 'src/theme/tokens.css'), 'utf8');
  const [light = '', dark = ''] = css.split(/:root\[data-theme='dark'\],\s*:root\.dark\s*\{/);
  const names = (block: string) => new Set([...block.matchAll(/(--norvo-[a-z-]+):/g)].map((m) => m[1] ?? ''));
  const darkNames = names(dark.split('}')[0] ?? '');
  const perTheme = [...names(light)].filter(
    (n) => !/^--norvo-(radius|space-|rail|workspace-tab|workspace-divider|fast|font|body|title)/.test(n),
  );
  assert.ok(perTheme.length >= 24);
  for (const name of perTheme) assert.ok(darkNames.has(name), `${name} has no dark value`);
});
