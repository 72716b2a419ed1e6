// Where focus goes when the control it should return to is gone (say, a card after
// "Delete forever"): the first stable control the screen marks, rather than the page body.

export const FOCUS_HOME_ATTRIBUTE = 'data-focus-home';

function reachable(el: Element | null): el is HTMLElement {
  return el instanceof HTMLElement && el.isConnected && !el.closest('[inert]') && el.getClientRects().length > 0;
}

/** Focuses `remembered` when it can still take focus, else the screen's focus home. */
export function returnFocus(remembered: Element | null): void {
  if (reachable(remembered)) {
    remembered.focus();
    return;
  }
  const home = [...document.querySelectorAll(`[${FOCUS_HOME_ATTRIBUTE}]`)].find(reachable);
  home?.focus();
}
