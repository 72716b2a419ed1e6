import type { EntryEditorProps } from '../slotProps';
import './Placeholder.css';

/** Stands where the entry editor goes until it is built; it holds no draft. */
export function EditorPlaceholder({ value, cancel }: EntryEditorProps) {
  return (
    <div class="qiro-placeholder qiro-placeholder-sidebar">
      <div class="qiro-panel-heading">
        <h2>{value ? value.issuer || value.account || 'Account' : 'New entry'}</h2>
        <button type="button" class="qiro-button" onClick={cancel}>
          Cancel
        </button>
      </div>
      <p class="muted">The entry editor is not part of this build yet.</p>
    </div>
  );
}
