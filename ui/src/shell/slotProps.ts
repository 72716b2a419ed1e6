// What the main screen gives each view it hosts.
import type { EntryView, Prefs, SaveEntryArgs, VaultAction, VaultView } from '../bridge';
import type { DraftGuard, Session } from '../session/session';
import type { ListView } from './navigation';

export interface EntryListProps {
  data: VaultView;
  query: string;
  view: ListView;
  /** The session's dispatch of one vault operation. */
  dispatch: (action: VaultAction) => Promise<VaultView>;
  /** Opens the entry in the editor (after the open draft's guard). */
  edit: (entry: EntryView) => void;
  /** Opens the new-entry editor. */
  add: () => void;
  /** Sets the notice line. */
  notify: (text: string) => void;
}

export interface EntryEditorProps {
  cameraAllowed: boolean;
  /** The entry being edited; null for a new one. */
  value: EntryView | null;
  /** Saves the form (`auth_save_entry`); a failure is thrown back for the editor to show. */
  save: (args: SaveEntryArgs) => Promise<void>;
  /** Closes the editor, dropping the draft. */
  cancel: () => void;
  /** Sets (or clears, with null) the guard that runs before the editor is left. */
  register: (guard: DraftGuard | null) => void;
}

export interface ImportPanelProps {
  cameraAllowed: boolean;
  existing: EntryView[];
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
