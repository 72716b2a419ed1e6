// The settings panel's fixed choices and the texts that follow them.
import type { EncryptedFormat, ExportFormat, Theme } from '../bridge';
import type { PickerOption } from '../controls/OptionPicker';

export const THEME_CHOICES: readonly PickerOption<Theme>[] = [
  { value: 'light', label: 'Light' },
  { value: 'dark', label: 'Dark' },
];

/** "Lock after inactivity": the picker's values are the seconds as text. */
export const AUTO_LOCK_CHOICES: readonly PickerOption[] = [
  { value: '5', label: '5 seconds' },
  { value: '15', label: '15 seconds' },
  { value: '60', label: '1 minute' },
  { value: '300', label: '5 minutes' },
  { value: '1800', label: '30 minutes' },
];

export const FORMAT_CHOICES: readonly PickerOption<ExportFormat>[] = [
  { value: 'links', label: 'Setup links (otpauth)' },
  { value: 'json', label: 'Bitwarden-compatible JSON' },
  { value: 'csv', label: 'Bitwarden-compatible CSV' },
];

export const ENCRYPTED_FORMAT_CHOICES: readonly PickerOption<EncryptedFormat>[] = [
  { value: 'aegis', label: 'Aegis vault (encrypted)' },
];

/** The export button's text for a plaintext format. */
export function exportLabel(format: ExportFormat): string {
  return `Export unencrypted ${format === 'links' ? 'setup links' : format.toUpperCase()}`;
}

/** What the controls of the panel allow, from the session's state. */
export interface FlowState {
  busy: boolean;
  fileChosen: boolean;
  restoreConfirmed: boolean;
  plaintextConfirmed: boolean;
}

export function enablement(s: FlowState) {
  return {
    backup: !s.busy,
    restore: !s.busy && s.restoreConfirmed && s.fileChosen,
    change: !s.busy,
    // The export and the preferences take no part in `busy`.
    export: s.plaintextConfirmed,
  };
}
