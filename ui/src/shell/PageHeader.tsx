import type { HeaderAction } from './titles';
import './PageHeader.css';

export function PageHeader({ title, action, onAction }: { title: string; action: HeaderAction; onAction: () => void }) {
  return (
    <header class="qiro-page-header">
      {/* Focusable by script only: where the keyboard lands when a view opens from a control it replaces. */}
      <h1 tabIndex={-1}>{title}</h1>
      {action && (
        <button type="button" class="qiro-header-action" onClick={onAction}>
          {action.label}
        </button>
      )}
    </header>
  );
}
