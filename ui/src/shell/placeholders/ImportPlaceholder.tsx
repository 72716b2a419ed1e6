import type { ImportPanelProps } from '../slotProps';
import './Placeholder.css';

/** Stands where the import view goes until it is built. */
export function ImportPlaceholder({ cancel }: ImportPanelProps) {
  return (
    <div class="qiro-placeholder">
      <p class="muted">Importing accounts is not part of this build yet.</p>
      <div class="actions">
        <button type="button" onClick={cancel}>
          Cancel
        </button>
      </div>
    </div>
  );
}
