// The views the main screen hosts. Each line is where a finished view replaces its
// placeholder; the props each receives are in slotProps.ts.
export { ListPlaceholder as EntryList } from './placeholders/ListPlaceholder';
export { EditorPlaceholder as EntryEditor } from './placeholders/EditorPlaceholder';
export { ImportPlaceholder as ImportPanel } from './placeholders/ImportPlaceholder';
export { SettingsPlaceholder as SettingsPanel } from './placeholders/SettingsPlaceholder';
