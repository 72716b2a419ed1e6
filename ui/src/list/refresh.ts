// Code refreshes: only the newest one may change what the cards show, and a run of failures
// raises one notice, not one per tick.
import type { Commands, EntryView } from '../bridge';

export const CODE_FAILED = 'Cannot generate a code. Check this account’s settings.';

export type CodesReply = Commands['auth_codes']['reply'];

/** `at` in milliseconds since the epoch. */
export type FetchCodes = (ids: string[], at: number, next: boolean) => Promise<CodesReply>;

export interface CodeMaps {
  current: ReadonlyMap<string, string>;
  next: ReadonlyMap<string, string>;
}

export class CodeRefresher {
  private generation = 0;
  private failing = false;

  constructor(
    private readonly fetch: FetchCodes,
    private readonly apply: (maps: CodeMaps) => void,
    private readonly notify: (text: string) => void,
  ) {}

  /** Abandons every refresh still running, e.g. when the list closes. */
  abandon(): void {
    this.generation++;
  }

  async refresh(ids: string[], at: number, withNext: boolean): Promise<void> {
    const mine = ++this.generation;
    let reply: CodesReply;
    try {
      reply = await this.fetch(ids, at, withNext);
    } catch {
      if (mine !== this.generation || this.failing) return;
      this.failing = true;
      this.notify(CODE_FAILED);
      return;
    }
    if (mine !== this.generation) return;
    this.failing = false;
    const current = new Map<string, string>();
    const next = new Map<string, string>();
    ids.forEach((id, i) => {
      const code = reply.codes[i];
      if (code != null) current.set(id, code);
      const following = reply.next?.[i];
      if (withNext && following != null) next.set(id, following);
    });
    this.apply({ current, next });
  }
}

/** The first whole second at which a code of these entries changes (counters change only by an edit). */
export function nextCodeChange(entries: readonly EntryView[], t: number): number {
  let soonest = Infinity;
  for (const e of entries) {
    if (e.type === 'hotp') continue;
    soonest = Math.min(soonest, (Math.floor(t / e.period) + 1) * e.period);
  }
  return soonest;
}
