import assert from 'node:assert/strict';
import { test } from 'node:test';
import { BridgeError, type Command, type Invoke, type VaultView } from '../bridge';
import { createFlows, type BackupFile, type FlowSession } from './flows';

const VIEW: VaultView = {
  version: 1,
  revision: 3,
  entries: [],
  prefs: { theme: 'dark', hide: false, compact: false, showNext: false, sort: 'issuer', autoLock: 120 },
};

function backupFile(size = 10): BackupFile {
  return { name: 'qiro-auth-2026-12-15.norvo', size, text: async () => '{"version":1}' };
}

/** Flows on a fake session; each command answers with `replies[cmd]` (an Error is thrown). */
function setup(replies: Partial<Record<Command, unknown>> = {}) {
  const calls: { cmd: Command; args: unknown; busy: boolean }[] = [];
  const shown: VaultView[] = [];
  const lockListeners: (() => void)[] = [];
  const session: FlowSession = {
    busy: { value: false },
    errorText: { value: 'an old error' },
    notice: { value: '' },
    showStored: (view) => void shown.push(view),
    onLockStart: (listener) => {
      lockListeners.push(listener);
      return () => {};
    },
  };
  const invoke = (async (cmd, args) => {
    calls.push({ cmd, args, busy: session.busy.value });
    const reply = replies[cmd];
    if (reply instanceof Error) throw reply;
    return reply ?? null;
  }) as Invoke;
  const flows = createFlows(session, { invoke, now: () => 0, localTime: () => '15/12/2026, 20:00:00' });
  flows.backupPassphrase.value = 'backup passphrase one';
  flows.restoreFile.value = backupFile();
  flows.restorePassphrase.value = 'restore passphrase';
  flows.restoreConfirmed.value = true;
  flows.newPassphrase.value = 'a new passphrase here';
  flows.newConfirmation.value = 'a new passphrase here';
  flows.plaintextFormat.value = 'csv';
  flows.plaintextConfirmed.value = true;
  flows.encryptedPassphrase.value = 'an export passphrase';
  flows.encryptedConfirmation.value = 'an export passphrase';
  return { flows, session, calls, shown, lock: () => lockListeners.forEach((l) => l()) };
}

/** The inputs as a row of the table: which are still filled in. */
function inputs(flows: ReturnType<typeof setup>['flows']) {
  return {
    backup: flows.backupPassphrase.value !== '',
    file: flows.restoreFile.value !== null,
    restore: flows.restorePassphrase.value !== '',
    replace: flows.restoreConfirmed.value,
    change: flows.newPassphrase.value !== '' || flows.newConfirmation.value !== '',
    format: flows.plaintextFormat.value,
    understood: flows.plaintextConfirmed.value,
    last: flows.lastBackupTime.value,
    encrypted: flows.encryptedPassphrase.value !== '' || flows.encryptedConfirmation.value !== '',
  };
}

const ALL = {
  backup: true,
  file: true,
  restore: true,
  replace: true,
  change: true,
  format: 'csv',
  understood: true,
  last: '',
  encrypted: true,
};
const failed = (message: string) => new BridgeError(message, message !== '');

test('what each action clears, shows and reports, by outcome', async () => {
  type Action = 'backup' | 'restore' | 'changePassphrase' | 'exportPlaintext' | 'exportEncrypted';
  const rows: {
    action: Action;
    cmd: Command;
    reply: unknown;
    left: Partial<typeof ALL>;
    notice: string;
    error: string;
  }[] = [
    {
      action: 'backup',
      cmd: 'auth_backup',
      reply: { name: 'x.norvo' },
      left: { backup: false, last: '15/12/2026, 20:00:00' },
      notice: 'Encrypted backup download started. Check the file was saved.',
      error: '',
    },
    {
      action: 'backup',
      cmd: 'auth_backup',
      reply: failed('Use a passphrase of 14–1024 characters'),
      left: { backup: false },
      notice: '',
      error: 'Use a passphrase of 14–1024 characters',
    },
    {
      action: 'backup',
      cmd: 'auth_backup',
      reply: failed(''),
      left: { backup: false },
      notice: '',
      error: 'Could not export',
    },
    {
      action: 'restore',
      cmd: 'auth_restore',
      reply: { view: VIEW, safetyCopy: 'qiro-auth-before-restore-1.norvo' },
      left: { restore: false, replace: false, file: false },
      notice: 'Backup restored. A safety copy was downloaded with your current vault passphrase.',
      error: '',
    },
    // A wrong passphrase comes back without a message; the file and the tick stay.
    {
      action: 'restore',
      cmd: 'auth_restore',
      reply: failed(''),
      left: { restore: false },
      notice: '',
      error: 'Could not restore',
    },
    {
      action: 'restore',
      cmd: 'auth_restore',
      reply: failed('Unsupported backup for this app'),
      left: { restore: false },
      notice: '',
      error: 'Unsupported backup for this app',
    },
    {
      action: 'changePassphrase',
      cmd: 'auth_change_passphrase',
      reply: null,
      left: { change: false },
      notice: 'Vault passphrase changed. Existing backups retain their original passphrase.',
      error: '',
    },
    {
      action: 'changePassphrase',
      cmd: 'auth_change_passphrase',
      reply: failed('Passphrases do not match'),
      left: { change: false },
      notice: '',
      error: 'Passphrases do not match',
    },
    {
      action: 'changePassphrase',
      cmd: 'auth_change_passphrase',
      reply: failed(''),
      left: { change: false },
      notice: '',
      error: 'Could not change passphrase',
    },
    {
      action: 'exportPlaintext',
      cmd: 'auth_export',
      reply: { name: 'qiro-auth-UNENCRYPTED.csv' },
      left: { understood: false },
      notice: 'Plaintext export downloaded. It contains your setup secrets.',
      error: '',
    },
    // A failed export says so, keeps the tick and shows no notice.
    {
      action: 'exportPlaintext',
      cmd: 'auth_export',
      reply: failed('Could not write the file to your download folder'),
      left: {},
      notice: '',
      error: 'Could not write the file to your download folder',
    },
    {
      action: 'exportPlaintext',
      cmd: 'auth_export',
      reply: failed(''),
      left: {},
      notice: '',
      error: 'Could not export',
    },
    {
      action: 'exportEncrypted',
      cmd: 'auth_export_encrypted',
      reply: { name: 'qiro-auth-aegis-2026-12-15.json' },
      left: { encrypted: false },
      notice: 'Encrypted export download started. Check the file was saved.',
      error: '',
    },
    {
      action: 'exportEncrypted',
      cmd: 'auth_export_encrypted',
      reply: failed('Use a passphrase of 14–1024 characters'),
      left: { encrypted: false },
      notice: '',
      error: 'Use a passphrase of 14–1024 characters',
    },
    {
      action: 'exportEncrypted',
      cmd: 'auth_export_encrypted',
      reply: failed(''),
      left: { encrypted: false },
      notice: '',
      error: 'Could not export',
    },
  ];
  for (const { action, cmd, reply, left, notice, error } of rows) {
    const { flows, session, calls, shown } = setup({ [cmd]: reply });
    await flows[action]();
    const label = `${action} → ${JSON.stringify(reply)}`;
    assert.deepEqual(inputs(flows), { ...ALL, ...left }, label);
    assert.equal(session.notice.value, notice, label);
    assert.equal(session.errorText.value, error, label);
    assert.equal(session.busy.value, false, label);
    assert.deepEqual(
      calls.map((c) => [c.cmd, c.busy]),
      [[cmd, action !== 'exportPlaintext']],
      `${label}: busy only for the encrypted flows`,
    );
    assert.deepEqual(shown, notice !== '' && action === 'restore' ? [VIEW] : [], `${label}: the restored view applied`);
  }
});

test('the commands get the inputs as typed', async () => {
  const { flows, calls } = setup({ auth_restore: failed('') });
  await flows.backup();
  await flows.restore();
  await flows.changePassphrase();
  await flows.exportPlaintext();
  await flows.exportEncrypted();
  assert.deepEqual(
    calls.map((c) => [c.cmd, c.args]),
    [
      ['auth_backup', { passphrase: 'backup passphrase one' }],
      ['auth_restore', { text: '{"version":1}', passphrase: 'restore passphrase' }],
      ['auth_change_passphrase', { passphrase: 'a new passphrase here', confirmation: 'a new passphrase here' }],
      ['auth_export', { format: 'csv' }],
      ['auth_export_encrypted', { format: 'aegis', passphrase: 'an export passphrase' }],
    ],
  );
});

test('a restore starts only with a file and the tick, and refuses a file over 8 MB unread', async () => {
  const rows: { file: BackupFile | null; replace: boolean; called: boolean; error: string }[] = [
    { file: null, replace: true, called: false, error: 'an old error' },
    { file: backupFile(), replace: false, called: false, error: 'an old error' },
    { file: backupFile(8388608), replace: true, called: true, error: '' },
    {
      file: { ...backupFile(8388609), text: () => assert.fail('read') },
      replace: true,
      called: false,
      error: 'Backup exceeds 8 MB',
    },
  ];
  for (const { file, replace, called, error } of rows) {
    const { flows, session, calls } = setup({ auth_restore: { view: VIEW, safetyCopy: 's.norvo' } });
    flows.restoreFile.value = file;
    flows.restoreConfirmed.value = replace;
    await flows.restore();
    assert.equal(calls.length > 0, called, JSON.stringify({ size: file?.size, replace }));
    assert.equal(session.errorText.value, error);
  }
});

test('while one encrypted flow runs, the others do nothing; the export still runs', async () => {
  const { flows, session, calls } = setup({ auth_export: { name: 'e.csv' } });
  session.busy.value = true;
  await flows.backup();
  await flows.restore();
  await flows.changePassphrase();
  await flows.exportPlaintext();
  assert.deepEqual(
    calls.map((c) => c.cmd),
    ['auth_export'],
  );
  assert.equal(flows.backupPassphrase.value, 'backup passphrase one', 'a refused start clears nothing');
});

test('pressing export twice exports once; the second press needs the tick again', async () => {
  const { flows, calls } = setup({ auth_export: { name: 'e.csv' } });
  await Promise.all([flows.exportPlaintext(), flows.exportPlaintext()]);
  await flows.exportPlaintext();
  assert.equal(calls.length, 1);
});

test('a lock empties every passphrase field and keeps the other inputs for the page restart', () => {
  const { flows, lock } = setup();
  lock();
  assert.deepEqual(inputs(flows), { ...ALL, backup: false, restore: false, change: false, encrypted: false });
});

test('an encrypted export whose confirmation differs asks nothing of the core and empties both fields', async () => {
  const { flows, session, calls } = setup();
  flows.encryptedConfirmation.value = 'another export passphrase';
  await flows.exportEncrypted();
  assert.deepEqual(calls, []);
  assert.equal(session.errorText.value, 'Passphrases do not match');
  assert.equal(session.busy.value, false);
  assert.deepEqual(inputs(flows), { ...ALL, encrypted: false });
});
