import type { ComponentChildren, JSX } from 'preact';
import { useEffect, useId, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { invoke, messageOr, UserError, type EntryView, type SaveEntryArgs } from '../bridge';
import { Icon } from '../controls/Icon';
import { OptionPicker, type PickerOption } from '../controls/OptionPicker';
import { keepInBand, STICKY_END } from '../controls/scrollArea';
import { ACCOUNT_GONE, ENTRY_BOUNDS } from '../generated/coreFacts';
import { SAVE_FAILED } from '../session/messages';
import type { DraftGuard } from '../session/session';
import { detailsOpen, draftForSave, draftOf, snapshot, tagsTextOf, withLink, withType, type Draft } from './draft';
import { CameraScanner } from '../scanner/CameraScanner';
import { isSetupKeyError } from './keyErrors';
import { CameraGlyph, ScreenGlyph } from './ScanGlyphs';
import { useHostReads } from '../scanner/hostReads';
import './EntryEditor.css';

export interface EntryEditorProps {
  /** The entry being edited; null for a new one. */
  value: EntryView | null;
  /** False while the vault is locking: the camera must be closed. */
  cameraAllowed: boolean;
  /** Stores the form through the core; a failure is thrown back with its message. */
  save: (args: SaveEntryArgs) => Promise<void>;
  cancel: () => void;
  register: (guard: DraftGuard | null) => void;
  /** The editor is the page's main content (the list is hidden): its title is the page's heading. */
  primary?: boolean;
}

export const SAVE_BUSY = 'Wait for the account to finish saving';
const NOT_A_SETUP_CODE =
  'This QR code is not a supported authenticator setup code. Scan the setup QR from your service, or enter its key manually.';

const TYPES: PickerOption<Draft['type']>[] = [
  { value: 'totp', label: 'Time based (TOTP)', description: 'A new code every 30 seconds' },
  { value: 'hotp', label: 'Counter based (HOTP)', description: 'Advance the code manually' },
  { value: 'steam', label: 'Steam', description: 'Five-character Steam Guard codes' },
];
const ALGORITHMS: PickerOption<Draft['algorithm']>[] = [
  { value: 'SHA1', label: 'SHA1' },
  { value: 'SHA256', label: 'SHA256' },
  { value: 'SHA512', label: 'SHA512' },
];

// Space kept between a focused control and the sticky action row.
const CLEAR_OF_ACTIONS = 12;

function numberValue(e: JSX.TargetedEvent<HTMLInputElement>): number {
  return e.currentTarget.value === '' ? NaN : Number(e.currentTarget.value);
}

function shownNumber(n: number): string | number {
  return Number.isFinite(n) ? n : '';
}

export function EntryEditor({ value, cameraAllowed, save, cancel, register, primary = false }: EntryEditorProps) {
  const adding = value === null;
  const [draft, setDraft] = useState<Draft>(() => draftOf(value));
  const [secretText, setSecretText] = useState('');
  const [tagsText, setTagsText] = useState(() => tagsTextOf(value));
  const [editorError, setEditorError] = useState('');
  const [keyError, setKeyError] = useState('');
  const keyErrorId = useId();
  const secretField = useRef<HTMLInputElement>(null);
  const [saving, setSaving] = useState(false);
  const [scannerOpen, setScannerOpen] = useState(false);
  const [scanned, setScanned] = useState(false);

  const form = useRef({ draft, secretText, tagsText });
  form.current = { draft, secretText, tagsText };
  const touched = useRef({ counter: false, favorite: false });
  const savingNow = useRef(false);
  const alive = useRef(true);
  const service = useRef<HTMLInputElement>(null);
  const errorLine = useRef<HTMLParagraphElement>(null);
  const props = useRef({ save, cancel });
  props.current = { save, cancel };

  async function runSave(): Promise<void> {
    if (savingNow.current) throw new UserError(SAVE_BUSY);
    savingNow.current = true;
    setSaving(true);
    setEditorError('');
    setKeyError('');
    try {
      const { draft: d, secretText: secret, tagsText: tags } = form.current;
      const common = { secretText: secret, tagsText: tags, touched: { ...touched.current } };
      await props.current.save(
        value
          ? { mode: 'edit', draft: { ...draftForSave(d), id: value.id }, ...common }
          : { mode: 'add', draft: draftForSave(d), ...common },
      );
    } catch (error) {
      const text = messageOr(error, SAVE_FAILED);
      if (alive.current) (isSetupKeyError(text) ? setKeyError : setEditorError)(text);
      throw new UserError(text);
    } finally {
      savingNow.current = false;
      if (alive.current) setSaving(false);
    }
  }

  useLayoutEffect(() => {
    service.current?.focus();
  }, []);

  // The guard compares with the form as it opened, so the snapshot waits for the secret:
  // taken earlier, an untouched entry would look changed and be saved on the way out.
  useEffect(() => {
    alive.current = true;
    const opened = draftOf(value);
    const tags = tagsTextOf(value);
    const arm = (secret: string) => {
      if (!alive.current) return;
      const before = snapshot(opened, secret, tags);
      const guard: DraftGuard = async () => {
        const now = form.current;
        if (snapshot(now.draft, now.secretText, now.tagsText) === before) props.current.cancel();
        else await runSave();
      };
      register(guard);
    };
    if (value) {
      invoke('auth_entry_secret', { id: value.id }).then(
        (secret) => {
          if (!alive.current) return;
          setSecretText((typed) => (typed === '' ? secret : typed));
          arm(secret);
        },
        (error) => {
          if (!alive.current) return;
          setEditorError(messageOr(error, ACCOUNT_GONE));
          arm('');
        },
      );
    } else {
      arm('');
    }
    return () => {
      alive.current = false;
      register(null);
    };
  }, []);

  // While a save runs, the window's Escape must not close the editor and lose its outcome.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && savingNow.current) {
        e.preventDefault();
        e.stopPropagation();
      }
    };
    window.addEventListener('keydown', onKey, { capture: true });
    return () => window.removeEventListener('keydown', onKey, { capture: true });
  }, []);

  useEffect(() => {
    if (!cameraAllowed) setScannerOpen(false);
  }, [cameraAllowed]);

  // The line sits at the end of a form taller than the sidebar, under the sticky actions:
  // a failed save brings it into sight, else the Save button would seem to do nothing.
  useEffect(() => {
    if (editorError !== '') errorLine.current?.scrollIntoView({ block: 'nearest' });
  }, [editorError]);

  // The field the message is about takes the keyboard, and with it the user's eyes.
  useEffect(() => {
    if (keyError === '') return;
    secretField.current?.focus();
    const message = document.getElementById(keyErrorId);
    if (message) keepInBand(message, CLEAR_OF_ACTIONS);
  }, [keyError]);

  // The browser scrolls a focused control into sight, but not out from under the sticky row.
  const onFocusIn = (e: JSX.TargetedFocusEvent<HTMLElement>) => {
    const el = e.target as Element;
    keepInBand(el, CLEAR_OF_ACTIONS);
    requestAnimationFrame(() => {
      if (document.activeElement === el) keepInBand(el, CLEAR_OF_ACTIONS);
    });
  };

  const set = (changes: Partial<Draft>) => setDraft((d) => ({ ...d, ...changes }));

  const onSubmit = (e: JSX.TargetedEvent<HTMLFormElement>) => {
    e.preventDefault();
    // A failure is already in the error line.
    runSave().catch(() => undefined);
  };

  // Codes read from the screen or a pasted image: the first that is a setup link fills the form.
  const onScanned = async (texts: string[]) => {
    setScannerOpen(false);
    setEditorError('');
    for (const text of texts) {
      try {
        const link = await invoke('auth_link_entry', { text });
        if (!alive.current) return;
        setDraft((d) => withLink(d, link));
        setSecretText(link.secret);
        setKeyError('');
        touched.current.counter = true;
        setScanned(true);
        return;
      } catch {
        // Not a setup link: the next code may be one.
      }
    }
    if (alive.current) setEditorError(NOT_A_SETUP_CODE);
  };

  const host = useHostReads({
    allowed: cameraAllowed,
    onstart: () => setEditorError(''),
    onread: (texts) => void onScanned(texts),
    onerror: setEditorError,
  });

  const steam = draft.type === 'steam';

  return (
    <section class="qiro-editor" aria-label={adding ? 'Add account' : 'Edit account'} onFocusIn={onFocusIn}>
      <header class="qiro-editor-head">
        <Heading level={primary ? 1 : 2}>{adding ? 'New entry' : 'Entry details'}</Heading>
        <button
          type="button"
          class="quiet qiro-editor-close"
          aria-label="Close account editor"
          disabled={saving}
          onClick={() => cancel()}
        >
          <Icon name="x" />
        </button>
      </header>
      <p class="muted small">Add a service and its setup key. Everything stays on this device.</p>
      {adding && (
        <div class="qiro-scan-row">
          <button
            type="button"
            class="qiro-scan"
            aria-expanded={scannerOpen && cameraAllowed}
            onClick={() => {
              setScannerOpen((open) => !open);
              setEditorError('');
            }}
          >
            <CameraGlyph />
            Scan QR with camera
          </button>
          <button type="button" class="qiro-scan" disabled={host.scanning} onClick={() => void host.scanScreen()}>
            <ScreenGlyph />
            Scan QR from screen
          </button>
        </div>
      )}
      {scannerOpen && cameraAllowed && (
        <CameraScanner onread={(text) => void onScanned([text])} onclose={() => setScannerOpen(false)} />
      )}
      {scanned && (
        <p class="qiro-scanned" role="status">
          <Icon name="check" size={14} />
          QR scanned. Review the details and save your entry.
        </p>
      )}
      <form class="qiro-editor-form" onSubmit={onSubmit}>
        <p class="muted small">
          Service and account names are editable local labels. Use a recognisable nickname if helpful; changing a label
          does not change the setup key or the account at its service. The label is included if you later transfer this
          account.
        </p>
        {/* WebKit would read a wrapping label's field value and placeholder into the field's name. */}
        <label>
          <span class="qiro-caption-text">Service</span>
          <input
            aria-label="Service"
            ref={service}
            type="text"
            placeholder="Service name"
            autocomplete="off"
            value={draft.issuer}
            onInput={(e) => set({ issuer: e.currentTarget.value })}
          />
        </label>
        <label>
          <span class="qiro-caption-text">Local nickname</span>
          <input
            aria-label="Local nickname"
            type="text"
            maxLength={ENTRY_BOUNDS.alias.max}
            placeholder="Optional nickname"
            autocomplete="off"
            value={draft.alias ?? ''}
            onInput={(e) => set({ alias: e.currentTarget.value })}
          />
        </label>
        <p class="muted small">
          The nickname stays in encrypted backups and is omitted from setup QR codes and otpauth transfers. Service and
          account labels stay intact.
        </p>
        <label>
          <span class="qiro-caption-text">Account</span>
          <input
            aria-label="Account"
            type="text"
            placeholder="Email or username"
            autocomplete="off"
            value={draft.account}
            onInput={(e) => set({ account: e.currentTarget.value })}
          />
        </label>
        <label>
          <span class="qiro-caption-text">Setup key</span>
          <input
            ref={secretField}
            aria-label="Setup key"
            type="password"
            required
            autocomplete="off"
            spellcheck={false}
            aria-invalid={keyError !== '' ? 'true' : undefined}
            aria-describedby={keyError !== '' ? keyErrorId : undefined}
            value={secretText}
            onInput={(e) => {
              setSecretText(e.currentTarget.value);
              setKeyError('');
            }}
            onPaste={host.onPaste}
          />
        </label>
        {keyError !== '' && (
          <p id={keyErrorId} class="qiro-editor-error qiro-key-error danger" role="alert">
            {keyError}
          </p>
        )}
        <OptionPicker
          label="Code type"
          value={draft.type}
          options={TYPES}
          onchange={(type) => setDraft((d) => withType(d, type))}
        />
        <details class="qiro-disclosure">
          <summary>Advanced settings</summary>
          <div class="qiro-advanced">
            <OptionPicker
              label="Algorithm"
              value={draft.algorithm}
              options={ALGORITHMS}
              disabled={steam}
              onchange={(algorithm) => set({ algorithm })}
            />
            <label>
              <span class="qiro-caption-text">Digits</span>
              <input
                aria-label="Digits"
                type="number"
                min={ENTRY_BOUNDS.digits.min}
                max={ENTRY_BOUNDS.digits.max}
                step={1}
                value={shownNumber(draft.digits)}
                onInput={(e) => set({ digits: numberValue(e) })}
              />
            </label>
            <label>
              <span class="qiro-caption-text">Period (seconds)</span>
              <input
                aria-label="Period (seconds)"
                type="number"
                min={ENTRY_BOUNDS.period.min}
                max={ENTRY_BOUNDS.period.max}
                step={1}
                value={shownNumber(draft.period)}
                onInput={(e) => set({ period: numberValue(e) })}
              />
            </label>
            <label>
              <span class="qiro-caption-text">HOTP counter</span>
              <input
                aria-label="HOTP counter"
                type="number"
                min={ENTRY_BOUNDS.counter.min}
                step={1}
                value={shownNumber(draft.counter)}
                onInput={(e) => {
                  touched.current.counter = true;
                  set({ counter: numberValue(e) });
                }}
              />
            </label>
          </div>
        </details>
        <details class="qiro-disclosure" open={detailsOpen(value)}>
          <summary>
            <span>
              More details
              <span class="qiro-summary-hint muted">Notes, tags &amp; bookmark</span>
            </span>
          </summary>
          <div class="qiro-more">
            <label>
              <span class="qiro-caption-text">Tags</span>
              <input
                aria-label="Tags"
                type="text"
                placeholder="Personal, Work"
                value={tagsText}
                onInput={(e) => setTagsText(e.currentTarget.value)}
              />
            </label>
            <label>
              <span class="qiro-caption-text">Notes / recovery codes</span>
              <textarea
                aria-label="Notes / recovery codes"
                rows={3}
                placeholder="Add a note or recovery codes…"
                value={draft.note}
                onInput={(e) => set({ note: e.currentTarget.value })}
              />
            </label>
            <label class="check">
              <input
                type="checkbox"
                checked={draft.favorite}
                onChange={(e) => {
                  touched.current.favorite = true;
                  set({ favorite: e.currentTarget.checked });
                }}
              />
              Bookmark
            </label>
            <p class="muted small">Keep a separate copy of your service’s recovery codes.</p>
          </div>
        </details>
        {editorError !== '' && (
          <p ref={errorLine} class="qiro-editor-error danger" role="alert">
            {editorError}
          </p>
        )}
        <div class="qiro-editor-actions" {...{ [STICKY_END]: '' }}>
          <button type="button" disabled={saving} onClick={() => cancel()}>
            Cancel
          </button>
          <button type="submit" class="primary" disabled={saving}>
            {saving ? 'Saving…' : 'Save account'}
          </button>
        </div>
      </form>
    </section>
  );
}

function Heading({ level, children }: { level: 1 | 2; children: ComponentChildren }) {
  return level === 1 ? <h1>{children}</h1> : <h2>{children}</h2>;
}
