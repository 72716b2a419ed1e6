import type { JSX } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { base64Bytes, invoke, messageOr } from '../bridge';
import { CameraScanner } from '../scanner/CameraScanner';
import { useHostReads } from '../scanner/hostReads';
import type { ImportPanelProps } from '../shell/slotProps';
import { IMAGE_LIMIT, IMPORT_LIMIT, withScannedText } from './lines';
import { importableRevision, importLabel, PreviewQueue, READ_FAILED, type PreviewState } from './preview';
import { PreviewList } from './PreviewList';
import './ImportPanel.css';

const IMPORT_FAILED = 'Could not import';
const IMPORT_TOO_LARGE = 'Import exceeds 5 MB';
const IMAGE_TOO_LARGE = 'Image exceeds 15 MB';
const IMAGE_UNREADABLE = 'Cannot read image';

/** Paste area, files and QR codes in; a preview of the new accounts; one import. */
export function ImportPanel({ cameraAllowed, save, cancel }: ImportPanelProps) {
  const [text, setText] = useState('');
  const [preview, setPreview] = useState<PreviewState>({ kind: 'empty' });
  const [fileError, setFileError] = useState('');
  const [saving, setSaving] = useState(false);
  const [scannerOpen, setScannerOpen] = useState(false);
  const alive = useRef(true);

  const queue = useMemo(() => new PreviewQueue((t) => invoke('auth_import_preview', { text: t }), setPreview), []);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      queue.dispose();
    };
  }, [queue]);

  useEffect(() => {
    if (!cameraAllowed) setScannerOpen(false);
  }, [cameraAllowed]);

  const change = (next: string) => {
    setText(next);
    queue.set(next);
  };
  const addRead = (read: string) => {
    setText((before) => {
      const next = withScannedText(before, read);
      if (next !== before) queue.set(next);
      return next;
    });
  };

  const host = useHostReads({
    allowed: cameraAllowed,
    onstart: () => setFileError(''),
    onread: (texts) => texts.forEach(addRead),
    onerror: setFileError,
  });

  const revision = importableRevision(preview);

  const onImport = async () => {
    if (revision === null || saving) return;
    setSaving(true);
    setFileError('');
    try {
      await save(revision);
      if (alive.current) change('');
    } catch (error) {
      if (alive.current) setFileError(messageOr(error, IMPORT_FAILED));
    } finally {
      if (alive.current) setSaving(false);
    }
  };

  const onImage = async (e: JSX.TargetedEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    setFileError('');
    if (file.size > IMAGE_LIMIT) {
      setFileError(IMAGE_TOO_LARGE);
      return;
    }
    try {
      const data = base64Bytes(new Uint8Array(await file.arrayBuffer()));
      const read = await invoke('auth_qr_image', { data });
      if (alive.current) addRead(read);
    } catch (error) {
      if (alive.current) setFileError(messageOr(error, IMAGE_UNREADABLE));
    }
  };

  const onFile = async (e: JSX.TargetedEvent<HTMLInputElement>) => {
    const input = e.currentTarget;
    const file = input.files?.[0];
    input.value = '';
    if (!file) return;
    setFileError('');
    if (file.size > IMPORT_LIMIT) {
      setFileError(IMPORT_TOO_LARGE);
      return;
    }
    try {
      const content = await file.text();
      if (alive.current) change(content);
    } catch {
      if (alive.current) setFileError(READ_FAILED);
    }
  };

  return (
    <section class="qiro-import" aria-label="Import accounts">
      <header class="qiro-import-head">
        <h2>Import accounts</h2>
        <button type="button" class="quiet qiro-import-close" aria-label="Close import" disabled={saving} onClick={cancel}>
          ✕
        </button>
      </header>
      <p class="muted">Scan a setup QR, choose an export, or paste setup links. Nothing leaves this device.</p>
      <details class="qiro-import-help">
        <summary>Which export should I choose?</summary>
        <ul>
          <li>
            <strong>Setup QR / otpauth links:</strong> use the authenticator setup code, not a sign-in QR or recovery code.
          </li>
          <li>
            <strong>Google Authenticator:</strong> scan or paste every part of the same transfer batch. An incomplete batch is rejected.
          </li>
          <li>
            <strong>Bitwarden:</strong> unencrypted JSON or CSV with authenticator TOTP fields. Ordinary logins without a TOTP field are
            skipped; passwords and passkeys are not imported.
          </li>
          <li>
            <strong>Aegis, 2FAS, Raivo and LastPass:</strong> choose the supported unencrypted JSON/export containing setup secrets.
            Encrypted provider exports must first be decrypted in that provider’s app.
          </li>
          <li>
            <strong>Ente:</strong> use its plaintext setup links or supported plaintext URI records.
          </li>
        </ul>
        <p class="muted small">
          Maximum text/file size: 5 MB. Duplicate setup keys, including those in Trash, are skipped. Imports do not move service recovery
          codes. Keep the old authenticator until you have tested access to each service; remove plaintext exports deliberately afterwards.
        </p>
      </details>
      <div class="qiro-import-sources actions wrap">
        <button
          type="button"
          class="qiro-button"
          disabled={scannerOpen}
          onClick={() => {
            setFileError('');
            setScannerOpen(true);
          }}
        >
          Scan QR
        </button>
        <button type="button" class="qiro-button" disabled={host.scanning} onClick={() => void host.scanScreen()}>
          Scan QR from screen
        </button>
        <label class="file-button">
          QR image
          <input type="file" accept="image/*" onChange={onImage} />
        </label>
        <label class="file-button">
          Import file
          <input type="file" accept=".json,.txt,.2fas,.csv" onChange={onFile} />
        </label>
      </div>
      {scannerOpen && cameraAllowed && (
        <CameraScanner
          onread={(read) => {
            setScannerOpen(false);
            addRead(read);
          }}
          onclose={() => setScannerOpen(false)}
        />
      )}
      <label class="qiro-import-text">
        <span class="qiro-caption-text">Setup links or export</span>
        <textarea
          rows={7}
          spellcheck={false}
          autocomplete="off"
          autocapitalize="off"
          value={text}
          onInput={(e) => change(e.currentTarget.value)}
          onPaste={host.onPaste}
        />
      </label>
      <p class="muted small">
        Bitwarden JSON/CSV, Ente plaintext links, Google transfer links (all parts), Aegis JSON, 2FAS, Raivo and LastPass JSON. Provider
        exports must be unencrypted. Delete plaintext exports after transfer.
      </p>
      {preview.kind === 'failed' && (
        <p class="qiro-line error" role="alert">
          {preview.message}
        </p>
      )}
      {preview.kind === 'ready' && preview.preview.parsed > 0 && <PreviewList preview={preview.preview} />}
      {fileError !== '' && (
        <p class="qiro-line error" role="alert">
          {fileError}
        </p>
      )}
      <div class="qiro-import-actions actions">
        <button type="button" disabled={saving} onClick={cancel}>
          Cancel
        </button>
        <button type="button" class="primary" disabled={revision === null || saving} onClick={() => void onImport()}>
          {importLabel(preview, saving)}
        </button>
      </div>
    </section>
  );
}
