import { useEffect, useRef } from 'preact/hooks';
import type { Session } from '../session/session';
import { PASSPHRASE_MAX, PASSPHRASE_MIN } from '../session/fields';
import { LockCard } from './LockCard';
import './LockScreen.css';

export function LockScreen({ session }: { session: Session }) {
  const { ready, busy, hasVault, errorText, passphrase, confirmation } = session;
  const disabled = !ready.value || busy.value;
  const creating = !hasVault.value;
  const field = useRef<HTMLInputElement>(null);
  // Ready for typing at start and again after every attempt.
  useEffect(() => {
    if (!disabled) field.current?.focus();
  }, [disabled]);
  const button = busy.value ? 'Opening…' : creating ? 'Create encrypted vault' : 'Unlock Auth';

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
                  value={confirmation.value}
                  onInput={(e) => (confirmation.value = e.currentTarget.value)}
                />
              </label>
              <p class="small muted">
                Use 14 or more characters. There is no passphrase reset. Create an encrypted backup after adding your accounts.
              </p>
            </>
          )}
          <button type="submit" class="primary wide" disabled={disabled}>
            {button}
          </button>
          {errorText.value !== '' && (
            <p class="error" role="alert">
              {errorText.value}
            </p>
          )}
        </form>
        <p class="small muted">Local only · No tracking · No sync</p>
      </LockCard>
    </main>
  );
}
