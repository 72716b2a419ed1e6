const CONTROLS =
  'button, input:not([type="hidden"]), select, textarea, a[href], summary, [tabindex]:not([tabindex="-1"])';

/** Gives the keyboard to the first enabled, visible control inside `root`, if there is one. */
export function focusFirstControl(root: ParentNode | null): void {
  if (!root) return;
  for (const el of root.querySelectorAll<HTMLElement>(CONTROLS)) {
    if ((el as HTMLButtonElement).disabled || el.closest('[inert], [aria-hidden="true"]')) continue;
    if (el.getClientRects().length === 0) continue;
    el.focus();
    return;
  }
}
