// Text fields match :focus-visible however they got focus, so the page remembers whether a
// key or a pointer moved focus last and marks the root with it; the styles drop the ring for
// pointer focus.

interface Root {
  setAttribute(name: string, value: string): void;
}

const CAPTURE = { capture: true };

/** Keeps `data-focus-source` ("keyboard" or "pointer") on `root` as focus moves in `win`. */
export function trackFocusSource(win: EventTarget, root: Root): () => void {
  let last = 'keyboard';
  // A press also takes the ring off what already has focus (a field focused for typing).
  const onPointer = () => {
    last = 'pointer';
    root.setAttribute('data-focus-source', last);
  };
  const onKey = () => void (last = 'keyboard');
  // Typing into a field that a click focused keeps it ring-less: only a focus change reads it.
  const onFocus = () => root.setAttribute('data-focus-source', last);
  win.addEventListener('pointerdown', onPointer, CAPTURE);
  win.addEventListener('keydown', onKey, CAPTURE);
  win.addEventListener('focusin', onFocus, CAPTURE);
  return () => {
    win.removeEventListener('pointerdown', onPointer, CAPTURE);
    win.removeEventListener('keydown', onKey, CAPTURE);
    win.removeEventListener('focusin', onFocus, CAPTURE);
  };
}
