// What the list's buttons do to the vault: copy, and the list actions that run one at a time.
import { signal } from '@preact/signals';
import { messageOr, type Invoke, type VaultAction, type VaultView } from '../bridge';
import { SAVE_FAILED } from '../session/messages';

export const COPIED = 'Code copied. Your clipboard may be visible to other apps.';
const COPY_FAILED = 'Could not copy';

export interface ActionHost {
  invoke: Invoke;
  dispatch: (action: VaultAction) => Promise<VaultView>;
  notify: (text: string) => void;
  now: () => number;
}

export function createListActions(host: () => ActionHost) {
  const busy = signal(false);

  /** One list action at a time; another one while it runs is ignored. */
  async function run(action: VaultAction): Promise<void> {
    if (busy.value) return;
    busy.value = true;
    const { dispatch, notify } = host();
    try {
      await dispatch(action);
    } catch (error) {
      notify(messageOr(error, SAVE_FAILED));
    } finally {
      busy.value = false;
    }
  }

  /**
   * The core computes the code at this moment and writes the clipboard: never the code drawn a
   * tick ago. Copying is not a list action: it leaves `busy` alone.
   */
  async function copy(id: string, next: boolean): Promise<void> {
    const { invoke, dispatch, notify, now } = host();
    try {
      await invoke('auth_copy', { id, next });
      notify(COPIED);
      await dispatch({ type: 'use', id, at: now() });
    } catch (error) {
      notify(messageOr(error, COPY_FAILED));
    }
  }

  return { busy, run, copy };
}
