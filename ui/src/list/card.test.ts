import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  countdownText,
  deviceTimeLine,
  displayedCode,
  groupCode,
  initials,
  metaLine,
  secondsLeft,
  title,
} from './card';
import { entry } from './testing';

test('codes group in the middle; five characters or fewer stay whole', () => {
  const rows: [string, string][] = [
    ['2F9KQ', '2F9KQ'],
    ['123456', '123 456'],
    ['1234567', '123 4567'],
    ['12345678', '1234 5678'],
    ['1234567890', '12345 67890'],
  ];
  for (const [code, shown] of rows) assert.equal(groupCode(code), shown);
  assert.equal(displayedCode(undefined, false), '--- ---');
  assert.equal(displayedCode('123456', true), '••• •••');
});

test('the countdown runs from the period down to 1, never 0', () => {
  const rows: [number, number, number][] = [
    [30, 60, 30],
    [30, 60.999, 30],
    [30, 89.5, 1],
    [30, 90, 30],
    [1, 12345.6, 1],
    [86400, 86399, 1],
  ];
  for (const [period, now, left] of rows) assert.equal(secondsLeft(period, now), left, `${period} at ${now}`);
  assert.equal(countdownText(entry({ id: 't', period: 30 }), 89), '1s');
  assert.equal(countdownText(entry({ id: 'h', type: 'hotp', counter: 7 }), 89), 'Counter 7');
});

test('initials take code points and upper-case with the locale', () => {
  const rows: [string, string, string][] = [
    ['GitHub', '', 'GI'],
    ['Google Cloud', '', 'GC'],
    ['  Google \u3000 Cloud  Platform ', '', 'GP'],
    ['x', '', 'X'],
    ['', '', '?'],
    ['   ', ' me ', 'ME'],
    ['𝒢𝒽 hub', '', '𝒢H'], // an astral letter is one character, not half of one
    ['😀😁😂', '', '😀😁'],
    ['ßtraße', '', 'SST'], // full upper-casing may lengthen the result
  ];
  for (const [name, fallback, shown] of rows) assert.equal(initials(name, fallback), shown, name);
  assert.equal(initials('istanbul', '', 'tr'), 'İS');
});

test('titles, meta line and the device-time line', () => {
  assert.equal(title(entry({ id: 'a', alias: '  ', issuer: 'GitHub', account: 'me' })), 'GitHub');
  assert.equal(title(entry({ id: 'a', alias: ' Work ', issuer: 'GitHub' })), 'Work');
  assert.equal(title(entry({ id: 'a', account: 'me' })), 'me');
  assert.equal(metaLine(entry({ id: 'a', account: 'me', tags: ['Work', 'Code'] })), 'me · Work · Code');
  assert.equal(metaLine(entry({ id: 'a', tags: ['Work'] })), 'Work');
  assert.equal(metaLine(entry({ id: 'a' })), '');
  assert.equal(
    deviceTimeLine(Date.UTC(2026, 0, 5, 3, 4, 5, 600), () => 'LOCAL'),
    'Your device time: LOCAL · UTC 2026-01-05 03:04:05',
  );
});
