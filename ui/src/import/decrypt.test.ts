import assert from 'node:assert/strict';
import { test } from 'node:test';
import { BridgeError, type ImportPreview } from '../bridge';
import { DecryptAttempt, decryptLabel, encryptedExport, type DecryptReply, type DecryptState } from './decrypt';
import { deferred } from '../testing/deferred';

function harness() {
  const sent: { revision: number; password: string; reply: ReturnType<typeof deferred<DecryptReply>> }[] = [];
  const shown: DecryptState[] = [];
  const opened: DecryptReply[] = [];
  const attempt = new DecryptAttempt(
    (revision, password) => {
      const reply = deferred<DecryptReply>();
      sent.push({ revision, password, reply });
      return reply.promise;
    },
    (state) => shown.push(state),
    (reply) => opened.push(reply),
  );
  return { attempt, sent, shown, opened, last: () => shown[shown.length - 1] };
}

const preview: ImportPreview = { parsed: 1, duplicates: 0, accounts: [{ issuer: 'A', account: 'a', type: 'totp' }] };
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

test('one attempt at a time; busy until the core answers, then the opened preview', async () => {
  const { attempt, sent, opened, last } = harness();
  attempt.run(3, 'pw');
  attempt.run(3, 'pw again');
  attempt.run(3, '');
  assert.deepEqual(
    sent.map((s) => [s.revision, s.password]),
    [[3, 'pw']],
  );
  assert.deepEqual(last(), { busy: true, error: '' });
  assert.equal(decryptLabel(last()!.busy), 'Decrypting…');

  sent[0]!.reply.resolve({ revision: 4, preview });
  await settle();
  assert.deepEqual(last(), { busy: false, error: '' });
  assert.equal(decryptLabel(last()!.busy), 'Decrypt');
  assert.deepEqual(opened, [{ revision: 4, preview }]);
});

test('a refusal shows the core’s message, or the fallback when it has none, and allows another try', async () => {
  const { attempt, sent, opened, last } = harness();
  attempt.run(1, 'wrong');
  sent[0]!.reply.reject(new BridgeError('Wrong password, or the export is damaged.', true));
  await settle();
  assert.deepEqual(last(), { busy: false, error: 'Wrong password, or the export is damaged.' });
  attempt.run(1, 'again');
  sent[1]!.reply.reject(new BridgeError('', false));
  await settle();
  assert.deepEqual(last(), { busy: false, error: 'Could not decrypt' });
  assert.deepEqual(opened, []);
});

test('an attempt for a text that changed, or a panel that closed, is forgotten', async () => {
  const { attempt, sent, opened, last } = harness();
  attempt.run(1, 'pw');
  attempt.reset();
  assert.deepEqual(last(), { busy: false, error: '' });
  sent[0]!.reply.resolve({ revision: 2, preview });
  await settle();
  assert.deepEqual(opened, []);

  attempt.run(5, 'pw');
  attempt.dispose();
  sent[1]!.reply.reject(new BridgeError('Wrong password, or the export is damaged.', true));
  await settle();
  assert.deepEqual(last(), { busy: true, error: '' });
});

test('only a ready preview of an encrypted export asks for a password', () => {
  const encrypted = { app: 'Aegis', prompt: 'Aegis export, encrypted. Enter the password it was exported with.' };
  assert.deepEqual(
    encryptedExport({ kind: 'ready', revision: 9, preview: { ...preview, accounts: [], parsed: 0, encrypted } }),
    {
      revision: 9,
      ...encrypted,
    },
  );
  assert.equal(encryptedExport({ kind: 'ready', revision: 9, preview }), null);
  assert.equal(encryptedExport({ kind: 'waiting' }), null);
  assert.equal(encryptedExport({ kind: 'failed', message: 'x' }), null);
});
