import type { JSX } from 'preact';
import { useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { messageOr } from '../bridge';
import type { PaletteEntry } from './entries';
import { activeResult, paletteMove } from './paletteKeys';
import { commandsOnly, paletteResults } from './search';
import './CommandPalette.css';

export interface CommandPaletteProps {
  label: string;
  entries: readonly PaletteEntry[];
  /** Carries out a result; a failure's message shows in the palette, which stays open. */
  onselect: (id: string) => Promise<void>;
  onclose: () => void;
}

const OPEN_FAILED = 'Could not open this result. Your current work is still here.';

export function CommandPalette({ label, entries, onselect, onclose }: CommandPaletteProps) {
  const dialog = useRef<HTMLDialogElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const mounted = useRef(true);
  const [queryText, setQueryText] = useState('');
  const [scope, setScope] = useState<'all' | 'commands'>('all');
  const [active, setActive] = useState(0);
  const [selecting, setSelecting] = useState(false);
  const [error, setError] = useState('');
  const scrollPending = useRef(false);

  const results = useMemo(() => paletteResults(entries, queryText, scope), [entries, queryText, scope]);
  const n = results.length;
  const shown = activeResult(active, n);

  useLayoutEffect(() => {
    const el = dialog.current;
    const remembered = document.activeElement;
    el?.showModal();
    input.current?.focus();
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (el?.open) el.close();
      // Only when focus fell to nothing: a control that took it meanwhile keeps it.
      setTimeout(() => {
        const now = document.activeElement;
        if (remembered instanceof HTMLElement && remembered.isConnected && (now === null || now === document.body))
          remembered.focus();
      }, 0);
    };
  }, []);

  useLayoutEffect(() => {
    if (!scrollPending.current) return;
    scrollPending.current = false;
    if (shown !== null) list.current?.querySelector(`#qiro-result-${shown}`)?.scrollIntoView({ block: 'nearest' });
  });

  const changeQuery = (text: string, nextScope = scope) => {
    setQueryText(text);
    setScope(nextScope);
    setActive(0);
    setError('');
  };

  const close = () => {
    if (!selecting) onclose();
  };

  const open = async (k: number) => {
    const result = results[k];
    if (!result || selecting) return;
    setSelecting(true);
    setError('');
    try {
      await onselect(result.id);
      onclose();
    } catch (e) {
      if (mounted.current) setError(messageOr(e, OPEN_FAILED));
    } finally {
      if (mounted.current) setSelecting(false);
    }
  };

  const onDialogKey = (e: JSX.TargetedKeyboardEvent<HTMLDialogElement>) => {
    if (e.key !== 'Escape' || e.isComposing) return;
    // The main screen never sees the palette's Escape, even while a selection runs.
    e.preventDefault();
    e.stopPropagation();
    close();
  };

  const onInputKey = (e: JSX.TargetedKeyboardEvent<HTMLInputElement>) => {
    if (e.isComposing || e.keyCode === 229) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      if (shown !== null) void open(shown);
      return;
    }
    const next = paletteMove(e.key, active, n);
    if (next === null) return;
    e.preventDefault();
    setActive(next);
    scrollPending.current = true;
  };

  const commandsPressed = commandsOnly(queryText, scope);

  return (
    <dialog
      ref={dialog}
      class="qiro-palette"
      aria-label={label}
      onKeyDown={onDialogKey}
      onCancel={(e) => {
        e.preventDefault();
        close();
      }}
      onPointerDown={(e) => {
        if (e.target === e.currentTarget) close();
      }}
    >
      <div class="qiro-palette-panel">
        <div class="qiro-palette-search">
          <input
            ref={input}
            type="text"
            role="combobox"
            aria-expanded="true"
            aria-controls="qiro-search-results"
            aria-activedescendant={shown === null ? undefined : `qiro-result-${shown}`}
            aria-label={label}
            placeholder="Search, or type > for commands…"
            autocomplete="off"
            spellcheck={false}
            value={queryText}
            onInput={(e) => changeQuery(e.currentTarget.value)}
            onKeyDown={onInputKey}
          />
          <button
            type="button"
            class="qiro-palette-close"
            aria-label="Close search"
            disabled={selecting}
            onClick={close}
          >
            ×
          </button>
        </div>
        <div class="qiro-palette-scope" role="group" aria-label="Search scope">
          <button
            type="button"
            aria-pressed={!commandsPressed}
            onClick={() => {
              changeQuery(queryText.replace(/^>\s*/u, ''), 'all');
              input.current?.focus();
            }}
          >
            All
          </button>
          <button
            type="button"
            aria-pressed={commandsPressed}
            onClick={() => {
              changeQuery(queryText, 'commands');
              input.current?.focus();
            }}
          >
            &gt; Commands
          </button>
          <span class="spacer" />
          <span class="qiro-palette-count muted">{n} results</span>
        </div>
        {error !== '' && (
          <div class="qiro-palette-error error" role="alert">
            {error}
          </div>
        )}
        <div
          ref={list}
          id="qiro-search-results"
          class="qiro-palette-results"
          role="listbox"
          aria-label="Search results"
          aria-busy={selecting}
        >
          {results.map((r, i) => (
            <button
              key={r.id}
              type="button"
              id={`qiro-result-${i}`}
              role="option"
              class="qiro-palette-result"
              aria-selected={i === shown}
              disabled={selecting}
              tabIndex={-1}
              onClick={() => void open(i)}
            >
              <span class="qiro-palette-text">
                <span class="qiro-palette-title">{r.title}</span>
                {r.subtitle && <span class="qiro-palette-subtitle muted">{r.subtitle}</span>}
              </span>
              <span class="qiro-palette-kind muted">{r.command ? 'Command' : 'Open'} ↵</span>
            </button>
          ))}
        </div>
        {n === 0 && (
          <div class="qiro-palette-empty muted">
            <strong>No matches</strong>
            <span>Try another word, or browse commands.</span>
          </div>
        )}
        <div class="qiro-palette-footer muted">
          <span>↑ ↓ Navigate · Enter Open</span>
          <span>Esc Close</span>
        </div>
      </div>
    </dialog>
  );
}
