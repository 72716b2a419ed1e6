import { useEffect, useRef } from 'preact/hooks';
import type { Session } from '../session/session';
import { PASSPHRASE_MAX, PASSPHRASE_MIN } from '../generated/coreFacts';
import { recordLockForm } from './e2eLockForms';
import { LockCard } from './LockCard';
import './LockScreen.css';

const ERROR_ID = 'qiro-lock-error';

/** What a user can do when the store cannot be read: nothing here touches the file. */
function StoreFailedHelp({ path }: { path: string }) {
  return (
    <div class="qiro-lock-help small muted">
      <p>The vault file was left as it is{path === '' ? '.' : ':'}</p>
      {path !== '' && <p class="qiro-lock-path selectable">{path}</p>}
      <p>
        To start over, close Qiro Auth, move the file elsewhere and open it again. Your accounts can then come back from
        an encrypted backup.
      </p>
    </div>
  );
}

export function LockScreen({ session }: { session: Session }) {
  const { ready, busy, hasVault, errorText, passphrase, confirmation, storeFailed, storePath } = session;
  const disabled = !ready.value || busy.value;
  // A store that cannot be read may well hold a vault: it is never offered for creation.
  const creating = !hasVault.value && !storeFailed.value;
  recordLockForm(creating ? 'create' : 'unlock');
  const field = useRef<HTMLInputElement>(null);
  // Ready for typing at start and again after every attempt.
  useEffect(() => {
    if (!disabled) field.current?.focus();
  }, [disabled]);
  const button = busy.value ? 'Opening…' : creating ? 'Create encrypted vault' : 'Unlock Auth';
  // While the error line shows, the fields say they are what it is about.
  const error = errorText.value !== '';
  const invalid = error ? { 'aria-invalid': true, 'aria-describedby': ERROR_ID } : {};

  const onSubmit = (e: Event) => {
    e.preventDefault();
    void session.submit();
  };

  return (
    <main class="qiro-lock-screen">
      <LockCard>
        <img class="qiro-lock-mark" src="/brand/app-icon.png" alt="" width={52} height={52} />
        <header>
          <p class="eyebrow">QIRO AUTH</p>
          <h1 class="qiro-lock-heading">
            Your codes.
            <br />
            Just yours.
          </h1>
        </header>
        <p class="muted">A quiet, encrypted home for your two-factor codes. On this device, without an account.</p>
        <form onSubmit={onSubmit}>
          <label>
            Vault passphrase
            <input
              ref={field}
              type="password"
              name="passphrase"
              required
              minLength={PASSPHRASE_MIN}
              maxLength={PASSPHRASE_MAX}
              autocomplete={creating ? 'new-password' : 'current-password'}
              disabled={disabled}
              {...invalid}
              value={passphrase.value}
              onInput={(e) => (passphrase.value = e.currentTarget.value)}
            />
          </label>
          {creating && (
            <>
              <label>
                Confirm passphrase
                <input
                  type="password"
                  name="confirmation"
                  required
                  minLength={PASSPHRASE_MIN}
                  autocomplete="new-password"
                  disabled={disabled}
                  {...invalid}
                  value={confirmation.value}
                  onInput={(e) => (confirmation.value = e.currentTarget.value)}
                />
              </label>
              <p class="small muted">
                Use 14 or more characters. There is no passphrase reset. Create an encrypted backup after adding your
                accounts.
              </p>
            </>
          )}
          <button type="submit" class="primary wide" disabled={disabled}>
            {button}
          </button>
          {error && (
            <p id={ERROR_ID} class="error" role="alert">
              {errorText.value}
            </p>
          )}
          {storeFailed.value && <StoreFailedHelp path={storePath.value} />}
        </form>
        <p class="small muted">Local only · No tracking · No sync</p>
      </LockCard>
    </main>
  );
}
