import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { messageOr, type Commands, type Invoke } from '../bridge';
import { ModalDialog } from '../controls/ModalDialog';
import { QR_FAILED } from '../generated/coreFacts';
import { NOTHING_TO_TRANSFER, PHONE_WARNING, codeCounter, excludedLine, stepCode } from './phoneCodes';
import './TransferDialog.css';

type Batch = Commands['auth_transfer_batch']['reply'];

/** The codes as they were when the dialog opened; the images live only as long as the dialog. */
function PhoneTransferDialog({ batch, close }: { batch: Batch; close: () => void }) {
  const [index, setIndex] = useState(0);
  const previous = useRef<HTMLButtonElement>(null);
  const next = useRef<HTMLButtonElement>(null);
  const count = batch.codes.length;

  // A button that becomes disabled drops focus to the page: once drawn, hand it to the other one.
  const handOver = useRef<HTMLButtonElement | null>(null);
  useLayoutEffect(() => {
    handOver.current?.focus();
    handOver.current = null;
  }, [index]);
  const step = (delta: number) => {
    const to = stepCode(index, count, delta);
    if (to === 0) handOver.current = next.current;
    if (to === count - 1) handOver.current = previous.current;
    setIndex(to);
  };

  return (
    <ModalDialog label="Transfer to a phone" close={close} class="qiro-transfer">
      <h2>Transfer to a phone</h2>
      <p class="danger">{PHONE_WARNING}</p>
      {count > 0 ? (
        <>
          <img
            src={batch.codes[index]}
            alt={`Google Authenticator transfer QR code, ${codeCounter(index, count)}`}
            width={280}
            height={280}
          />
          <p class="qiro-transfer-account" aria-live="polite">
            {codeCounter(index, count)}
          </p>
        </>
      ) : (
        <p>{NOTHING_TO_TRANSFER}</p>
      )}
      {batch.excluded.length > 0 && (
        <div class="qiro-transfer-excluded">
          <p>{excludedLine(batch.excluded.length)}</p>
          <ul>
            {batch.excluded.map((name, i) => (
              <li key={i}>{name}</li>
            ))}
          </ul>
        </div>
      )}
      <div class="actions">
        {count > 1 && (
          <>
            <button type="button" ref={previous} disabled={index === 0} onClick={() => step(-1)}>
              Previous
            </button>
            <button type="button" ref={next} disabled={index === count - 1} onClick={() => step(1)}>
              Next
            </button>
          </>
        )}
        <span class="spacer" />
        <button type="button" onClick={close}>
          Done
        </button>
      </div>
    </ModalDialog>
  );
}

/** "Transfer to a phone": the core draws the codes; only the images reach the page. */
export function PhoneTransfer({ invoke, fail }: { invoke: Invoke; fail: (message: string) => void }) {
  const [batch, setBatch] = useState<Batch | null>(null);
  const loading = useRef(false);

  const open = async () => {
    if (loading.current) return;
    loading.current = true;
    fail('');
    try {
      setBatch(await invoke('auth_transfer_batch', {}));
    } catch (error) {
      fail(messageOr(error, QR_FAILED));
    } finally {
      loading.current = false;
    }
  };

  return (
    <>
      <div class="actions">
        {/* Not disabled while the codes are drawn: the dialog gives focus back to it. */}
        <button type="button" class="qiro-button" onClick={() => void open()}>
          Transfer to a phone
        </button>
      </div>
      {batch && <PhoneTransferDialog batch={batch} close={() => setBatch(null)} />}
    </>
  );
}
