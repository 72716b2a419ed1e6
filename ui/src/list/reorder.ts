// The id lists a reorder sends: always the shown list, so hidden entries keep their places.

/** The shown ids with `id` swapped with its neighbour, or null when there is none. */
export function movedByOne(ids: readonly string[], id: string, step: -1 | 1): string[] | null {
  const at = ids.indexOf(id);
  const to = at + step;
  if (at < 0 || to < 0 || to >= ids.length) return null;
  const next = [...ids];
  next[at] = ids[to] as string;
  next[to] = id;
  return next;
}

/** The shown ids with `dragged` taken out and put before (or after) `target`. */
export function dropped(ids: readonly string[], dragged: string, target: string, after: boolean): string[] | null {
  if (dragged === target || !ids.includes(dragged)) return null;
  const rest = ids.filter((id) => id !== dragged);
  const at = rest.indexOf(target);
  if (at < 0) return null;
  rest.splice(after ? at + 1 : at, 0, dragged);
  return rest;
}

export const DRAG_THRESHOLD = 6;

export function pastThreshold(dx: number, dy: number): boolean {
  return Math.hypot(dx, dy) >= DRAG_THRESHOLD;
}
