import assert from 'node:assert/strict';
import { test } from 'node:test';
import { BridgeError, type Invoke, type VaultAction, type VaultView } from '../bridge';
import { COPIED, createListActions } from './actions';

function fakeHost(fail: { copy?: Error; dispatch?: Error } = {}) {
  const calls: string[] = [];
  const notices: string[] = [];
  let release: () => void = () => {};
  const host = {
    invoke: (async (cmd: string, args: unknown) => {
      calls.push(`${cmd} ${JSON.stringify(args)}`);
      if (fail.copy) throw fail.copy;
      return null;
    }) as Invoke,
    dispatch: async (action: VaultAction) => {
      calls.push(`dispatch ${action.type}`);
      if (action.type !== 'use') await new Promise<void>((r) => (release = r));
      if (fail.dispatch) throw fail.dispatch;
      return {} as VaultView;
    },
    notify: (text: string) => notices.push(text),
    now: () => 1234,
  };
  return { host, calls, notices, release: () => release() };
}

test('copy: the core copies, then the notice, then a use with the time; busy stays clear', async () => {
  const f = fakeHost();
  const actions = createListActions(() => f.host);
  await actions.copy('a', true);
  assert.deepEqual(f.calls, ['auth_copy {"id":"a","next":true}', 'dispatch use']);
  assert.deepEqual(f.notices, [COPIED]);
  assert.equal(actions.busy.value, false);
});

test('copy failures: the message for the user, else "Could not copy"; a failed use replaces the notice', async () => {
  const rows: [{ copy?: Error; dispatch?: Error }, string[]][] = [
    [{ copy: new BridgeError('Account no longer exists', true) }, ['Account no longer exists']],
    [{ copy: new BridgeError('', false) }, ['Could not copy']],
    [{ dispatch: new BridgeError('Vault is locked', true) }, [COPIED, 'Vault is locked']],
  ];
  for (const [fail, notices] of rows) {
    const f = fakeHost(fail);
    await createListActions(() => f.host).copy('a', false);
    assert.deepEqual(f.notices, notices);
  }
});

test('list actions run one at a time and report failures with "Could not save" as the fallback', async () => {
  const f = fakeHost({ dispatch: new BridgeError('', false) });
  const actions = createListActions(() => f.host);
  const first = actions.run({ type: 'favorite', id: 'a' });
  assert.equal(actions.busy.value, true);
  await actions.run({ type: 'delete', id: 'b' }); // ignored while busy
  f.release();
  await first;
  assert.deepEqual(f.calls, ['dispatch favorite']);
  assert.deepEqual(f.notices, ['Could not save']);
  assert.equal(actions.busy.value, false);
});
