// The page side of the vault session: lock screen state, unlock/create, lock, auto-lock, the
// hidden-window rule and the close handshake. Keys, salts and documents stay in the core; the
// page holds only what it shows.
import { computed, signal } from '@preact/signals';
import {
  UserError,
  messageOr,
  type Commands,
  type Invoke,
  type Theme,
  type VaultAction,
  type VaultChange,
  type VaultView,
} from '../bridge';
import { autoLockDue } from './autolock';
import { canSubmit } from './fields';
import { CREATE_FAILED, STORE_FAILED, UNLOCK_FAILED, VAULT_LOCKED } from '../generated/coreFacts';
import { SAVE_BEFORE_CLOSE_FAILED, SAVE_BEFORE_LOCK_FAILED } from './messages';
import { shortcutActions, type KeyPress } from './shortcuts';
import { applyChange } from './viewChange';

/** What the session needs from its surroundings; tests give fakes. */
export interface SessionEnv {
  invoke: Invoke;
  now(): number;
  isHidden(): boolean;
  /** Starts the page afresh, so nothing of this session stays in memory. */
  restart(): void;
  sleep(ms: number): Promise<void>;
  applyTheme(theme: Theme): void;
}

/** The commands whose reply is a stored change of the vault (`VaultChange`). */
export type ChangeCommand = 'auth_dispatch' | 'auth_save_entry' | 'auth_import';

/** Registered by an open editor: drops an unchanged draft, saves a changed one, or fails. */
export type DraftGuard = () => Promise<void>;

/** What the main screen offers the window's shortcuts while it is shown. */
export interface ShellKeys {
  mode(): string;
  toggleFocusMode(): void;
  escape(): void;
  openPalette(): void;
  newEntry(): void;
}

const BUSY_POLL_MS = 25;

export function createSession(env: SessionEnv) {
  const ready = signal(false);
  const storeFailed = signal(false);
  /** Where the vault file is, shown when it cannot be read; empty until known. */
  const storePath = signal('');
  const hasVault = signal(false);
  const unlocked = signal(false);
  const busy = signal(false);
  const locking = signal(false);
  const lockError = signal('');
  const errorText = signal('');
  const notice = signal('');
  const passphrase = signal('');
  const confirmation = signal('');
  const view = signal<VaultView | null>(null);
  const cameraAllowed = computed(() => !locking.value);

  let lastActivity = env.now();
  let attempt = 0;
  let draftGuard: DraftGuard | null = null;
  let shellKeys: ShellKeys | null = null;
  const lockStartListeners = new Set<() => void>();

  function clearFields(): void {
    passphrase.value = '';
    confirmation.value = '';
  }

  async function waitWhileBusy(): Promise<void> {
    while (busy.value) await env.sleep(BUSY_POLL_MS);
  }

  async function start(): Promise<void> {
    try {
      const reply = await env.invoke('auth_start', {});
      hasVault.value = reply.hasVault;
      ready.value = true;
    } catch {
      storeFailed.value = true;
      errorText.value = STORE_FAILED;
      const where = await env.invoke('auth_store_path', {}).catch(() => null);
      storePath.value = where?.path ?? '';
    }
  }

  function formDisabled(): boolean {
    return !ready.value || busy.value;
  }

  async function submit(): Promise<void> {
    if (formDisabled() || unlocked.value) return;
    const creating = !hasVault.value;
    const form = { hasVault: !creating, passphrase: passphrase.value, confirmation: confirmation.value };
    if (!canSubmit(form)) return;

    busy.value = true;
    errorText.value = '';
    const mine = ++attempt;
    const stale = () => mine !== attempt || env.isHidden();
    try {
      const args = creating
        ? { passphrase: form.passphrase, confirmation: form.confirmation }
        : { passphrase: form.passphrase };
      const result = await env.invoke('auth_submit', args);
      if (result === null) return;
      if (stale()) {
        // The core finished before it heard of the cancel: make it forget this vault too.
        await env.invoke('auth_lock', {}).catch(() => undefined);
        return;
      }
      view.value = result;
      hasVault.value = true;
      unlocked.value = true;
      locking.value = false;
      env.applyTheme(result.prefs.theme);
      lastActivity = env.now();
    } catch (error) {
      if (!stale()) errorText.value = creating ? messageOr(error, CREATE_FAILED) : UNLOCK_FAILED;
    } finally {
      clearFields();
      busy.value = false;
    }
  }

  /** Shows a vault the core has just stored, its theme included. */
  function showStored(next: VaultView): void {
    view.value = next;
    env.applyTheme(next.prefs.theme);
  }

  /** Runs a command that changes the vault and applies the stored change to the view. */
  async function change<K extends ChangeCommand>(cmd: K, args: Commands[K]['args']): Promise<VaultView> {
    if (!unlocked.value) throw new UserError(VAULT_LOCKED);
    const stored: VaultChange = await env.invoke(cmd, args);
    const current = view.value;
    const next = current ? applyChange(current, stored) : null;
    if (next) {
      if (next !== current) showStored(next);
      return next;
    }
    // A change between the two was missed: the whole view, unless a newer one came meanwhile.
    const whole = await env.invoke('auth_view', {});
    const shown = view.value;
    if (!shown || whole.revision > shown.revision) showStored(whole);
    return view.value ?? whole;
  }

  /** Applies one vault operation through the core; the returned view is already stored. */
  function dispatch(action: VaultAction): Promise<VaultView> {
    return change('auth_dispatch', { action });
  }

  async function runDraftGuard(fallback: string): Promise<boolean> {
    const guard = draftGuard;
    if (!guard) return true;
    try {
      await guard();
      return true;
    } catch (error) {
      lockError.value = messageOr(error, fallback);
      return false;
    }
  }

  async function lock(): Promise<void> {
    for (const listener of lockStartListeners) listener();
    if (!unlocked.value || locking.value) return;
    locking.value = true;
    lockError.value = '';
    attempt++;
    await waitWhileBusy();
    if (!(await runDraftGuard(SAVE_BEFORE_LOCK_FAILED))) return;
    clearFields();
    draftGuard = null;
    // The core waits for queued saves before it forgets the key.
    await env.invoke('auth_lock', {}).catch(() => undefined);
    env.restart();
  }

  async function closeRequest(): Promise<void> {
    if (unlocked.value) {
      for (const listener of lockStartListeners) listener();
      locking.value = true;
      lockError.value = '';
      await waitWhileBusy();
      if (!(await runDraftGuard(SAVE_BEFORE_CLOSE_FAILED))) return;
      await env.invoke('auth_idle', {}).catch(() => undefined);
    }
    try {
      await env.invoke('norvo_window', { action: 'close' });
    } catch {
      // The window could not be closed: give the user the vault back rather than a frozen cover.
      if (unlocked.value) locking.value = false;
    }
  }

  function returnToDraft(): void {
    locking.value = false;
    lockError.value = '';
    lastActivity = env.now();
  }

  function activity(): void {
    lastActivity = env.now();
  }

  function windowHidden(): void {
    clearFields();
    if (unlocked.value) {
      void lock();
    } else {
      attempt++;
      void env.invoke('auth_cancel', {}).catch(() => undefined);
    }
  }

  /** The once-a-second auto-lock check. */
  function tick(): void {
    const current = view.value;
    if (!unlocked.value || locking.value || !current) return;
    if (autoLockDue(env.now(), lastActivity, current.prefs.autoLock)) void lock();
  }

  /** A key press that reached the window; true when its default action is to be suppressed. */
  function keyPressed(e: KeyPress, dialogOpen = false): boolean {
    const shell = unlocked.value ? shellKeys : null;
    const { actions, suppress } = shortcutActions(e, {
      unlocked: unlocked.value,
      locking: locking.value,
      dialogOpen,
      mode: shell ? shell.mode() : null,
    });
    for (const action of actions) {
      if (action === 'lock') void lock();
      else if (action === 'focus-mode') shell?.toggleFocusMode();
      else if (action === 'escape') shell?.escape();
      else if (action === 'palette') shell?.openPalette();
      else shell?.newEntry();
    }
    return suppress;
  }

  /** The main screen hands over its shortcut targets while shown (null when it goes). */
  function bindShell(keys: ShellKeys | null): void {
    shellKeys = keys;
  }

  function setDraftGuard(guard: DraftGuard | null): void {
    draftGuard = guard;
  }

  /** Called whenever a lock starts (the palette closes itself this way). */
  function onLockStart(listener: () => void): () => void {
    lockStartListeners.add(listener);
    return () => lockStartListeners.delete(listener);
  }

  return {
    ready,
    storeFailed,
    storePath,
    hasVault,
    unlocked,
    busy,
    locking,
    lockError,
    errorText,
    notice,
    passphrase,
    confirmation,
    view,
    cameraAllowed,
    start,
    submit,
    dispatch,
    change,
    showStored,
    lock,
    closeRequest,
    returnToDraft,
    activity,
    windowHidden,
    tick,
    keyPressed,
    bindShell,
    setDraftGuard,
    onLockStart,
  };
}

export type Session = ReturnType<typeof createSession>;
