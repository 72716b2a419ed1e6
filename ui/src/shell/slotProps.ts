// What the main screen gives the import and settings views (the entry list and editor
// declare their own props).
import type { Prefs } from '../bridge';
import type { Session } from '../session/session';

export interface ImportPanelProps {
  cameraAllowed: boolean;
  /** Adds the previewed accounts (`auth_import` with the preview's revision); a failure is thrown back. */
  save: (revision: number) => Promise<void>;
  cancel: () => void;
}

export interface SettingsPanelProps {
  prefs: Prefs;
  /** Sends the changed preferences; a failure shows in the alert line. */
  setPrefs: (changes: Partial<Prefs>) => Promise<void>;
  /** The data actions (backup, restore, passphrase change, export) run on the session. */
  session: Session;
  /** "Import accounts". */
  importAccounts: () => void;
  /** "Deleted entries". */
  deletedEntries: () => void;
}
