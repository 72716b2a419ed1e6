import type { ComponentChildren } from 'preact';
import { useId } from 'preact/hooks';
import { invoke, type Prefs } from '../bridge';
import { OptionPicker } from '../controls/OptionPicker';
import type { Session } from '../session/session';
import type { SettingsPanelProps } from '../shell/slotProps';
import { AUTO_LOCK_CHOICES, FORMAT_CHOICES, THEME_CHOICES, enablement, exportLabel } from './choices';
import { PhoneTransfer } from '../transfer/PhoneTransfer';
import { BackupForm, EncryptedExportForm, PassphraseForm, RestoreForm } from './DataForms';
import { createFlows, localTime, type Flows } from './flows';
import './SettingsPanel.css';

const sessionFlows = new WeakMap<Session, Flows>();

/** The data actions' inputs live as long as the unlocked session, not the panel. */
function flowsOf(session: Session): Flows {
  let flows = sessionFlows.get(session);
  if (!flows) {
    flows = createFlows(session, { invoke, now: () => Date.now(), localTime });
    sessionFlows.set(session, flows);
  }
  return flows;
}

function Section({ title, children }: { title: string; children: ComponentChildren }) {
  const heading = useId();
  return (
    <section class="qiro-settings-section" aria-labelledby={heading}>
      <h2 id={heading}>{title}</h2>
      {children}
    </section>
  );
}

type Flag = 'hide' | 'showNext' | 'compact';

function PrefCheck({
  label,
  field,
  prefs,
  setPrefs,
}: {
  label: string;
  field: Flag;
  prefs: Prefs;
  setPrefs: SettingsPanelProps['setPrefs'];
}) {
  return (
    <label class="check">
      <input
        type="checkbox"
        checked={prefs[field]}
        onChange={(e) => void setPrefs({ [field]: e.currentTarget.checked } as Pick<Prefs, Flag>)}
      />
      <span>{label}</span>
    </label>
  );
}

/** Preferences, the data actions and the recovery guidance. */
export function SettingsPanel({ prefs, setPrefs, session, importAccounts, deletedEntries }: SettingsPanelProps) {
  const flows = flowsOf(session);
  const busy = session.busy.value;
  const format = flows.plaintextFormat.value;
  const can = enablement({
    busy,
    fileChosen: flows.restoreFile.value !== null,
    restoreConfirmed: flows.restoreConfirmed.value,
    plaintextConfirmed: flows.plaintextConfirmed.value,
  });

  return (
    <div class="qiro-settings">
      <Section title="Appearance">
        <OptionPicker
          label="Colour theme"
          value={prefs.theme}
          options={THEME_CHOICES}
          onchange={(theme) => void setPrefs({ theme })}
        />
      </Section>

      <Section title="Privacy & locking">
        <PrefCheck label="Hide codes until revealed" field="hide" prefs={prefs} setPrefs={setPrefs} />
        <PrefCheck label="Show the next code" field="showNext" prefs={prefs} setPrefs={setPrefs} />
        <PrefCheck label="Compact account list" field="compact" prefs={prefs} setPrefs={setPrefs} />
        <OptionPicker
          label="Lock after inactivity"
          value={String(prefs.autoLock)}
          options={AUTO_LOCK_CHOICES}
          blankWhenUnlisted
          onchange={(seconds) => void setPrefs({ autoLock: Number(seconds) })}
        />
        <p class="muted small">
          Auth always locks when hidden. Codes use your device’s clock; correct its date and time if a code is rejected.
        </p>
      </Section>

      <Section title="Encrypted backup">
        <BackupForm flows={flows} busy={busy} />
      </Section>

      <Section title="Check your recovery plan">
        <ol class="qiro-settings-steps">
          <li>Save an encrypted backup outside this device and keep its backup passphrase separately.</li>
          <li>
            On a disposable installation, create an empty Auth vault and restore the backup. Restore replaces that
            installation’s contents.
          </li>
          <li>
            Compare a test account’s current code on both installations. Do not delete your previous authenticator until
            you have checked access to the service.
          </li>
          <li>Keep service recovery codes somewhere you can reach without this authenticator.</li>
        </ol>
        <p class="muted small">
          A started download is not proof the file was saved. Your app passphrase, backup passphrase and service
          recovery codes serve different purposes.
        </p>
      </Section>

      <Section title="Restore encrypted backup">
        <RestoreForm flows={flows} canRestore={can.restore} />
      </Section>

      <Section title="Change vault passphrase">
        <PassphraseForm flows={flows} busy={busy} />
      </Section>

      <Section title="Manage entries">
        <div class="actions wrap">
          <button type="button" class="qiro-button" onClick={importAccounts}>
            Import accounts
          </button>
          <button type="button" class="qiro-button" onClick={deletedEntries}>
            Deleted entries
          </button>
        </div>
      </Section>

      <Section title="Transfer to another authenticator">
        <p class="muted">
          Portable exports work with compatible authenticators. All plaintext formats expose setup secrets and exclude
          Trash and tags; setup links also omit notes. Prefer encrypted backups for safekeeping.
        </p>
        <OptionPicker
          label="Plaintext format"
          value={format}
          options={FORMAT_CHOICES}
          onchange={(f) => void (flows.plaintextFormat.value = f)}
        />
        <label class="check">
          <input
            type="checkbox"
            checked={flows.plaintextConfirmed.value}
            onChange={(e) => void (flows.plaintextConfirmed.value = e.currentTarget.checked)}
          />
          <span>I understand this file is unencrypted</span>
        </label>
        <div class="actions">
          <button type="button" class="qiro-button" disabled={!can.export} onClick={() => void flows.exportPlaintext()}>
            {exportLabel(format)}
          </button>
        </div>
        <PhoneTransfer invoke={invoke} fail={(message) => void (session.errorText.value = message)} />
      </Section>

      <Section title="Encrypted export for other apps">
        <EncryptedExportForm flows={flows} busy={busy} />
      </Section>

      <p class="muted small qiro-settings-footer">
        Auth 0.1 · No services, analytics or remote icons. Desktop/mobile platform acceptance and independent security
        review are separate release gates.
      </p>
    </div>
  );
}
