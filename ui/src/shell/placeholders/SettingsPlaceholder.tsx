import type { SettingsPanelProps } from '../slotProps';
import './Placeholder.css';

/** Stands where the settings panel goes until it is built: the two navigation buttons work. */
export function SettingsPlaceholder({ importAccounts, deletedEntries }: SettingsPanelProps) {
  return (
    <div class="qiro-placeholder qiro-settings">
      <p class="muted">Preferences and data actions are not part of this build yet.</p>
      <div class="actions wrap">
        <button type="button" onClick={importAccounts}>
          Import accounts
        </button>
        <button type="button" onClick={deletedEntries}>
          Deleted entries
        </button>
      </div>
    </div>
  );
}
