import assert from 'node:assert/strict';
import { test } from 'node:test';
import {
  BridgeError,
  UserError,
  type EntryView,
  type SaveEntryArgs,
  type VaultAction,
  type VaultView,
} from '../bridge';
import { entry as listEntry } from '../list/testing';
import { createNavigation, type Mode, type NavigationSession } from './navigation';

const entry = (id: string, over: Partial<EntryView> = {}) =>
  listEntry({ id, issuer: `Issuer ${id}`, account: `${id}@example.com`, ...over });

function fakeSession(entries: EntryView[] = [entry('a'), entry('b')]) {
  const log: string[] = [];
  const view = {
    value: {
      version: 1,
      revision: 1,
      entries,
      prefs: { theme: 'light', hide: false, compact: false, showNext: false, sort: 'issuer', autoLock: 300 },
    } as VaultView | null,
  };
  let fail: Error | null = null;
  const session: NavigationSession & { guard: (() => Promise<void>) | null } = {
    view,
    errorText: { value: '' },
    notice: { value: '' },
    guard: null,
    async dispatch(action: VaultAction) {
      return this.change('auth_dispatch', { action });
    },
    async change(cmd, args) {
      log.push(
        cmd === 'auth_dispatch'
          ? `dispatch ${JSON.stringify((args as { action: unknown }).action)}`
          : `${cmd} ${JSON.stringify(args)}`,
      );
      await Promise.resolve();
      if (fail) throw fail;
      return view.value!;
    },
    setDraftGuard(guard) {
      this.guard = guard;
    },
  };
  const focus: string[] = [];
  const nav = createNavigation(session, (t) => focus.push(typeof t === 'string' ? t : `code ${t.code}`));
  return { session, nav, log, focus, view, failWith: (e: Error | null) => (fail = e) };
}

/** A stub draft: records its runs, then passes or fails as told. */
function stubDraft(log: string[], outcome: 'pass' | Error = 'pass') {
  return async () => {
    log.push('guard');
    await Promise.resolve();
    if (outcome !== 'pass') throw outcome;
  };
}

test('navigation table: same mode, guard outcomes, messages', async () => {
  // [from, target, guard, expected mode, expected errorText, guard runs]
  const rows: [Mode, Mode, 'none' | 'pass' | Error, Mode, string, number][] = [
    ['codes', 'codes', 'none', 'codes', 'kept', 0],
    ['add', 'add', 'pass', 'add', 'kept', 0], // New entry in mode add: nothing, no guard
    ['settings', 'settings', 'none', 'settings', 'kept', 0],
    ['codes', 'settings', 'none', 'settings', '', 0],
    ['add', 'codes', 'pass', 'codes', '', 1],
    ['add', 'settings', new UserError('Enter a service or account name'), 'add', 'Enter a service or account name', 1],
    ['edit', 'codes', new Error('internal'), 'edit', 'Save or cancel this draft first', 1],
    ['edit', 'add', new BridgeError('', true), 'edit', 'Save or cancel this draft first', 1],
  ];
  for (const [from, target, guard, mode, error, runs] of rows) {
    const { nav, session, log } = fakeSession();
    nav.mode.value = from;
    session.errorText.value = 'kept';
    session.notice.value = 'a notice';
    if (guard !== 'none') nav.register(stubDraft(log, guard));
    await nav.navigate(target);
    const label = `${from} → ${target}`;
    assert.equal(nav.mode.value, mode, label);
    assert.equal(session.errorText.value, error === '' ? '' : error, label);
    assert.equal(log.filter((l) => l === 'guard').length, runs, label);
    const moved = mode === target && from !== target;
    assert.equal(session.notice.value, moved ? '' : 'a notice', label);
  }
});

test('the guard is awaited before the mode changes, and navigations run one at a time', async () => {
  const { nav, log } = fakeSession();
  nav.mode.value = 'add';
  let release!: () => void;
  nav.register(async () => {
    log.push('guard start');
    await new Promise<void>((r) => (release = r));
    log.push('guard end');
  });
  const first = nav.navigate('settings');
  const second = nav.navigate('codes');
  await new Promise((r) => setTimeout(r, 0));
  assert.equal(nav.mode.value, 'add', 'still waiting for the guard');
  release();
  await first;
  assert.equal(nav.mode.value, 'settings');
  await second;
  assert.equal(nav.mode.value, 'codes');
  assert.deepEqual(log, ['guard start', 'guard end'], 'leaving the editor cleared its guard');
});

test('editing looks the entry up after the guard ran; a gone entry gives a message', async () => {
  const { nav, session, view } = fakeSession();
  nav.mode.value = 'edit';
  nav.editing.value = view.value!.entries[0]!;
  // The guard saves the open draft: the vault now holds a newer copy of "b".
  nav.register(async () => {
    view.value = { ...view.value!, entries: [entry('a'), entry('b', { note: 'saved just now' })] };
  });
  await nav.navigate('edit', 'b');
  assert.equal(nav.mode.value, 'edit');
  assert.equal(nav.editing.value?.note, 'saved just now');

  nav.register(async () => {
    view.value = { ...view.value!, entries: [entry('a')] };
  });
  await nav.navigate('edit', 'b');
  assert.equal(session.errorText.value, 'This account is no longer available');
  assert.equal(nav.editing.value?.id, 'b', 'the open editor stays');
});

const saveArgs: SaveEntryArgs = {
  mode: 'add',
  secretText: 'JBSWY3DPEHPK3PXP',
  tagsText: '',
  touched: { counter: false, favorite: false },
  draft: {
    issuer: 'New',
    account: '',
    type: 'totp',
    algorithm: 'SHA1',
    digits: 6,
    period: 30,
    counter: 0,
    note: '',
    favorite: false,
  },
};

test('list views, header actions and the editor and import steps', async () => {
  const { nav, session, log, focus, failWith } = fakeSession();
  nav.query.value = 'git';
  await nav.showView('trash');
  assert.deepEqual([nav.mode.value, nav.view.value, nav.query.value], ['codes', 'trash', '']);

  // A failing guard keeps the search text and view.
  nav.mode.value = 'add';
  nav.query.value = 'git';
  nav.register(stubDraft(log, new UserError('nope')));
  await nav.showView('favorites');
  assert.deepEqual([nav.mode.value, nav.view.value, nav.query.value], ['add', 'trash', 'git']);

  // Saving keeps the query, shows view all and the notice.
  await nav.editorSave(saveArgs);
  assert.equal(log.at(-1)?.startsWith('auth_save_entry'), true);
  assert.deepEqual([nav.mode.value, nav.view.value, nav.query.value], ['codes', 'all', 'git']);
  assert.equal(session.notice.value, 'Account saved on this device');
  assert.equal(session.guard, null);

  // A failed save goes back to the editor and changes nothing here.
  nav.mode.value = 'add';
  session.notice.value = '';
  failWith(new UserError('Save failed. Check free space and export a backup.'));
  await assert.rejects(nav.editorSave(saveArgs), /Save failed/);
  assert.equal(nav.mode.value, 'add');
  assert.equal(session.notice.value, '');
  failWith(null);

  // Closing the editor drops the draft and sends focus to New entry (or the toggle in focus mode);
  // the save above sent it to the saved account's code, here to the search (the fake adds none).
  session.errorText.value = 'kept';
  nav.editorClose();
  assert.equal(nav.mode.value, 'codes');
  assert.equal(session.errorText.value, 'kept');
  nav.focusMode.value = true;
  nav.mode.value = 'edit';
  nav.escape();
  assert.deepEqual(focus, ['search', 'new-entry', 'toggle']);

  nav.mode.value = 'import';
  nav.view.value = 'trash';
  await nav.importSave(3);
  assert.equal(log.at(-1), 'auth_import {"revision":3}');
  assert.deepEqual(
    [nav.mode.value, nav.view.value, session.notice.value],
    ['codes', 'all', 'Accounts imported on this device'],
  );

  nav.mode.value = 'settings';
  nav.view.value = 'trash';
  await nav.backToEntries();
  assert.deepEqual([nav.mode.value, nav.view.value], ['codes', 'all']);
});

test('every switch of view clears both lines; focus goes on from a view that closed', async () => {
  const { nav, session, focus } = fakeSession();
  const lines = () => [session.errorText.value, session.notice.value];
  const raise = () => {
    session.errorText.value = 'an error';
    session.notice.value = 'Accounts imported on this device';
  };
  for (const step of [
    () => nav.showView('favorites'),
    () => nav.showView('favorites'),
    () => nav.allEntries(),
    () => nav.paletteSelect('>all'),
  ]) {
    raise();
    await Promise.resolve(step());
    assert.deepEqual(lines(), ['', '']);
  }
  nav.query.value = 'kept';
  nav.view.value = 'trash';
  nav.allEntries();
  assert.deepEqual([nav.view.value, nav.query.value], ['all', 'kept'], 'the trash header keeps the search');

  focus.length = 0;
  await nav.navigate('settings');
  nav.escape();
  await nav.navigate('settings');
  await nav.navigate('import');
  nav.importCancel();
  await nav.navigate('settings');
  await nav.deletedEntries();
  assert.deepEqual([nav.mode.value, nav.view.value], ['codes', 'trash']);
  assert.deepEqual(focus, ['search', 'heading', 'search', 'search']);
});

test('preferences: only changed fields are sent; a failure fills the alert line', async () => {
  const { nav, session, log, failWith } = fakeSession();
  await nav.setPrefs({ theme: 'light', sort: 'issuer' });
  assert.deepEqual(log, [], 'nothing changed, nothing sent');
  await nav.setPrefs({ theme: 'dark', sort: 'issuer' });
  assert.deepEqual(log, ['dispatch {"type":"prefs","prefs":{"theme":"dark"}}']);
  failWith(new Error(''));
  await nav.setPrefs({ sort: 'custom' });
  assert.equal(session.errorText.value, 'Could not save preferences');
  failWith(new UserError('Another window changed this vault. Lock and unlock to reload it.'));
  await nav.setPrefs({ sort: 'custom' });
  assert.equal(session.errorText.value, 'Another window changed this vault. Lock and unlock to reload it.');
});

test('palette selection: commands, accounts, gone accounts and a draft that cannot be left', async () => {
  const { nav, log, view } = fakeSession([
    entry('a'),
    entry('b', { issuer: '', account: 'bob' }),
    entry('t', { deleted: true }),
  ]);
  await nav.paletteSelect('>settings');
  assert.equal(nav.mode.value, 'settings');
  await nav.paletteSelect('>new');
  assert.equal(nav.mode.value, 'add');
  nav.query.value = 'x';
  nav.view.value = 'trash';
  await nav.paletteSelect('>all');
  assert.deepEqual([nav.mode.value, nav.view.value, nav.query.value], ['codes', 'all', '']);

  await nav.paletteSelect('a');
  assert.equal(nav.query.value, 'Issuer a');
  await nav.paletteSelect('b');
  assert.equal(nav.query.value, 'bob', 'no issuer: the account name');

  await assert.rejects(nav.paletteSelect('t'), /This account is no longer available/);
  await assert.rejects(nav.paletteSelect('zzz'), /This account is no longer available/);

  nav.mode.value = 'add';
  nav.register(stubDraft(log, new BridgeError('', false)));
  await assert.rejects(nav.paletteSelect('a'), { message: 'Save or cancel this draft first' });
  nav.register(stubDraft(log, new UserError('Enter a setup key')));
  await assert.rejects(nav.paletteSelect('>settings'), /Enter a setup key/);
  assert.equal(nav.mode.value, 'add');
  void view;
});
