import './EmptyState.css';

export interface EmptyStateProps {
  text: string;
  action?: string;
  onaction?: () => void;
}

export function EmptyState({ text, action, onaction }: EmptyStateProps) {
  return (
    <div class="qiro-empty muted">
      <p>{text}</p>
      {action !== undefined && onaction !== undefined && (
        <button type="button" onClick={onaction}>
          {action}
        </button>
      )}
    </div>
  );
}
