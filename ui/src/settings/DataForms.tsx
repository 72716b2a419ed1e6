import type { JSX } from 'preact';
import { useId } from 'preact/hooks';
import type { Signal } from '@preact/signals';
import { OptionPicker } from '../controls/OptionPicker';
import { PASSPHRASE_MAX, PASSPHRASE_MIN } from '../generated/coreFacts';
import { ENCRYPTED_FORMAT_CHOICES } from './choices';
import type { Flows } from './flows';

interface PassphraseProps {
  label: string;
  name: string;
  value: Signal<string>;
  /** Offered to password managers as a new password, with the length rule. */
  fresh: boolean;
}

function PassphraseField({ label, name, value, fresh }: PassphraseProps) {
  return (
    <label>
      <span>{label}</span>
      <input
        type="password"
        name={name}
        required
        minLength={fresh ? PASSPHRASE_MIN : undefined}
        maxLength={fresh ? PASSPHRASE_MAX : undefined}
        autoComplete={fresh ? 'new-password' : 'off'}
        value={value.value}
        onInput={(e) => void (value.value = e.currentTarget.value)}
      />
    </label>
  );
}

function submitted(run: () => Promise<void>) {
  return (e: JSX.TargetedEvent<HTMLFormElement>) => {
    e.preventDefault();
    void run();
  };
}

export function BackupForm({ flows, busy }: { flows: Flows; busy: boolean }) {
  const last = flows.lastBackupTime.value;
  return (
    <>
      <p class="muted">Keep a copy outside this device. The backup has its own passphrase.</p>
      <form onSubmit={submitted(flows.backup)}>
        <PassphraseField label="Backup passphrase" name="backup-passphrase" value={flows.backupPassphrase} fresh />
        <div class="actions">
          <button type="submit" class="primary" disabled={busy}>
            Download encrypted backup
          </button>
        </div>
      </form>
      {last !== '' && <p class="muted small">Last download this session: {last}</p>}
    </>
  );
}

export function RestoreForm({ flows, canRestore }: { flows: Flows; canRestore: boolean }) {
  const chosen = useId();
  const file = flows.restoreFile.value;
  return (
    <>
      <p class="muted">
        Replaces the current vault after authentication. A safety copy downloads first, protected by your current vault
        passphrase.
      </p>
      <form onSubmit={submitted(flows.restore)}>
        <div class="actions wrap">
          <label class="file-button">
            Backup file
            <input
              aria-label="Backup file"
              key={flows.restoreFileGeneration.value}
              type="file"
              accept=".norvo,.json"
              aria-describedby={file ? chosen : undefined}
              onChange={(e) => void (flows.restoreFile.value = e.currentTarget.files?.[0] ?? null)}
            />
          </label>
          {file && (
            <span id={chosen} class="qiro-file-name">
              {file.name}
            </span>
          )}
        </div>
        <PassphraseField
          label="Backup passphrase"
          name="restore-passphrase"
          value={flows.restorePassphrase}
          fresh={false}
        />
        <label class="check">
          <input
            type="checkbox"
            checked={flows.restoreConfirmed.value}
            onChange={(e) => void (flows.restoreConfirmed.value = e.currentTarget.checked)}
          />
          <span>Replace this vault and keep the safety download</span>
        </label>
        <div class="actions">
          <button type="submit" class="qiro-button" disabled={!canRestore}>
            Restore backup
          </button>
        </div>
      </form>
    </>
  );
}

export function PassphraseForm({ flows, busy }: { flows: Flows; busy: boolean }) {
  return (
    <form onSubmit={submitted(flows.changePassphrase)}>
      <PassphraseField label="New passphrase" name="new-passphrase" value={flows.newPassphrase} fresh />
      <PassphraseField label="Confirm new passphrase" name="new-confirmation" value={flows.newConfirmation} fresh />
      <div class="actions">
        <button type="submit" class="qiro-button" disabled={busy}>
          Change passphrase
        </button>
      </div>
    </form>
  );
}

export function EncryptedExportForm({ flows, busy }: { flows: Flows; busy: boolean }) {
  return (
    <form onSubmit={submitted(flows.exportEncrypted)}>
      <OptionPicker
        label="Format"
        value={flows.encryptedFormat.value}
        options={ENCRYPTED_FORMAT_CHOICES}
        onchange={(f) => void (flows.encryptedFormat.value = f)}
      />
      <PassphraseField label="Export passphrase" name="export-passphrase" value={flows.encryptedPassphrase} fresh />
      <PassphraseField
        label="Confirm export passphrase"
        name="export-confirmation"
        value={flows.encryptedConfirmation}
        fresh
      />
      <div class="actions">
        <button type="submit" class="qiro-button" disabled={busy}>
          Download encrypted export
        </button>
      </div>
    </form>
  );
}
