// Where the keyboard goes on after the control it was on has gone with its view.
import type { FocusTarget } from './navigation';

export const SEARCH_FIELD = "input[aria-label='Search accounts']";

const SELECTORS: Record<Exclude<FocusTarget, { code: string }>, string> = {
  toggle: '.qiro-focus-toggle',
  'new-entry': ".qiro-rail-button[aria-label='New entry']",
  search: SEARCH_FIELD,
  heading: '.qiro-page-header h1',
};

type Place = Exclude<FocusTarget, { code: string }>;

/** Focuses the control now; false when it is not on the screen. */
export function focusTarget(target: Place): boolean {
  const el = document.querySelector<HTMLElement>(SELECTORS[target]);
  el?.focus();
  return !!el && document.activeElement === el;
}

// An account whose code takes focus once the list has drawn its card.
let pendingCode: string | null = null;

/** Focuses the target after the screen has updated (renders run before timers). */
export function focusLater(target: FocusTarget): void {
  if (typeof target === 'string') {
    pendingCode = null;
    setTimeout(() => focusTarget(target), 0);
  } else {
    pendingCode = target.code;
  }
}

/**
 * Called by the list after it has drawn: a pending account's code takes focus once its card is
 * drawn, or the search field does when the account is not among those shown or its card lies
 * beyond the drawn part of a long list (rather than taking focus later, on a scroll).
 */
export function claimPendingCode(shown: readonly { id: string }[], drawn: readonly { id: string }[]): void {
  const id = pendingCode;
  if (id === null) return;
  if (!shown.some((e) => e.id === id)) {
    pendingCode = null;
    focusTarget('search');
  } else if (drawn.some((e) => e.id === id)) {
    pendingCode = null;
    document.querySelector<HTMLElement>(`[data-card="${CSS.escape(id)}"] .qiro-code`)?.focus();
  } else if (drawn.length > 0) {
    pendingCode = null;
    focusTarget('search');
  }
}
