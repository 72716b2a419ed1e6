import assert from 'node:assert/strict';
import { test } from 'node:test';
import { BridgeError, type ImportPreview } from '../bridge';
import { importableRevision, importLabel, PreviewQueue, type PreviewState } from './preview';
import { deferred } from '../testing/deferred';

type Reply = { revision: number; preview: ImportPreview };

function harness() {
  const sent: { text: string; reply: ReturnType<typeof deferred<Reply>> }[] = [];
  const shown: PreviewState[] = [];
  const queue = new PreviewQueue(
    (text) => {
      const reply = deferred<Reply>();
      sent.push({ text, reply });
      return reply.promise;
    },
    (state) => shown.push(state),
  );
  const last = () => shown[shown.length - 1];
  return { queue, sent, shown, last };
}

const preview = (n: number, duplicates = 0): ImportPreview => ({
  parsed: n + duplicates,
  duplicates,
  accounts: Array.from({ length: n }, (_, i) => ({ issuer: `Issuer ${i}`, account: 'me', type: 'totp' as const })),
});
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

test('one request at a time; the newest text goes when it returns and the stale reply is dropped', async () => {
  const { queue, sent, last } = harness();
  queue.set('o');
  queue.set('ot');
  queue.set('otp');
  assert.deepEqual(
    sent.map((s) => s.text),
    ['o'],
  );
  assert.deepEqual(last(), { kind: 'waiting' });
  assert.equal(importableRevision(last()!), null);

  sent[0]!.reply.resolve({ revision: 1, preview: preview(1) });
  await settle();
  // The reply for "o" describes a text no longer shown.
  assert.deepEqual(last(), { kind: 'waiting' });
  assert.deepEqual(
    sent.map((s) => s.text),
    ['o', 'otp'],
  );

  sent[1]!.reply.resolve({ revision: 2, preview: preview(2, 1) });
  await settle();
  assert.deepEqual(last(), { kind: 'ready', revision: 2, preview: preview(2, 1) });
  assert.equal(importableRevision(last()!), 2);
  assert.equal(importLabel(last()!, false), 'Import 2 accounts');
  assert.equal(importLabel(last()!, true), 'Saving…');
  assert.equal(sent.length, 2);
});

test('a text typed back to the one in flight takes that reply', async () => {
  const { queue, sent, last } = harness();
  queue.set('a');
  queue.set('ab');
  queue.set('a');
  sent[0]!.reply.resolve({ revision: 7, preview: preview(1) });
  await settle();
  assert.equal(sent.length, 1);
  assert.equal(importableRevision(last()!), 7);
});

test('failures show their message or the fallback; Import stays off', async () => {
  const { queue, sent, last } = harness();
  queue.set('OTPAUTH://TOTP/x');
  sent[0]!.reply.reject(new BridgeError('Use otpauth links or a supported JSON/CSV export', true));
  await settle();
  assert.deepEqual(last(), { kind: 'failed', message: 'Use otpauth links or a supported JSON/CSV export' });
  assert.equal(importableRevision(last()!), null);
  queue.set('{');
  sent[1]!.reply.reject(new BridgeError('', false));
  await settle();
  assert.deepEqual(last(), { kind: 'failed', message: 'Could not read import' });
});

test('only duplicates: a preview, but nothing to import', async () => {
  const { queue, sent, last } = harness();
  queue.set('otpauth://totp/a?secret=AAAA');
  sent[0]!.reply.resolve({ revision: 3, preview: preview(0, 2) });
  await settle();
  assert.equal(last()!.kind, 'ready');
  assert.equal(importableRevision(last()!), null);
  assert.equal(importLabel(last()!, false), 'Import accounts');
});

test('white space shows nothing at once but still clears the core draft', async () => {
  const { queue, sent, shown } = harness();
  queue.set('otpauth://totp/a?secret=AAAA');
  queue.set(' \n ');
  assert.deepEqual(shown[shown.length - 1], { kind: 'empty' });
  sent[0]!.reply.resolve({ revision: 1, preview: preview(1) });
  await settle();
  assert.deepEqual(
    sent.map((s) => s.text),
    ['otpauth://totp/a?secret=AAAA', ' \n '],
  );
  sent[1]!.reply.resolve({ revision: 2, preview: preview(0) });
  await settle();
  assert.deepEqual(shown[shown.length - 1], { kind: 'empty' });
});

test('leaving the panel wipes the draft after the request in flight and shows nothing more', async () => {
  const { queue, sent, shown } = harness();
  queue.set('otpauth://totp/a?secret=AAAA');
  const count = shown.length;
  queue.dispose();
  assert.equal(sent.length, 1);
  sent[0]!.reply.resolve({ revision: 1, preview: preview(1) });
  await settle();
  assert.deepEqual(
    sent.map((s) => s.text),
    ['otpauth://totp/a?secret=AAAA', ''],
  );
  queue.set('late');
  sent[1]!.reply.resolve({ revision: 2, preview: preview(0) });
  await settle();
  assert.equal(shown.length, count);
  assert.equal(sent.length, 2);

  // With nothing in flight the empty text goes at once.
  const idle = harness();
  idle.queue.dispose();
  assert.deepEqual(
    idle.sent.map((s) => s.text),
    [''],
  );
});

test('a decrypted preview shows only for the text it was opened from, once nothing newer is on its way', async () => {
  const { queue, sent, last } = harness();
  queue.set('sealed');
  sent[0]!.reply.resolve({ revision: 1, preview: preview(0) });
  await settle();
  queue.opened('sealed', { revision: 2, preview: preview(3) });
  assert.deepEqual(last(), { kind: 'ready', revision: 2, preview: preview(3) });

  queue.set('sealed!');
  queue.opened('sealed', { revision: 3, preview: preview(1) });
  assert.deepEqual(last(), { kind: 'waiting' });
  queue.opened('sealed!', { revision: 3, preview: preview(1) });
  assert.deepEqual(last(), { kind: 'waiting' });
});
