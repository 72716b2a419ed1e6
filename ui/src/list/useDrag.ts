// Drag to reorder: press on an account icon, move at least 6 px, drop before or after a card.
import { signal, type ReadonlySignal } from '@preact/signals';
import { useEffect, useMemo, useRef } from 'preact/hooks';
import type { EntryView } from '../bridge';
import { NO_DRAG, type DragView } from './context';
import { scrollParent } from './grid';
import { pastThreshold } from './reorder';

const EDGE_PX = 40;
const SCROLL_STEP_PX = 14;

interface Gesture {
  id: string;
  x: number;
  y: number;
  pointerId: number;
  active: boolean;
}

export interface DragControl {
  drag: ReadonlySignal<DragView>;
  press: (entry: EntryView, event: PointerEvent) => void;
}

/**
 * `canStart` says whether a list action may start now; `drop` gets the dragged id, the target
 * and the side once a real drag ends on another card.
 */
export function useDrag(
  canStart: () => boolean,
  drop: (id: string, target: string, after: boolean) => void,
): DragControl {
  const canStartRef = useRef(canStart);
  canStartRef.current = canStart;
  const dropRef = useRef(drop);
  dropRef.current = drop;

  const state = useMemo(() => {
    const drag = signal<DragView>(NO_DRAG);
    let gesture: Gesture | null = null;
    let scroller: HTMLElement | null = null;

    const clear = () => {
      gesture = null;
      drag.value = NO_DRAG;
    };

    const press = (entry: EntryView, e: PointerEvent) => {
      if (e.button !== 0 || entry.deleted || !canStartRef.current()) return;
      e.preventDefault();
      const handle = e.currentTarget as HTMLElement;
      handle.focus();
      handle.setPointerCapture(e.pointerId);
      scroller = scrollParent(handle);
      gesture = { id: entry.id, x: e.clientX, y: e.clientY, pointerId: e.pointerId, active: false };
      drag.value = { ...NO_DRAG, id: entry.id };
    };

    const move = (e: PointerEvent) => {
      if (!gesture || e.pointerId !== gesture.pointerId) return;
      if (!gesture.active) {
        if (!pastThreshold(e.clientX - gesture.x, e.clientY - gesture.y)) return;
        gesture.active = true;
      }
      e.preventDefault();
      const card = document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>('[data-card]') ?? null;
      let after = false;
      if (card) {
        const r = card.getBoundingClientRect();
        after = e.clientY > r.top + r.height / 2;
        if (scroller) {
          const edge = scroller.getBoundingClientRect();
          if (e.clientY > edge.bottom - EDGE_PX) scroller.scrollBy(0, SCROLL_STEP_PX);
          else if (e.clientY < edge.top + EDGE_PX) scroller.scrollBy(0, -SCROLL_STEP_PX);
        }
      }
      drag.value = { id: gesture.id, active: true, target: card?.dataset.card ?? '', after };
    };

    const release = (e: PointerEvent) => {
      if (!gesture || e.pointerId !== gesture.pointerId) return;
      const { id, active, target, after } = { ...drag.value, active: gesture.active };
      clear();
      if (active && target !== '' && target !== id) dropRef.current(id, target, after);
    };

    const cancel = (e: PointerEvent) => {
      if (gesture && e.pointerId === gesture.pointerId) clear();
    };

    const key = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || !gesture) return;
      // The window's own Escape rule still sees this press.
      e.preventDefault();
      clear();
    };

    return { drag, press, move, release, cancel, key };
  }, []);

  useEffect(() => {
    window.addEventListener('pointermove', state.move);
    window.addEventListener('pointerup', state.release);
    window.addEventListener('pointercancel', state.cancel);
    window.addEventListener('keydown', state.key);
    return () => {
      window.removeEventListener('pointermove', state.move);
      window.removeEventListener('pointerup', state.release);
      window.removeEventListener('pointercancel', state.cancel);
      window.removeEventListener('keydown', state.key);
    };
  }, []);

  return { drag: state.drag, press: state.press };
}
