// What every card of one list shares: the clock, the codes, the busy flag, the drag and the
// actions. One object for the list's life, so cards re-render only for their own changes.
import type { ReadonlySignal, Signal } from '@preact/signals';
import type { EntryView } from '../bridge';
import type { Clock } from './clock';
import type { CodeMaps } from './refresh';

export interface DragView {
  id: string;
  active: boolean;
  /** The card the dragged one would land next to; empty when none. */
  target: string;
  after: boolean;
}

export const NO_DRAG: DragView = { id: '', active: false, target: '', after: false };

export interface CardActions {
  copy(entry: EntryView, next: boolean): void;
  favorite(entry: EntryView): void;
  advance(entry: EntryView): void;
  edit(entry: EntryView): void;
  transfer(entry: EntryView): void;
  move(entry: EntryView, step: -1 | 1): void;
  trash(entry: EntryView): void;
  restore(entry: EntryView): void;
  purge(entry: EntryView): void;
  toggleReveal(id: string): void;
  press(entry: EntryView, event: PointerEvent): void;
}

export interface ListContext {
  clock: Clock;
  codes: ReadonlySignal<CodeMaps>;
  busy: ReadonlySignal<boolean>;
  revealed: Signal<ReadonlySet<string>>;
  drag: ReadonlySignal<DragView>;
  actions: CardActions;
}
