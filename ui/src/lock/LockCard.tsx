import type { ComponentChildren } from 'preact';
import './LockCard.css';

/** The centred card of the lock screen and of the lock cover. */
export function LockCard({ children, label }: { children: ComponentChildren; label?: string }) {
  return (
    <section class="qiro-lock-card" aria-label={label}>
      {children}
    </section>
  );
}
