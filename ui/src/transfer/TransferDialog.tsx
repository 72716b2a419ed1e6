import type { Commands } from '../bridge';
import { ModalDialog } from '../controls/ModalDialog';
import './TransferDialog.css';

export type Transfer = Commands['auth_transfer_qr']['reply'];

/** The account as it was when "Transfer" was chosen; the image lives only as long as the dialog. */
export function TransferDialog({ transfer, close }: { transfer: Transfer; close: () => void }) {
  return (
    <ModalDialog label="Transfer account" close={close} class="qiro-transfer">
      <h2>Transfer {transfer.issuer}</h2>
      <p class="danger">This QR contains the setup secret. Anyone who scans it can generate your codes.</p>
      <img src={transfer.png} alt="Account setup QR code" width={280} height={280} />
      <p class="qiro-transfer-account">{transfer.account}</p>
      <div class="actions">
        <span class="spacer" />
        <button type="button" onClick={close}>
          Done
        </button>
      </div>
    </ModalDialog>
  );
}
