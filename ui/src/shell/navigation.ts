// The main screen's navigation state and the steps that change it: modes, list views, the
// search text, the editor's draft guard, focus mode and the palette. Nothing here is stored;
// a lock restarts the page and with it all of this.
import { signal } from '@preact/signals';
import {
  UserError,
  messageOr,
  type Commands,
  type EntryView,
  type Prefs,
  type SaveEntryArgs,
  type VaultAction,
  type VaultView,
} from '../bridge';
import { ACCOUNTS_IMPORTED } from '../generated/coreFacts';
import type { ChangeCommand, DraftGuard } from '../session/session';

export type Mode = 'codes' | 'add' | 'edit' | 'settings' | 'import';
export type ListView = 'all' | 'favorites' | 'trash';

export const SAVE_OR_CANCEL = 'Save or cancel this draft first';
export const NO_LONGER_AVAILABLE = 'This account is no longer available';
export const PREFS_FAILED = 'Could not save preferences';
export const ACCOUNT_SAVED = 'Account saved on this device';

/** What navigation needs from the vault session. */
export interface NavigationSession {
  view: { readonly value: VaultView | null };
  errorText: { value: string };
  notice: { value: string };
  dispatch(action: VaultAction): Promise<VaultView>;
  change<K extends ChangeCommand>(cmd: K, args: Commands[K]['args']): Promise<VaultView>;
  setDraftGuard(guard: DraftGuard | null): void;
}

/**
 * Where keyboard focus goes once the screen has updated: the rail's controls, the list's search
 * field, the page heading, or an account's code (the search field when it is not shown).
 */
export type FocusTarget = 'toggle' | 'new-entry' | 'search' | 'heading' | { code: string };

export function createNavigation(session: NavigationSession, focusLater: (target: FocusTarget) => void = () => {}) {
  const mode = signal<Mode>('codes');
  const view = signal<ListView>('all');
  const query = signal('');
  const editing = signal<EntryView | null>(null);
  const focusMode = signal(false);
  const paletteOpen = signal(false);
  let draftGuard: DraftGuard | null = null;
  // One navigation at a time: a second waits for the first (and its draft guard) to finish.
  let queue: Promise<unknown> = Promise.resolve();

  const entries = () => session.view.value?.entries ?? [];

  function register(guard: DraftGuard | null): void {
    draftGuard = guard;
    session.setDraftGuard(guard);
  }

  function clearLines(): void {
    session.errorText.value = '';
    session.notice.value = '';
  }

  /** A switch of the list's view is a navigation of its own: it clears both lines. */
  function switchView(next: ListView): void {
    view.value = next;
    clearLines();
  }

  async function step(target: Mode, entryId?: string): Promise<void> {
    if (target === mode.value && target !== 'edit') return;
    const from = mode.value;
    const guard = draftGuard;
    if (guard) {
      try {
        await guard();
      } catch (error) {
        session.errorText.value = messageOr(error, SAVE_OR_CANCEL);
        return;
      }
    }
    if (target === 'edit') {
      // Looked up now, not at the click: the guard may just have saved this very entry.
      const entry = entries().find((e) => e.id === entryId);
      if (!entry) {
        session.errorText.value = NO_LONGER_AVAILABLE;
        return;
      }
      editing.value = entry;
    }
    if (target !== 'add' && target !== 'edit') {
      editing.value = null;
      register(null);
    }
    mode.value = target;
    clearLines();
    // The control that led here is gone with the view it was in.
    if (target === 'import') focusLater('heading');
    else if (target === 'codes' && (from === 'settings' || from === 'import')) focusLater('search');
  }

  /** Navigates to a mode (for `edit`, the entry with `entryId`), after the draft guard. */
  function navigate(target: Mode, entryId?: string): Promise<void> {
    const run = queue.then(() => step(target, entryId));
    queue = run.catch(() => undefined);
    return run;
  }

  async function showView(next: ListView): Promise<void> {
    await navigate('codes');
    if (mode.value === 'codes') {
      query.value = '';
      switchView(next);
    }
  }

  /** The trash view's header action: all entries, the search text kept. */
  function allEntries(): void {
    switchView('all');
    focusLater('search');
  }

  /** The settings' "Deleted entries": the trash view with the search cleared. */
  async function deletedEntries(): Promise<void> {
    query.value = '';
    view.value = 'trash';
    await navigate('codes');
  }

  async function backToEntries(): Promise<void> {
    view.value = 'all';
    await navigate('codes');
  }

  /** The editor's save: a failure goes back to the editor and changes nothing here. */
  async function editorSave(args: SaveEntryArgs): Promise<void> {
    const before = new Set(entries().map((e) => e.id));
    const saved = await session.change('auth_save_entry', args);
    const id = args.mode === 'edit' ? args.draft.id : saved.entries.find((e) => !before.has(e.id))?.id;
    focusLater(id ? { code: id } : 'search');
    mode.value = 'codes';
    view.value = 'all';
    editing.value = null;
    register(null);
    session.notice.value = ACCOUNT_SAVED;
  }

  function editorClose(): void {
    mode.value = 'codes';
    editing.value = null;
    register(null);
    focusLater(focusMode.value ? 'toggle' : 'new-entry');
  }

  /** Adds the accounts of the import preview with this revision. */
  async function importSave(revision: number): Promise<void> {
    await session.change('auth_import', { revision });
    mode.value = 'codes';
    view.value = 'all';
    session.notice.value = ACCOUNTS_IMPORTED;
    focusLater('search');
  }

  function importCancel(): void {
    mode.value = 'codes';
    focusLater('search');
  }

  /** Escape from the window: leaves the editor (dropping its draft) or a secondary view. */
  function escape(): void {
    if (mode.value === 'add' || mode.value === 'edit') editorClose();
    else if (mode.value !== 'codes') {
      mode.value = 'codes';
      focusLater('search');
    }
  }

  /** Dispatches only the preferences that differ from the stored ones. */
  async function setPrefs(changes: Partial<Prefs>): Promise<void> {
    const current = session.view.value?.prefs;
    const changed: Partial<Prefs> = {};
    for (const key of Object.keys(changes) as (keyof Prefs)[]) {
      if (changes[key] !== undefined && (!current || changes[key] !== current[key])) {
        (changed as Record<string, unknown>)[key] = changes[key];
      }
    }
    if (Object.keys(changed).length === 0) return;
    try {
      await session.dispatch({ type: 'prefs', prefs: changed });
    } catch (error) {
      session.errorText.value = messageOr(error, PREFS_FAILED);
    }
  }

  function toggleFocusMode(): void {
    focusMode.value = !focusMode.value;
    focusLater('toggle');
  }

  /** A palette result was chosen; fails with the text the palette shows. */
  async function paletteSelect(id: string): Promise<void> {
    if (id === '>new') {
      await navigate('add');
    } else if (id === '>settings') {
      await navigate('settings');
    } else if (id === '>all') {
      await navigate('codes');
      query.value = '';
      // A kept draft keeps its guard's message in the alert line.
      if (mode.value === 'codes') switchView('all');
      else view.value = 'all';
    } else {
      const entry = entries().find((e) => e.id === id && !e.deleted);
      if (!entry) throw new UserError(NO_LONGER_AVAILABLE);
      await navigate('codes');
      if (mode.value !== 'codes') throw new UserError(session.errorText.value || SAVE_OR_CANCEL);
      query.value = entry.issuer !== '' ? entry.issuer : entry.account;
      switchView('all');
    }
    if (session.errorText.value !== '') throw new UserError(session.errorText.value);
  }

  return {
    mode,
    view,
    query,
    editing,
    focusMode,
    paletteOpen,
    register,
    navigate,
    showView,
    allEntries,
    deletedEntries,
    backToEntries,
    editorSave,
    editorClose,
    importSave,
    importCancel,
    escape,
    setPrefs,
    toggleFocusMode,
    paletteSelect,
  };
}

export type Navigation = ReturnType<typeof createNavigation>;
