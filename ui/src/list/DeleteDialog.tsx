import type { ReadonlySignal } from '@preact/signals';
import type { EntryView } from '../bridge';
import { ModalDialog } from '../controls/ModalDialog';

export function DeleteDialog({
  entry,
  busy,
  close,
  confirm,
}: {
  entry: EntryView;
  busy: ReadonlySignal<boolean>;
  close: () => void;
  confirm: () => void;
}) {
  return (
    <ModalDialog label="Permanently delete account" close={close}>
      <h2>Delete {entry.issuer} forever?</h2>
      <p>
        Keep your service’s recovery codes or another authenticator. You may otherwise lose access. Existing backups may
        still contain this account.
      </p>
      <div class="actions">
        <button type="button" onClick={close}>
          Cancel
        </button>
        <button type="button" class="danger" disabled={busy.value} onClick={confirm}>
          Delete forever
        </button>
      </div>
    </ModalDialog>
  );
}
