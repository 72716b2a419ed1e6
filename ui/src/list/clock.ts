// The list's clock and the feed that keeps the shown codes current.
import { computed, signal, type ReadonlySignal } from '@preact/signals';
import type { EntryView } from '../bridge';
import { CodeRefresher, nextCodeChange, type CodeMaps, type FetchCodes } from './refresh';

/** A tick lands this long after the second it is for has begun: timers never fire early. */
export const TICK_LATE_MS = 5;

/**
 * How long until the list's next tick: just past the next whole second, when countdowns and
 * codes can change. One wake-up a second where a fixed interval needs several to show each
 * second on time.
 */
export function msToNextTick(nowMs: number): number {
  const into = ((nowMs % 1000) + 1000) % 1000;
  return into < TICK_LATE_MS ? TICK_LATE_MS - into : 1000 - into + TICK_LATE_MS;
}

export interface Clock {
  /** Seconds since the epoch, with fraction; set every tick (once a second). */
  now: ReadonlySignal<number>;
  /** Whole seconds: what countdowns read, so they change once a second, not every tick. */
  second: ReadonlySignal<number>;
}

const EMPTY: CodeMaps = { current: new Map(), next: new Map() };

/**
 * Asks the core for codes only when one can have changed: when the cards asked for change
 * (scrolling, a new vault view, "Show next") or a period boundary passes. A tick in between
 * costs one comparison, whatever the size of the vault.
 */
export function createCodeFeed(fetch: FetchCodes, notify: (text: string) => void, nowMs: () => number = Date.now) {
  const now = signal(nowMs() / 1000);
  const second = computed(() => Math.floor(now.value));
  const codes = signal<CodeMaps>(EMPTY);
  const refresher = new CodeRefresher(fetch, (maps) => (codes.value = maps), notify);
  let wanted: EntryView[] = [];
  let withNext = false;
  let nextChange = Infinity;

  function run(): void {
    // peek: whoever calls this must not come to depend on the clock.
    const t = Math.floor(now.peek());
    nextChange = nextCodeChange(wanted, t);
    if (wanted.length === 0) {
      refresher.abandon();
      codes.value = EMPTY;
      return;
    }
    void refresher.refresh(
      wanted.map((e) => e.id),
      t * 1000,
      withNext,
    );
  }

  return {
    clock: { now, second } as Clock,
    codes: codes as ReadonlySignal<CodeMaps>,
    /** The cards whose codes are shown (not hidden, not in Trash). */
    want(entries: EntryView[], next: boolean): void {
      wanted = entries;
      withNext = next;
      run();
    },
    tick(): void {
      now.value = nowMs() / 1000;
      if (now.peek() >= nextChange) run();
    },
    stop(): void {
      refresher.abandon();
    },
  };
}

export type CodeFeed = ReturnType<typeof createCodeFeed>;
