// What a code card shows, as text: codes, countdowns, names and initials.
import type { EntryView } from '../bridge';

export const HIDDEN_CODE = '••• •••';
const NOT_YET = '------';

/** Codes longer than five characters split in the middle; Steam's five stay whole. */
export function groupCode(code: string): string {
  if (code.length <= 5) return code;
  const half = Math.floor(code.length / 2);
  return `${code.slice(0, half)} ${code.slice(half)}`;
}

/** `code` is undefined before the first refresh that reached this entry. */
export function displayedCode(code: string | undefined, hidden: boolean): string {
  if (hidden) return HIDDEN_CODE;
  return groupCode(code ?? NOT_YET);
}

/** From the period down to 1, never 0. */
export function secondsLeft(period: number, nowSeconds: number): number {
  return period - (Math.floor(nowSeconds) % period);
}

export function countdownText(entry: EntryView, nowSeconds: number): string {
  return entry.type === 'hotp' ? `Counter ${entry.counter}` : `${secondsLeft(entry.period, nowSeconds)}s`;
}

export function title(entry: EntryView): string {
  const alias = (entry.alias ?? '').trim();
  return alias || entry.issuer || entry.account;
}

/** The issuer line under a nickname. */
export function hasNickname(entry: EntryView): boolean {
  return (entry.alias ?? '').trim() !== '';
}

/** Issuer, or account when there is no issuer: the name in labels such as "Reorder {name}". */
export function labelName(entry: EntryView): string {
  return entry.issuer || entry.account;
}

export function metaLine(entry: EntryView): string {
  return [entry.account, ...entry.tags].filter((part) => part !== '').join(' · ');
}

export function initials(name: string, fallback: string, locale?: string): string {
  const n = name.trim() || fallback.trim() || '?';
  const pieces = n.split(/\s+/u).filter((p) => p !== '');
  const chars = (s: string) => Array.from(s);
  const picked =
    pieces.length > 1
      ? (chars(pieces[0] ?? '')[0] ?? '') + (chars(pieces[pieces.length - 1] ?? '')[0] ?? '')
      : chars(n).slice(0, 2).join('');
  return picked.toLocaleUpperCase(locale);
}

export function entryInitials(entry: EntryView): string {
  return initials((entry.alias ?? '').trim() || entry.issuer, entry.account);
}

function pad(n: number, width = 2): string {
  return String(n).padStart(width, '0');
}

/** "Your device time: {local} · UTC {utc}". */
export function deviceTimeLine(ms: number, formatLocal: (d: Date) => string = (d) => d.toLocaleString()): string {
  const d = new Date(ms);
  const utc =
    `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())} ` +
    `${pad(d.getUTCHours())}:${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
  return `Your device time: ${formatLocal(d)} · UTC ${utc}`;
}
