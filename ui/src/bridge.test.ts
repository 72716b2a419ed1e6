import assert from 'node:assert/strict';
import { test } from 'node:test';

import { base64Bytes, commandBody, SECRET_BODY_LENGTH } from './bridge';

test('bytes become base64 without losing any, padded at every length', () => {
  const bytes = new Uint8Array(100_000).map((_, i) => (i * 7) & 0xff);
  assert.equal(base64Bytes(bytes), Buffer.from(bytes).toString('base64'));
  for (let n = 0; n < 7; n++) {
    const part = bytes.subarray(1000, 1000 + n);
    assert.equal(base64Bytes(part), Buffer.from(part).toString('base64'), `${n} bytes`);
  }
});

test('a command’s reply, its refusal and a refused request reach the caller apart', async () => {
  const { invoke, BridgeError, INVOKE_URI } = await import('./bridge');
  const sent: { url: string; init: RequestInit | undefined }[] = [];
  const answer = (status: number, body: string) => async (url: string | URL | Request, init?: RequestInit) => {
    sent.push({ url: url instanceof Request ? url.url : url.toString(), init });
    return new Response(body, { status });
  };
  const original = globalThis.fetch;
  try {
    globalThis.fetch = answer(200, '{"hasVault":true}') as typeof fetch;
    assert.deepEqual(await invoke('auth_start', {}), { hasVault: true });
    assert.equal(sent[0]?.url, INVOKE_URI);
    assert.equal(sent[0]?.init?.method, 'POST');
    assert.deepEqual(JSON.parse(sent[0]?.init?.body as string), { cmd: 'auth_start', args: {} });

    // Codes cross packed and reach the caller as lists aligned with the ids.
    globalThis.fetch = answer(200, '{"codes":"123456,,KB2PR,","next":",,,"}') as typeof fetch;
    assert.deepEqual(await invoke('auth_codes', { ids: ['a', 'b', 'c'], at: 0, next: true }), {
      codes: ['123456', null, 'KB2PR'],
      next: [null, null, null],
    });
    globalThis.fetch = answer(200, '{"codes":"","next":null}') as typeof fetch;
    assert.deepEqual(await invoke('auth_codes', { ids: [], at: 0, next: false }), { codes: [], next: null });

    const cases: [number, string, string, boolean][] = [
      [422, 'Vault is locked', 'Vault is locked', true],
      [422, '', '', false],
      [403, 'Forbidden', '', false],
      [413, 'Payload Too Large', '', false],
    ];
    for (const [status, body, message, userFacing] of cases) {
      globalThis.fetch = answer(status, body) as typeof fetch;
      await assert.rejects(invoke('auth_lock', {}), (error: unknown) => {
        assert.ok(error instanceof BridgeError, `${status}`);
        assert.equal(error.message, message, `${status} ${body}`);
        assert.equal(error.userFacing, userFacing, `${status} ${body}`);
        return true;
      });
    }
    globalThis.fetch = (async () => {
      throw new TypeError('Load failed');
    }) as typeof fetch;
    await assert.rejects(
      invoke('auth_lock', {}),
      (error: unknown) => error instanceof BridgeError && !error.userFacing,
    );
  } finally {
    globalThis.fetch = original;
  }
});

test('a command that may carry a secret is padded with white space to its body length; others are not', () => {
  const submit = commandBody('auth_submit', { passphrase: 'correct horse battery staple', confirmation: 'x' });
  assert.equal(submit.length, SECRET_BODY_LENGTH);
  assert.deepEqual(JSON.parse(submit), {
    cmd: 'auth_submit',
    args: { passphrase: 'correct horse battery staple', confirmation: 'x' },
  });
  assert.match(submit.slice(-10), /^ {10}$/);
  // An export's password as well.
  assert.equal(
    commandBody('auth_import_decrypt', { revision: 3, password: 'export password' }).length,
    SECRET_BODY_LENGTH,
  );
  const restore = { text: 'x'.repeat(SECRET_BODY_LENGTH), passphrase: 'p' };
  assert.equal(
    (JSON.parse(commandBody('auth_restore', restore)) as { args: { text: string } }).args.text.length,
    SECRET_BODY_LENGTH,
    'a longer body is left as it is',
  );
  assert.ok(commandBody('auth_restore', restore).length > SECRET_BODY_LENGTH);
  assert.equal(
    commandBody('auth_codes', { ids: ['a'], at: 1, next: false }),
    '{"cmd":"auth_codes","args":{"ids":["a"],"at":1,"next":false}}',
  );
});
