import type { HeaderAction } from './titles';
import './PageHeader.css';

export function PageHeader({ title, action, onAction }: { title: string; action: HeaderAction; onAction: () => void }) {
  return (
    <header class="qiro-page-header">
      <h1>{title}</h1>
      {action && (
        <button type="button" class="qiro-header-action" onClick={onAction}>
          {action.label}
        </button>
      )}
    </header>
  );
}
