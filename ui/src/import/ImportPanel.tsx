import type { JSX } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { base64Bytes, invoke, messageOr } from '../bridge';
import { CameraScanner } from '../scanner/CameraScanner';
import { useHostReads } from '../scanner/hostReads';
import type { ImportPanelProps } from '../shell/slotProps';
import {
  IMAGE_MAX_BYTES,
  IMAGE_TOO_LARGE,
  IMAGE_UNREADABLE,
  IMPORT_FAILED,
  IMPORT_MAX_BYTES,
  IMPORT_READ_FAILED,
  IMPORT_TOO_LARGE,
} from '../generated/coreFacts';
import { decodeImportFile, isBinaryBackup, SHOWN_TEXT, withPasted, withScannedText } from './lines';
import { DecryptAttempt, decryptLabel, encryptedExport, type DecryptState } from './decrypt';
import { importableRevision, importLabel, PreviewQueue, type PreviewState } from './preview';
import { PreviewList } from './PreviewList';
import './ImportPanel.css';

const BINARY_BACKUP = 'This is an encrypted Stratum backup: open it with Stratum encrypted backup.';

/** Paste area, files and QR codes in; a preview of the new accounts; one import. */
export function ImportPanel({ cameraAllowed, save, cancel }: ImportPanelProps) {
  const [text, setText] = useState('');
  const [preview, setPreview] = useState<PreviewState>({ kind: 'empty' });
  const [fileError, setFileError] = useState('');
  const [saving, setSaving] = useState(false);
  const [scannerOpen, setScannerOpen] = useState(false);
  const [password, setPassword] = useState('');
  const [chosenName, setChosenName] = useState('');
  const [decrypting, setDecrypting] = useState<DecryptState>({ busy: false, error: '' });
  const alive = useRef(true);
  const shownText = useRef('');

  const queue = useMemo(() => new PreviewQueue((t) => invoke('auth_import_preview', { text: t }), setPreview), []);
  const attempt = useMemo(
    () =>
      new DecryptAttempt(
        (revision, secret) => invoke('auth_import_decrypt', { revision, password: secret }),
        setDecrypting,
        (reply) => queue.opened(shownText.current, reply),
      ),
    [queue],
  );
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      attempt.dispose();
      queue.dispose();
    };
  }, [queue, attempt]);

  useEffect(() => {
    if (!cameraAllowed) setScannerOpen(false);
  }, [cameraAllowed]);

  // `read` is what the core reads: the text, or the token of a file the host read.
  const change = (next: string, read = next) => {
    setText(next);
    if (read === next) setChosenName('');
    shownText.current = read;
    setPassword('');
    attempt.reset();
    queue.set(read);
  };
  const addRead = (read: string) => {
    setText((before) => {
      const next = withScannedText(before, read);
      if (next !== before) {
        shownText.current = next;
        attempt.reset();
        queue.set(next);
      }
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
  const encrypted = encryptedExport(preview);

  const onDecrypt = (e: JSX.TargetedEvent<HTMLFormElement>) => {
    e.preventDefault();
    if (!encrypted) return;
    attempt.run(encrypted.revision, password);
    // The page keeps no copy of the password once it is on its way.
    setPassword('');
  };

  const cut = text.length > SHOWN_TEXT;

  // A long paste goes to the text, not into the area: the area would lay it all out first.
  const onPaste = (e: JSX.TargetedClipboardEvent<HTMLTextAreaElement>) => {
    const pasted = e.clipboardData?.getData('text/plain') ?? '';
    const area = e.currentTarget;
    if (area.value.length + pasted.length <= SHOWN_TEXT) return;
    e.preventDefault();
    change(withPasted(area.value, area.selectionStart, area.selectionEnd, pasted));
  };
  // An image goes to the host to be read; text pastes as text.
  const onAreaPaste = (e: JSX.TargetedClipboardEvent<HTMLTextAreaElement>) => {
    host.onPaste(e);
    if (!e.defaultPrevented) onPaste(e);
  };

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
    if (file.size > IMAGE_MAX_BYTES) {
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
    if (file.size > IMPORT_MAX_BYTES) {
      setFileError(IMPORT_TOO_LARGE);
      return;
    }
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      if (isBinaryBackup(bytes)) {
        if (alive.current) setFileError(BINARY_BACKUP);
        return;
      }
      const content = decodeImportFile(bytes);
      if (alive.current) change(content);
    } catch {
      if (alive.current) setFileError(IMPORT_READ_FAILED);
    }
  };

  // The host shows the file chooser and reads the file; the page gets only its name.
  const onHostFile = async () => {
    setFileError('');
    try {
      const chosen = await invoke('auth_import_file', {});
      if (!alive.current || chosen === null) return;
      setChosenName(chosen.name);
      change('', chosen.token);
    } catch (error) {
      if (alive.current) setFileError(messageOr(error, IMPORT_READ_FAILED));
    }
  };

  return (
    <section class="qiro-import" aria-label="Import accounts">
      <header class="qiro-import-head">
        <h2>Import accounts</h2>
        <button
          type="button"
          class="quiet qiro-import-close"
          aria-label="Close import"
          disabled={saving}
          onClick={cancel}
        >
          ✕
        </button>
      </header>
      <p class="muted">Scan a setup QR, choose an export, or paste setup links. Nothing leaves this device.</p>
      <details class="qiro-import-help">
        <summary>Which export should I choose?</summary>
        <ul>
          <li>
            <strong>Setup QR / otpauth links:</strong> use the authenticator setup code, not a sign-in QR or recovery
            code.
          </li>
          <li>
            <strong>Google Authenticator:</strong> scan or paste every part of the same transfer batch. An incomplete
            batch is rejected.
          </li>
          <li>
            <strong>Bitwarden:</strong> unencrypted JSON or CSV with authenticator TOTP fields. Ordinary logins without
            a TOTP field are skipped; passwords and passkeys are not imported.
          </li>
          <li>
            <strong>Aegis:</strong> choose its JSON export, plain or encrypted; an encrypted one opens here with the
            password it was exported with.
          </li>
          <li>
            <strong>Bitwarden encrypted and Ente Auth encrypted:</strong> password-protected exports open here with
            their password.
          </li>
          <li>
            <strong>Stratum and FreeOTP+:</strong> choose the plain backup (.authpro or the JSON token list). An
            encrypted Stratum backup opens with Stratum encrypted backup and the password it was made with.
          </li>
          <li>
            <strong>2FAS, Raivo and LastPass:</strong> choose the supported unencrypted JSON/export containing setup
            secrets. Other encrypted provider exports must first be decrypted in that provider’s app.
          </li>
          <li>
            <strong>Ente:</strong> use its plaintext setup links or supported plaintext URI records.
          </li>
        </ul>
        <p class="muted small">
          Maximum text/file size: 5 MB. Duplicate setup keys, including those in Trash, are skipped. Imports do not move
          service recovery codes. Keep the old authenticator until you have tested access to each service; remove
          plaintext exports deliberately afterwards.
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
          <input type="file" aria-label="QR image" accept="image/*" onChange={(e) => void onImage(e)} />
        </label>
        <label class="file-button">
          Import file
          <input
            type="file"
            aria-label="Import file"
            accept=".json,.txt,.2fas,.csv,.authpro"
            onChange={(e) => void onFile(e)}
          />
        </label>
        <button type="button" class="qiro-button" disabled={saving} onClick={() => void onHostFile()}>
          Stratum encrypted backup
        </button>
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
      {/* Named by itself: WebKit would read the pasted text (secrets) into a wrapping label's name. */}
      <label class="qiro-import-text">
        <span class="qiro-caption-text">Setup links or export</span>
        <textarea
          aria-label="Setup links or export"
          rows={7}
          spellcheck={false}
          autocomplete="off"
          autocapitalize="off"
          value={cut ? text.slice(0, SHOWN_TEXT) : text}
          readOnly={cut}
          aria-describedby={cut ? 'qiro-import-cut' : undefined}
          onInput={(e) => change(e.currentTarget.value)}
          onPaste={onAreaPaste}
        />
      </label>
      {chosenName !== '' && <p class="qiro-import-chosen muted small">Opened {chosenName}</p>}
      {cut && (
        <p id="qiro-import-cut" class="qiro-import-cut muted small">
          <span>
            Showing the first {SHOWN_TEXT} of {text.length} characters; all of them are read.
          </span>
          <button type="button" class="quiet" disabled={saving} onClick={() => change('')}>
            Clear text
          </button>
        </p>
      )}
      {encrypted && (
        <form class="qiro-import-decrypt" onSubmit={onDecrypt}>
          <p class="qiro-line">{encrypted.prompt}</p>
          <label class="qiro-import-password">
            <span class="qiro-caption-text">Export password</span>
            <input
              aria-label="Export password"
              type="password"
              name="export-password"
              autocomplete="off"
              disabled={decrypting.busy}
              value={password}
              onInput={(e) => setPassword(e.currentTarget.value)}
            />
          </label>
          <div class="actions">
            <button type="submit" class="qiro-button" disabled={decrypting.busy || password === ''}>
              {decryptLabel(decrypting.busy)}
            </button>
          </div>
          {decrypting.error !== '' && (
            <p class="qiro-line error" role="alert">
              {decrypting.error}
            </p>
          )}
        </form>
      )}
      <p class="muted small">
        Bitwarden JSON/CSV, Ente plaintext links, Google transfer links (all parts), Aegis JSON (plain or encrypted),
        Bitwarden and Ente Auth encrypted exports, 2FAS, Raivo, LastPass, Stratum (plain or encrypted) and FreeOTP+
        JSON. Delete plaintext exports after transfer.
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
