import { signal, useSignalEffect } from '@preact/signals';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { invoke, messageOr, type EntryView, type VaultAction, type VaultView } from '../bridge';
import { QR_FAILED } from '../generated/coreFacts';
import { EmptyState } from '../controls/EmptyState';
import { TransferDialog, type Transfer } from '../transfer/TransferDialog';
import { createListActions } from './actions';
import { CardGrid } from './CardGrid';
import { createCodeFeed, msToNextTick } from './clock';
import { CodeCard } from './CodeCard';
import type { CardActions, ListContext } from './context';
import { DeleteDialog } from './DeleteDialog';
import { emptyText, filterEntries, sortEntries, type ListView } from './filter';
import { HelpBlock } from './HelpBlock';
import { claimPendingCode, focusTarget } from '../shell/focusTargets';
import { dropped, movedByOne } from './reorder';
import { useDrag } from './useDrag';
import './EntryList.css';

export interface EntryListProps {
  data: VaultView;
  query: string;
  view: ListView;
  dispatch: (action: VaultAction) => Promise<VaultView>;
  edit: (entry: EntryView) => void;
  add: () => void;
  notify: (text: string) => void;
  /** Narrower columns while the editor takes the side of the workspace. */
  editorOpen?: boolean;
}

const NARROW = '(max-width: 800px)';

function useNarrow(): boolean {
  const [narrow, setNarrow] = useState(() => matchMedia(NARROW).matches);
  useEffect(() => {
    const query = matchMedia(NARROW);
    const change = () => setNarrow(query.matches);
    query.addEventListener('change', change);
    return () => query.removeEventListener('change', change);
  }, []);
  return narrow;
}

/**
 * After an action that takes a card out of the shown list, the keyboard goes on to the card
 * that took its place (the one before it, when it was last), or to the search field.
 */
function carryFocus(shown: () => readonly EntryView[], id: string): () => void {
  const index = shown().findIndex((e) => e.id === id);
  return () =>
    // After the update and after a closing dialog has given focus back.
    setTimeout(() => {
      const now = shown();
      if (now.some((e) => e.id === id)) return;
      const next = now[Math.min(index, now.length - 1)];
      const card = next && document.querySelector(`[data-card="${CSS.escape(next.id)}"]`);
      const control =
        card?.querySelector<HTMLElement>('.qiro-code:not(:disabled)') ??
        card?.querySelector<HTMLElement>('.qiro-menu-trigger');
      if (control) control.focus();
      else focusTarget('search');
    }, 0);
}

function sameEntries(a: readonly EntryView[], b: readonly EntryView[]): boolean {
  return a.length === b.length && a.every((e, i) => e === b[i]);
}

export function EntryList(props: EntryListProps) {
  const { data, query, view } = props;
  const { hide, showNext, compact, sort } = data.prefs;
  const latest = useRef(props);
  latest.current = props;

  const sorted = useMemo(() => sortEntries(data.entries, sort), [data.entries, sort]);
  const shown = useMemo(() => filterEntries(sorted, view, query), [sorted, view, query]);
  const shownRef = useRef(shown);
  shownRef.current = shown;

  const [transfer, setTransfer] = useState<Transfer | null>(null);
  const [purgeEntry, setPurgeEntry] = useState<EntryView | null>(null);
  const refocus = useRef('');

  const local = useMemo(() => {
    const feed = createCodeFeed(
      (ids, at, next) => invoke('auth_codes', { ids, at, next }),
      (text) => latest.current.notify(text),
    );
    const { busy, run, copy } = createListActions(() => ({ ...latest.current, invoke, now: Date.now }));
    const revealed = signal<ReadonlySet<string>>(new Set());
    const rendered = signal<EntryView[]>([]);
    const prefs = signal({ hide, showNext });

    const reorder = (ids: string[] | null, focusId: string) => {
      if (!ids || busy.value) return;
      refocus.current = focusId;
      void run({ type: 'reorder', ids });
    };
    const shownIds = () => shownRef.current.map((e) => e.id);

    const actions: Omit<CardActions, 'press'> = {
      copy: (entry, next) => void copy(entry.id, next),
      favorite: (entry) => void run({ type: 'favorite', id: entry.id }),
      advance: (entry) => void run({ type: 'advance', id: entry.id }),
      edit: (entry) => {
        if (!busy.value) latest.current.edit(entry);
      },
      transfer: (entry) =>
        void invoke('auth_transfer_qr', { id: entry.id }).then(setTransfer, (error: unknown) =>
          latest.current.notify(messageOr(error, QR_FAILED)),
        ),
      move: (entry, step) => {
        const onHandle = (document.activeElement as HTMLElement | null)?.dataset.handle === entry.id;
        reorder(movedByOne(shownIds(), entry.id, step), onHandle ? entry.id : '');
      },
      trash: (entry) => void run({ type: 'delete', id: entry.id }).then(carryFocus(() => shownRef.current, entry.id)),
      restore: (entry) =>
        void run({ type: 'restore', id: entry.id }).then(carryFocus(() => shownRef.current, entry.id)),
      purge: (entry) => setPurgeEntry(entry),
      toggleReveal: (id) => {
        const next = new Set(revealed.value);
        if (!next.delete(id)) next.add(id);
        revealed.value = next;
      },
    };
    const drop = (id: string, target: string, after: boolean) => reorder(dropped(shownIds(), id, target, after), id);
    return { feed, busy, revealed, rendered, prefs, run, actions, drop };
  }, []);

  const drag = useDrag(
    () => !local.busy.value,
    (id, target, after) => local.drop(id, target, after),
  );
  const ctx = useMemo<ListContext>(
    () => ({
      clock: local.feed.clock,
      codes: local.feed.codes,
      busy: local.busy,
      revealed: local.revealed,
      drag: drag.drag,
      actions: { ...local.actions, press: drag.press },
    }),
    [],
  );

  useEffect(() => {
    let timer = 0;
    const tick = () => {
      local.feed.tick();
      timer = window.setTimeout(tick, msToNextTick(Date.now()));
    };
    timer = window.setTimeout(tick, msToNextTick(Date.now()));
    return () => {
      clearTimeout(timer);
      local.feed.stop();
    };
  }, []);

  useEffect(() => {
    local.prefs.value = { hide, showNext };
  }, [hide, showNext]);

  // Codes only for cards in the document, outside Trash and not hidden.
  useSignalEffect(() => {
    const { hide: hiding, showNext: next } = local.prefs.value;
    const revealed = local.revealed.value;
    const wanted = local.rendered.value.filter((e) => !e.deleted && (!hiding || revealed.has(e.id)));
    local.feed.want(wanted, next);
  });

  // A moved card may be drawn anew: give its handle the focus back for the next Alt+arrow.
  useLayoutEffect(() => {
    const id = refocus.current;
    if (!id) return;
    const handle = document.querySelector<HTMLElement>(`[data-handle="${CSS.escape(id)}"]`);
    if (handle && document.activeElement !== handle) handle.focus();
    if (!local.busy.value) refocus.current = '';
  });

  const narrow = useNarrow();
  const empty = emptyText(view, query);
  const last = shown.length - 1;

  return (
    <div class="qiro-entry-list">
      {shown.length === 0 && (
        <EmptyState
          text={empty.text}
          {...(empty.addFirst ? { action: 'Add your first account', onaction: () => latest.current.add() } : {})}
        />
      )}
      <HelpBlock clock={ctx.clock} />
      <CardGrid
        entries={shown}
        minColumn={props.editorOpen ? 280 : 320}
        single={compact || narrow}
        onRendered={(entries) => {
          if (!sameEntries(entries, local.rendered.peek())) local.rendered.value = entries;
          claimPendingCode(shownRef.current, entries);
        }}
        card={(entry, i) => (
          <CodeCard
            key={entry.id}
            entry={entry}
            first={i === 0}
            last={i === last}
            hide={hide}
            showNext={showNext}
            ctx={ctx}
          />
        )}
      />
      {transfer && <TransferDialog transfer={transfer} close={() => setTransfer(null)} />}
      {purgeEntry && (
        <DeleteDialog
          entry={purgeEntry}
          busy={local.busy}
          close={() => setPurgeEntry(null)}
          confirm={() => {
            const carry = carryFocus(() => shownRef.current, purgeEntry.id);
            void local.run({ type: 'purge', id: purgeEntry.id }).then(() => {
              setPurgeEntry(null);
              carry();
            });
          }}
        />
      )}
    </div>
  );
}
