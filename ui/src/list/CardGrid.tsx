import type { ComponentChildren } from 'preact';
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { EntryView } from '../bridge';
import { blockRange, chunkSize, columnCount, estimatedHeight, GAP_PX, scrollParent, type Range } from './grid';

export interface CardGridProps {
  entries: EntryView[];
  /** 320 px, or 280 px while the editor is open. */
  minColumn: number;
  single: boolean;
  card: (entry: EntryView, index: number) => ComponentChildren;
  /** The entries whose cards are in the document, after every change. */
  onRendered: (entries: EntryView[]) => void;
}

// Cards this far beyond the visible part of the canvas are drawn too, so scrolling meets cards.
const MARGIN_PX = 900;

/**
 * The cards in blocks of whole rows, and only the blocks in and near the visible part of the
 * canvas; the rest is two empty boxes of the measured (or estimated) height. A vault of
 * thousands of accounts thus keeps a document, and a clock tick, the size of a screen.
 */
export function CardGrid({ entries, minColumn, single, card, onRendered }: CardGridProps) {
  const root = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  const [range, setRange] = useState<Range>({ first: 0, last: 1 });
  const heights = useRef(new Map<number, number>());

  const columns = single ? 1 : columnCount(width, minColumn);
  const size = chunkSize(columns);
  const chunks = useMemo(() => {
    const out: EntryView[][] = [];
    for (let i = 0; i < entries.length; i += size) out.push(entries.slice(i, i + size));
    return out;
  }, [entries, size]);

  // Where each block starts, with the gap between blocks; the last item is the total height.
  const offsets = (() => {
    const out = [0];
    chunks.forEach((chunk, i) => {
      const h = heights.current.get(i) ?? estimatedHeight(chunk.length, columns);
      out.push((out[i] ?? 0) + h + GAP_PX);
    });
    return out;
  })();
  const offsetsRef = useRef(offsets);
  offsetsRef.current = offsets;

  const update = useCallback(() => {
    const el = root.current;
    const scroller = el && scrollParent(el);
    if (!el) return;
    const view = scroller ? scroller.getBoundingClientRect() : { top: 0, bottom: innerHeight };
    const top = el.getBoundingClientRect().top;
    const next = blockRange(offsetsRef.current, view.top - top - MARGIN_PX, view.bottom - top + MARGIN_PX);
    setRange((before) => (before.first === next.first && before.last === next.last ? before : next));
  }, []);

  useLayoutEffect(() => {
    const el = root.current;
    if (!el) return;
    const scroller = scrollParent(el);
    setWidth(el.clientWidth);
    const resize = new ResizeObserver(() => {
      setWidth(el.clientWidth);
      update();
    });
    resize.observe(el);
    if (scroller) resize.observe(scroller);
    const target: HTMLElement | Window = scroller ?? window;
    target.addEventListener('scroll', update, { passive: true });
    return () => {
      resize.disconnect();
      target.removeEventListener('scroll', update);
    };
  }, []);

  const first = Math.min(range.first, Math.max(0, chunks.length - 1));
  const last = Math.min(range.last, chunks.length - 1);

  useLayoutEffect(() => {
    const el = root.current;
    if (!el) return;
    let changed = false;
    for (const block of el.querySelectorAll<HTMLElement>('[data-chunk]')) {
      const index = Number(block.dataset.chunk);
      const h = block.offsetHeight;
      if (heights.current.get(index) !== h) {
        heights.current.set(index, h);
        changed = true;
      }
    }
    onRendered(chunks.slice(first, last + 1).flat());
    // Measured blocks may leave room for more, or need fewer.
    if (changed) update();
  });

  const template = `repeat(${columns}, minmax(0, 1fr))`;
  const total = offsets[chunks.length] ?? 0;
  const before = offsets[first] ?? 0;
  const after = Math.max(0, total - (offsets[last + 1] ?? total));
  return (
    <div ref={root} class="qiro-card-grid">
      {before > 0 && <div class="qiro-card-space" style={{ height: `${before}px` }} />}
      {chunks.slice(first, last + 1).map((chunk, k) => {
        const i = first + k;
        const start = i * size;
        return (
          <div key={i} data-chunk={i} class="qiro-card-block" style={{ gridTemplateColumns: template }}>
            {chunk.map((entry, j) => card(entry, start + j))}
          </div>
        );
      })}
      {after > 0 && <div class="qiro-card-space" style={{ height: `${after}px` }} />}
    </div>
  );
}
