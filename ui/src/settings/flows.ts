// The settings' data actions (encrypted backup, restore, passphrase change, plaintext and
// encrypted exports)
// and their inputs. The inputs belong to the unlocked session, not to the panel: leaving the
// panel keeps them, and the page's restart at a lock takes them all.
import { signal } from '@preact/signals';
import { UserError, messageOr, type EncryptedFormat, type ExportFormat, type Invoke, type VaultView } from '../bridge';
import {
  BACKUP_MAX_BYTES,
  BACKUP_TOO_LARGE,
  CHANGE_FAILED,
  EXPORT_FAILED,
  PASSPHRASES_DIFFER,
  PLAINTEXT_EXPORTED,
  RESTORE_FAILED,
} from '../generated/coreFacts';

export const BACKUP_STARTED = 'Encrypted backup download started. Check the file was saved.';
export const RESTORED = 'Backup restored. A safety copy was downloaded with your current vault passphrase.';
export const PASSPHRASE_CHANGED = 'Vault passphrase changed. Existing backups retain their original passphrase.';
export const ENCRYPTED_EXPORT_STARTED = 'Encrypted export download started. Check the file was saved.';

/** A chosen file as the restore needs it (a `File` in the page). */
export type BackupFile = Pick<File, 'name' | 'size' | 'text'>;

/** What the flows need from the vault session. */
export interface FlowSession {
  busy: { value: boolean };
  errorText: { value: string };
  notice: { value: string };
  showStored(view: VaultView): void;
  onLockStart(listener: () => void): () => void;
}

export interface FlowEnv {
  invoke: Invoke;
  now(): number;
  /** A moment as the user's locale writes a date and time. */
  localTime(ms: number): string;
}

export function localTime(ms: number): string {
  return new Date(ms).toLocaleString();
}

export function createFlows(session: FlowSession, env: FlowEnv) {
  const backupPassphrase = signal('');
  const restoreFile = signal<BackupFile | null>(null);
  /** Raised when the file choice is forgotten, so the page's file input starts empty again. */
  const restoreFileGeneration = signal(0);
  const restorePassphrase = signal('');
  const restoreConfirmed = signal(false);
  const newPassphrase = signal('');
  const newConfirmation = signal('');
  const plaintextFormat = signal<ExportFormat>('links');
  const plaintextConfirmed = signal(false);
  const lastBackupTime = signal('');
  const encryptedFormat = signal<EncryptedFormat>('aegis');
  const encryptedPassphrase = signal('');
  const encryptedConfirmation = signal('');
  let exporting = false;

  function clearPassphrases(): void {
    backupPassphrase.value = '';
    restorePassphrase.value = '';
    newPassphrase.value = '';
    newConfirmation.value = '';
    encryptedPassphrase.value = '';
    encryptedConfirmation.value = '';
  }
  // A lock (or a hidden window) empties every passphrase field at once; the rest goes with
  // the page's restart.
  session.onLockStart(clearPassphrases);

  /** Runs one of the encrypted flows under `busy`; `done` runs whatever the outcome. */
  async function encrypted(fallback: string, body: () => Promise<void>, done: () => void): Promise<void> {
    if (session.busy.value) return;
    session.busy.value = true;
    session.errorText.value = '';
    try {
      await body();
    } catch (error) {
      session.errorText.value = messageOr(error, fallback);
    } finally {
      done();
      session.busy.value = false;
    }
  }

  function backup(): Promise<void> {
    const passphrase = backupPassphrase.value;
    return encrypted(
      EXPORT_FAILED,
      async () => {
        await env.invoke('auth_backup', { passphrase });
        lastBackupTime.value = env.localTime(env.now());
        session.notice.value = BACKUP_STARTED;
      },
      () => void (backupPassphrase.value = ''),
    );
  }

  function forgetFile(): void {
    restoreFile.value = null;
    restoreFileGeneration.value++;
  }

  function restore(): Promise<void> {
    const file = restoreFile.value;
    if (!file || !restoreConfirmed.value) return Promise.resolve();
    const passphrase = restorePassphrase.value;
    return encrypted(
      RESTORE_FAILED,
      async () => {
        if (file.size > BACKUP_MAX_BYTES) throw new UserError(BACKUP_TOO_LARGE);
        const text = await file.text();
        const reply = await env.invoke('auth_restore', { text, passphrase });
        session.showStored(reply.view);
        restoreConfirmed.value = false;
        forgetFile();
        session.notice.value = RESTORED;
      },
      () => void (restorePassphrase.value = ''),
    );
  }

  function changePassphrase(): Promise<void> {
    const args = { passphrase: newPassphrase.value, confirmation: newConfirmation.value };
    return encrypted(
      CHANGE_FAILED,
      async () => {
        await env.invoke('auth_change_passphrase', args);
        session.notice.value = PASSPHRASE_CHANGED;
      },
      () => {
        newPassphrase.value = '';
        newConfirmation.value = '';
      },
    );
  }

  /** Writes the encrypted export for another app; the key is derived in the core, as for a backup. */
  function exportEncrypted(): Promise<void> {
    const passphrase = encryptedPassphrase.value;
    const same = passphrase === encryptedConfirmation.value;
    return encrypted(
      EXPORT_FAILED,
      async () => {
        if (!same) throw new UserError(PASSPHRASES_DIFFER);
        await env.invoke('auth_export_encrypted', { format: encryptedFormat.value, passphrase });
        session.notice.value = ENCRYPTED_EXPORT_STARTED;
      },
      () => {
        encryptedPassphrase.value = '';
        encryptedConfirmation.value = '';
      },
    );
  }

  /** Writes the plaintext export; a failure keeps the confirmation and says why. */
  async function exportPlaintext(): Promise<void> {
    // A second press while the first is on its way exports nothing more.
    if (!plaintextConfirmed.value || exporting) return;
    exporting = true;
    session.errorText.value = '';
    try {
      await env.invoke('auth_export', { format: plaintextFormat.value });
      plaintextConfirmed.value = false;
      session.notice.value = PLAINTEXT_EXPORTED;
    } catch (error) {
      session.errorText.value = messageOr(error, EXPORT_FAILED);
    } finally {
      exporting = false;
    }
  }

  return {
    backupPassphrase,
    restoreFile,
    restoreFileGeneration,
    restorePassphrase,
    restoreConfirmed,
    newPassphrase,
    newConfirmation,
    plaintextFormat,
    plaintextConfirmed,
    lastBackupTime,
    encryptedFormat,
    encryptedPassphrase,
    encryptedConfirmation,
    backup,
    restore,
    changePassphrase,
    exportPlaintext,
    exportEncrypted,
  };
}

export type Flows = ReturnType<typeof createFlows>;
