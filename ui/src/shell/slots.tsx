// The views the main screen hosts. Each line is where a finished view replaces its
// placeholder; the props each receives are in slotProps.ts.
export { EntryList } from '../list/EntryList';
export { EntryEditor } from '../editor/EntryEditor';
export { ImportPanel } from '../import/ImportPanel';
export { SettingsPanel } from '../settings/SettingsPanel';
