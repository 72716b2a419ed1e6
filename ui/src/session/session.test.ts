import assert from 'node:assert/strict';
import { test } from 'node:test';
import { BridgeError, UserError, type Command, type Invoke, type VaultView } from '../bridge';
import { createSession, type SessionEnv } from './session';
import { press } from './testing';
import { deferred } from '../testing/deferred';

const PASS = 'correct horse battery staple';

function vaultView(over: Partial<VaultView['prefs']> = {}): VaultView {
  return {
    version: 1,
    revision: 1,
    entries: [],
    prefs: { theme: 'light', hide: false, compact: false, showNext: false, sort: 'issuer', autoLock: 300, ...over },
  };
}

type Handler = (args: unknown) => unknown;

/** A host that answers from a table; a handler may return a promise to hold the reply. */
function fakeEnv(handlers: Partial<Record<Command, Handler>>) {
  const calls: { cmd: Command; args: unknown }[] = [];
  const state = { now: 1_000, hidden: false, restarts: 0, themes: [] as string[] };
  const invoke = (async (cmd: Command, args: unknown) => {
    calls.push({ cmd, args });
    const h = handlers[cmd];
    if (!h) return null;
    return await h(args);
  }) as Invoke;
  const env: SessionEnv = {
    invoke,
    now: () => state.now,
    isHidden: () => state.hidden,
    restart: () => void state.restarts++,
    sleep: () => new Promise((r) => setTimeout(r, 0)),
    applyTheme: (t) => void state.themes.push(t),
  };
  const sent = (cmd: Command) => calls.filter((c) => c.cmd === cmd);
  return { env, calls, state, sent };
}

async function unlockedSession(extra: Partial<Record<Command, Handler>> = {}, prefs: Partial<VaultView['prefs']> = {}) {
  const fake = fakeEnv({ auth_start: () => ({ hasVault: true }), auth_submit: () => vaultView(prefs), ...extra });
  const s = createSession(fake.env);
  await s.start();
  s.passphrase.value = PASS;
  await s.submit();
  assert.equal(s.unlocked.value, true);
  return { s, ...fake };
}

test('start-up: an empty store asks to create, a failed store disables the form for good', async () => {
  const empty = createSession(fakeEnv({ auth_start: () => ({ hasVault: false }) }).env);
  await empty.start();
  assert.equal(empty.ready.value, true);
  assert.equal(empty.hasVault.value, false);

  const broken = fakeEnv({
    auth_start: () => Promise.reject(new BridgeError('', false)),
    auth_store_path: () => ({ path: '/home/u/.local/share/app/vault.sqlite3' }),
    auth_submit: () => vaultView(),
  });
  const s = createSession(broken.env);
  assert.equal(empty.storePath.value, '', 'a readable store shows no path');
  await s.start();
  assert.equal(s.ready.value, false);
  assert.equal(s.errorText.value, 'Cannot read local storage.');
  assert.equal(s.storePath.value, '/home/u/.local/share/app/vault.sqlite3');
  s.passphrase.value = PASS;
  s.confirmation.value = PASS;
  await s.submit();
  assert.equal(broken.sent('auth_submit').length, 0);
});

test('failed attempts show the right text and always empty both fields', async () => {
  const rows: { hasVault: boolean; reason: Error; shown: string }[] = [
    { hasVault: false, reason: new BridgeError('Passphrases do not match', true), shown: 'Passphrases do not match' },
    {
      hasVault: false,
      reason: new BridgeError('Another window changed this vault. Lock and unlock to reload it.', true),
      shown: 'Another window changed this vault. Lock and unlock to reload it.',
    },
    { hasVault: false, reason: new BridgeError('', true), shown: 'Could not create vault' },
    { hasVault: false, reason: new TypeError('internal'), shown: 'Could not create vault' },
    // An unlock never tells a wrong passphrase from anything else.
    {
      hasVault: true,
      reason: new BridgeError('Cannot read local storage', true),
      shown: 'Could not unlock. Check your passphrase and backup.',
    },
    {
      hasVault: true,
      reason: new BridgeError('', false),
      shown: 'Could not unlock. Check your passphrase and backup.',
    },
  ];
  for (const row of rows) {
    const fake = fakeEnv({
      auth_start: () => ({ hasVault: row.hasVault }),
      auth_submit: () => Promise.reject(row.reason),
    });
    const s = createSession(fake.env);
    await s.start();
    s.passphrase.value = PASS;
    s.confirmation.value = PASS + '!';
    await s.submit();
    assert.equal(s.errorText.value, row.shown);
    assert.equal(s.unlocked.value, false);
    assert.equal(s.busy.value, false);
    assert.equal(s.passphrase.value, '');
    assert.equal(s.confirmation.value, '');
    assert.equal(s.hasVault.value, row.hasVault, 'a failed create stays on the create form');
  }
});

test('create sends the confirmation, unlock does not; success applies the vault theme', async () => {
  const fake = fakeEnv({ auth_start: () => ({ hasVault: false }), auth_submit: () => vaultView({ theme: 'dark' }) });
  const s = createSession(fake.env);
  await s.start();
  s.passphrase.value = PASS;
  s.confirmation.value = 'too short';
  await s.submit();
  assert.equal(fake.sent('auth_submit').length, 0, 'a short confirmation never reaches the core');
  s.confirmation.value = PASS;
  await s.submit();
  assert.deepEqual(fake.sent('auth_submit')[0]?.args, { passphrase: PASS, confirmation: PASS });
  assert.equal(s.unlocked.value, true);
  assert.equal(s.hasVault.value, true);
  assert.deepEqual(fake.state.themes, ['dark']);

  const { sent } = await unlockedSession();
  assert.deepEqual(sent('auth_submit')[0]?.args, { passphrase: PASS });
});

test('hiding the window during an attempt drops its result silently', async () => {
  const reply = deferred<VaultView>();
  const fake = fakeEnv({ auth_start: () => ({ hasVault: true }), auth_submit: () => reply.promise });
  const s = createSession(fake.env);
  await s.start();
  s.passphrase.value = PASS;
  const running = s.submit();
  assert.equal(s.busy.value, true);
  fake.state.hidden = true;
  s.windowHidden();
  assert.equal(fake.sent('auth_cancel').length, 1);
  // The core had already finished: the page must make it forget the key too.
  reply.resolve(vaultView());
  await running;
  assert.equal(s.unlocked.value, false);
  assert.equal(s.errorText.value, '');
  assert.equal(s.passphrase.value, '');
  assert.equal(fake.sent('auth_lock').length, 1);
});

test('a failure of a dropped attempt shows no message', async () => {
  const reply = deferred<VaultView>();
  const fake = fakeEnv({ auth_start: () => ({ hasVault: true }), auth_submit: () => reply.promise });
  const s = createSession(fake.env);
  await s.start();
  s.passphrase.value = PASS;
  const running = s.submit();
  s.windowHidden();
  reply.reject(new BridgeError('Could not unlock. Check your passphrase and backup.', true));
  await running;
  assert.equal(s.errorText.value, '');
});

test('lock waits for a running flow and the draft guard, then tells the core and restarts', async () => {
  const order: string[] = [];
  const { s, state, sent } = await unlockedSession({ auth_lock: () => void order.push('core lock') });
  let closes = 0;
  s.onLockStart(() => closes++);
  s.busy.value = true;
  s.setDraftGuard(async () => void order.push('guard'));
  const locking = s.lock();
  assert.equal(s.locking.value, true);
  await new Promise((r) => setTimeout(r, 5));
  assert.deepEqual(order, [], 'nothing happens while busy');
  s.busy.value = false;
  await locking;
  assert.deepEqual(order, ['guard', 'core lock']);
  assert.equal(state.restarts, 1);
  assert.equal(closes, 1);
  await s.lock();
  assert.equal(sent('auth_lock').length, 1, 'a second lock while one is under way does nothing');
});

test('a failing draft guard leaves the vault unlocked under the cover until "Return to draft"', async () => {
  const rows = [
    { reason: new UserError('Wait for the account to finish saving'), shown: 'Wait for the account to finish saving' },
    { reason: new Error('internal'), shown: 'Could not save before locking' },
  ];
  for (const row of rows) {
    const { s, state, sent } = await unlockedSession({}, { autoLock: 5 });
    s.setDraftGuard(() => Promise.reject(row.reason));
    await s.lock();
    assert.equal(s.lockError.value, row.shown);
    assert.equal(s.unlocked.value, true);
    assert.equal(sent('auth_lock').length, 0);
    // Covered with error: neither auto-lock nor hiding starts another lock.
    state.now += 60_000;
    s.tick();
    s.windowHidden();
    await new Promise((r) => setTimeout(r, 5));
    assert.equal(state.restarts, 0);
    s.returnToDraft();
    assert.equal(s.locking.value, false);
    assert.equal(s.lockError.value, '');
  }
});

test('auto-lock comes after autoLock seconds without a key or pointer press', async () => {
  const { s, state } = await unlockedSession({}, { autoLock: 5 });
  state.now += 4_000;
  s.activity();
  state.now += 4_999;
  s.tick();
  assert.equal(s.locking.value, false);
  state.now += 1;
  s.tick();
  assert.equal(s.locking.value, true);
});

test('the lock shortcut locks only while unlocked', async () => {
  const locked = createSession(fakeEnv({ auth_start: () => ({ hasVault: true }) }).env);
  const keys = { key: 'L', ctrlKey: true, metaKey: false, shiftKey: true, altKey: false };
  assert.equal(locked.keyPressed(keys), false);
  const { s } = await unlockedSession();
  assert.equal(s.keyPressed(keys), true);
  assert.equal(s.locking.value, true);
});

test('shortcuts reach the main screen only while it is shown and no lock is under way', async () => {
  const calls: string[] = [];
  const keys = (mode: string) => ({
    mode: () => mode,
    toggleFocusMode: () => void calls.push('focus'),
    escape: () => void calls.push('escape'),
    openPalette: () => void calls.push('palette'),
    newEntry: () => void calls.push('new'),
  });
  const locked = createSession(fakeEnv({ auth_start: () => ({ hasVault: true }) }).env);
  locked.bindShell(keys('add'));
  assert.equal(locked.keyPressed(press('k', { ctrlKey: true })), true, 'Ctrl+K is suppressed on the lock screen');
  assert.equal(locked.keyPressed(press('Escape')), false);
  assert.deepEqual(calls, []);

  const { s } = await unlockedSession();
  s.bindShell(keys('settings'));
  s.keyPressed(press('k', { ctrlKey: true }));
  s.keyPressed(press('Escape'));
  s.keyPressed(press('Escape'), true);
  s.keyPressed(press('N', { ctrlKey: true, shiftKey: true }));
  assert.deepEqual(calls, ['palette', 'escape', 'new']);
});

test('close: at once when locked; when unlocked, after the draft guard and queued saves', async () => {
  const locked = fakeEnv({ auth_start: () => ({ hasVault: true }) });
  const ls = createSession(locked.env);
  await ls.start();
  await ls.closeRequest();
  assert.deepEqual(
    locked.calls.map((c) => c.cmd),
    ['auth_start', 'norvo_window'],
  );
  assert.deepEqual(locked.calls[1]?.args, { action: 'close' });

  const { s, calls, state } = await unlockedSession();
  s.setDraftGuard(async () => undefined);
  await s.closeRequest();
  assert.deepEqual(
    calls.slice(-2).map((c) => c.cmd),
    ['auth_idle', 'norvo_window'],
  );
  assert.equal(state.restarts, 0, 'closing does not lock');

  const failing = await unlockedSession();
  failing.s.setDraftGuard(() => Promise.reject(new Error('')));
  await failing.s.closeRequest();
  assert.equal(failing.s.lockError.value, 'Could not save before closing');
  assert.equal(failing.sent('norvo_window').length, 0);
});

test('dispatch refuses while locked and re-applies the theme after every change', async () => {
  const fresh = createSession(fakeEnv({}).env);
  await assert.rejects(fresh.dispatch({ type: 'favorite', id: 'x' }), { message: 'Vault is locked' });

  const dark = vaultView({ theme: 'dark' }).prefs;
  const { s, state } = await unlockedSession({
    auth_dispatch: () => ({ revision: 2, entries: [], removed: [], prefs: dark }),
  });
  const view = await s.dispatch({ type: 'prefs', prefs: { theme: 'dark' } });
  assert.equal(view.prefs.theme, 'dark');
  assert.equal(view.revision, 2);
  assert.equal(s.view.value, view);
  assert.deepEqual(state.themes, ['light', 'dark']);
});

test('a change after one the page missed brings the whole view; one already shown changes nothing', async () => {
  const whole = { ...vaultView({ theme: 'dark' }), revision: 7 };
  let reply = { revision: 5, entries: [], removed: ['gone'] };
  const { s, sent } = await unlockedSession({ auth_dispatch: () => reply, auth_view: () => whole });
  assert.equal(await s.dispatch({ type: 'purge', id: 'gone' }), whole);
  assert.equal(s.view.value, whole);
  assert.equal(sent('auth_view').length, 1);

  reply = { revision: 6, entries: [], removed: ['gone'] };
  assert.equal(await s.dispatch({ type: 'purge', id: 'gone' }), whole);
  assert.equal(sent('auth_view').length, 1);
});
