import assert from 'node:assert/strict';
import { test } from 'node:test';
import { BridgeError, type Invoke } from '../bridge';
import { deferred } from '../testing/deferred';
import { HostReads, pastesText } from './hostReads';

function host() {
  const calls: { cmd: string; reply: ReturnType<typeof deferred<unknown>> }[] = [];
  const send = ((cmd: string) => {
    const reply = deferred<unknown>();
    calls.push({ cmd, reply });
    return reply.promise;
  }) as unknown as Invoke;
  return { calls, reads: new HostReads(send) };
}

test('the screen and a pasted image come back as texts', async () => {
  const { calls, reads } = host();
  const screen = reads.screen();
  const paste = reads.paste();
  assert.deepEqual(
    calls.map((c) => c.cmd),
    ['auth_screen_qr', 'auth_paste_qr'],
  );
  calls[0]!.reply.resolve(['a', 'b']);
  calls[1]!.reply.resolve('c');
  assert.deepEqual(await screen, ['a', 'b']);
  assert.deepEqual(await paste, ['c']);
  // Cancelled, or text on the clipboard: nothing.
  const again = [reads.screen(), reads.paste()];
  calls[2]!.reply.resolve(null);
  calls[3]!.reply.resolve(null);
  assert.deepEqual(await Promise.all(again), [null, null]);
});

test('a read on its way when a lock begins ends as nothing, its failure too', async () => {
  const { calls, reads } = host();
  const screen = reads.screen();
  const failing = reads.paste();
  reads.drop();
  calls[0]!.reply.resolve(['otpauth://totp/A?secret=JBSWY3DPEHPK3PXP']);
  calls[1]!.reply.reject(new BridgeError('No readable QR code found', true));
  assert.equal(await screen, null);
  assert.equal(await failing, null);
  // A read started after the lock is not dropped.
  const later = reads.screen();
  calls[2]!.reply.reject(new BridgeError('Screen capture is not available on this desktop.', true));
  await assert.rejects(later, /Screen capture is not available/);
});

test('only a paste without text asks the host', () => {
  const data = (text: string) => ({ getData: (type: string) => (type === 'text/plain' ? text : '') });
  assert.equal(pastesText(data('otpauth://totp/A?secret=X')), true);
  assert.equal(pastesText(data('')), false);
  assert.equal(pastesText(null), false);
});
