// The part of a scrolling area a user can see: a pop-up opens inside it and a focused field is
// kept inside it, clear of a row that sticks to its end (marked data-sticky-end).

export const STICKY_END = 'data-sticky-end';
const WINDOW_MARGIN = 8;

/** The nearest ancestor that scrolls vertically, or null when only the window does. */
export function scrollParent(el: Element): HTMLElement | null {
  for (let at = el.parentElement; at; at = at.parentElement) {
    const { overflowY } = getComputedStyle(at);
    if (overflowY === 'auto' || overflowY === 'scroll') return at;
  }
  return null;
}

/** The visible band of `el`'s scrolling area in window coordinates, less its sticky end row. */
export function visibleBand(el: Element): { top: number; bottom: number; scroller: HTMLElement | null } {
  const scroller = scrollParent(el);
  let top = WINDOW_MARGIN;
  let bottom = innerHeight - WINDOW_MARGIN;
  if (scroller) {
    const r = scroller.getBoundingClientRect();
    top = Math.max(top, r.top);
    bottom = Math.min(bottom, r.bottom);
    const sticky = scroller.querySelector(`[${STICKY_END}]`);
    if (sticky && !sticky.contains(el)) bottom = Math.min(bottom, sticky.getBoundingClientRect().top);
  }
  return { top, bottom, scroller };
}

/** Scrolls `el`'s area so that `el` stands `gap` px inside its visible band. */
export function keepInBand(el: Element, gap: number): void {
  const { top, bottom, scroller } = visibleBand(el);
  if (!scroller) return;
  const r = el.getBoundingClientRect();
  if (r.bottom > bottom - gap) scroller.scrollTop += Math.min(r.bottom - (bottom - gap), r.top - (top + gap));
  else if (r.top < top + gap) scroller.scrollTop -= top + gap - r.top;
}
