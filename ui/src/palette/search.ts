// Palette matching: every query term must be a substring of the candidate's folded text.
// No ranking; results keep the candidates' order and stop at 60.
import type { PaletteEntry } from './entries';

export const RESULT_CAP = 60;

/** Compatibility decomposition, every combining mark removed, lower-cased in the user's locale. */
export function fold(text: string): string {
  return text
    .normalize('NFKD')
    .replace(/\p{M}+/gu, '')
    .toLocaleLowerCase();
}

/** The query's terms: trimmed, one leading ">" and the space after it removed, folded, split. */
export function queryTerms(queryText: string): string[] {
  let text = queryText.trim();
  if (text.startsWith('>')) text = text.slice(1);
  return fold(text)
    .split(/\s+/u)
    .filter((t) => t !== '');
}

/** Commands only: the chosen scope, or a query that begins with ">" (untrimmed). */
export function commandsOnly(queryText: string, scope: 'all' | 'commands'): boolean {
  return scope === 'commands' || queryText.startsWith('>');
}

// Folding every candidate on each key press is the palette's main cost at 10000 accounts:
// the folded texts are made once per list of candidates (which changes with the document).
const folded = new WeakMap<readonly PaletteEntry[], string[]>();

export function foldedTexts(entries: readonly PaletteEntry[]): string[] {
  let texts = folded.get(entries);
  if (!texts) {
    texts = entries.map((e) => fold(`${e.title} ${e.subtitle ?? ''} ${e.keywords ?? ''}`));
    folded.set(entries, texts);
  }
  return texts;
}

export function paletteResults(
  entries: readonly PaletteEntry[],
  queryText: string,
  scope: 'all' | 'commands',
): PaletteEntry[] {
  const terms = queryTerms(queryText);
  const onlyCommands = commandsOnly(queryText, scope);
  const texts = foldedTexts(entries);
  const out: PaletteEntry[] = [];
  for (let i = 0; i < entries.length && out.length < RESULT_CAP; i++) {
    const entry = entries[i]!;
    if (onlyCommands && !entry.command) continue;
    const text = texts[i]!;
    if (terms.every((t) => text.includes(t))) out.push(entry);
  }
  return out;
}
