import assert from 'node:assert/strict';
import { test } from 'node:test';
import { canSubmit, passphraseFits, utf16Length } from './fields';

test('lengths count UTF-16 code units, so an emoji counts twice', () => {
  assert.equal(utf16Length('😀'), 2);
  assert.equal(utf16Length('é'), 1);
  assert.equal(passphraseFits('😀'.repeat(7)), true); // 14 units
  assert.equal(passphraseFits('😀'.repeat(6) + 'a'), false); // 13 units
});

test('passphrase bounds are 14 and 1024 inclusive', () => {
  const rows: [number, boolean][] = [
    [0, false],
    [13, false],
    [14, true],
    [1024, true],
    [1025, false],
  ];
  for (const [n, ok] of rows) assert.equal(passphraseFits('x'.repeat(n)), ok, `length ${n}`);
});

test('the form submits only with every required field long enough', () => {
  const good = 'correct horse battery';
  const rows = [
    { form: { hasVault: true, passphrase: good, confirmation: '' }, ok: true },
    { form: { hasVault: true, passphrase: 'short', confirmation: '' }, ok: false },
    { form: { hasVault: false, passphrase: good, confirmation: '' }, ok: false },
    { form: { hasVault: false, passphrase: good, confirmation: 'too short' }, ok: false },
    // A mismatch is submitted: the core answers it with its own message.
    { form: { hasVault: false, passphrase: good, confirmation: 'another long phrase' }, ok: true },
  ];
  for (const { form, ok } of rows) assert.equal(canSubmit(form), ok, JSON.stringify(form));
});
