import { memo } from 'preact/compat';
import type { JSX } from 'preact';
import type { EntryView } from '../bridge';
import { EntryMenu, type MenuItem } from '../controls/EntryMenu';
import { Icon } from '../controls/Icon';
import {
  countdownText,
  displayedCode,
  entryInitials,
  hasNickname,
  labelName,
  metaLine,
  secondsLeft,
  title,
  HIDDEN_CODE,
} from './card';
import type { Clock } from './clock';
import type { ListContext } from './context';
import './CodeCard.css';

export interface CodeCardProps {
  entry: EntryView;
  first: boolean;
  last: boolean;
  hide: boolean;
  showNext: boolean;
  ctx: ListContext;
}

// The only parts of a card that change every second.
function Countdown({ entry, clock }: { entry: EntryView; clock: Clock }) {
  return <span class="qiro-countdown muted">{countdownText(entry, clock.second.value)}</span>;
}

function TimeBar({ period, clock }: { period: number; clock: Clock }) {
  return (
    <progress
      class="qiro-time-bar"
      aria-label="Seconds until code changes"
      max={period}
      value={secondsLeft(period, clock.second.value)}
    />
  );
}

function menuItems(entry: EntryView, first: boolean, last: boolean, busy: boolean, ctx: ListContext): MenuItem[] {
  const a = ctx.actions;
  if (entry.deleted) {
    return [
      { label: 'Restore', icon: 'undo', disabled: busy, run: () => a.restore(entry) },
      { label: 'Delete permanently', icon: 'trash', danger: true, run: () => a.purge(entry) },
    ];
  }
  return [
    { label: 'Edit', icon: 'pencil', disabled: busy, run: () => a.edit(entry) },
    { label: 'Transfer', icon: 'send', run: () => a.transfer(entry) },
    { label: 'Move up', icon: 'cu', disabled: busy || first, run: () => a.move(entry, -1) },
    { label: 'Move down', icon: 'cd', disabled: busy || last, run: () => a.move(entry, 1) },
    { label: 'Trash', icon: 'trash', danger: true, disabled: busy, run: () => a.trash(entry) },
  ];
}

export const CodeCard = memo(function CodeCard({ entry, first, last, hide, showNext, ctx }: CodeCardProps) {
  const busy = ctx.busy.value;
  const drag = ctx.drag.value;
  const a = ctx.actions;
  const name = labelName(entry);
  const meta = metaLine(entry);
  const hotp = entry.type === 'hotp';
  const hidden = hide && !ctx.revealed.value.has(entry.id);
  const maps = ctx.codes.value;
  const dragged = drag.active && drag.id === entry.id;
  const marker =
    drag.active && drag.target === entry.id && !dragged ? (drag.after ? ' drop-after' : ' drop-before') : '';

  const onHandleKey = (e: JSX.TargetedKeyboardEvent<HTMLButtonElement>) => {
    if (!e.altKey || (e.key !== 'ArrowUp' && e.key !== 'ArrowDown')) return;
    e.preventDefault();
    a.move(entry, e.key === 'ArrowUp' ? -1 : 1);
  };

  return (
    <div
      class={`qiro-card${dragged ? ' dragged' : ''}${marker}`}
      data-card={entry.id}
      role="group"
      aria-label={title(entry)}
    >
      <button
        type="button"
        class="qiro-card-icon"
        data-handle={entry.id}
        aria-label={`Reorder ${name}`}
        title="Drag to reorder · Alt + ↑/↓"
        aria-keyshortcuts="Alt+ArrowUp Alt+ArrowDown"
        // Not `disabled` while busy: a disabled button drops focus, and a second Alt+↓ must find it.
        disabled={entry.deleted}
        aria-disabled={busy ? 'true' : undefined}
        onPointerDown={(e) => a.press(entry, e)}
        onKeyDown={onHandleKey}
      >
        {entryInitials(entry)}
      </button>
      <div class="qiro-card-body">
        <div class="qiro-card-head">
          <div class="qiro-card-names">
            <div class="qiro-card-title">{title(entry)}</div>
            {hasNickname(entry) && <div class="qiro-card-issuer muted">{entry.issuer}</div>}
            {meta !== '' && (
              <div class="qiro-card-meta muted" title={meta}>
                {meta}
              </div>
            )}
          </div>
          <div class="qiro-card-tools">
            {!entry.deleted && (
              <button
                type="button"
                class={`qiro-bookmark${entry.favorite ? ' on' : ''}`}
                aria-label={entry.favorite ? 'Remove bookmark' : 'Bookmark entry'}
                title={entry.favorite ? 'Remove bookmark' : 'Bookmark entry'}
                aria-pressed={entry.favorite}
                disabled={busy}
                onClick={() => a.favorite(entry)}
              >
                <Icon name="bookmark" filled={entry.favorite} />
              </button>
            )}
            <EntryMenu label={`Actions for ${name}`} items={menuItems(entry, first, last, busy, ctx)} />
          </div>
        </div>
        {!entry.deleted && (
          <>
            <div class="qiro-code-line">
              <button
                type="button"
                class="qiro-code"
                aria-label={`Copy code for ${entry.issuer} ${entry.account}`}
                aria-describedby={`qiro-code-${entry.id}`}
                disabled={busy}
                onClick={() => a.copy(entry, false)}
              >
                {/* The label names the account; the code itself is read as the description. */}
                <span id={`qiro-code-${entry.id}`}>{displayedCode(maps.current.get(entry.id), hidden)}</span>
              </button>
              {hide && (
                <button type="button" class="quiet qiro-reveal" onClick={() => a.toggleReveal(entry.id)}>
                  {hidden ? 'Reveal' : 'Hide'}
                </button>
              )}
              <span class="spacer" />
              <Countdown entry={entry} clock={ctx.clock} />
            </div>
            {showNext && !hotp && (
              <button
                type="button"
                class="quiet muted qiro-next"
                aria-label={`Copy next code for ${entry.issuer}`}
                onClick={() => a.copy(entry, true)}
              >
                Next: {hidden ? HIDDEN_CODE : displayedCode(maps.next.get(entry.id), false)}
              </button>
            )}
            {hotp ? (
              <button type="button" class="qiro-advance" disabled={busy} onClick={() => a.advance(entry)}>
                Next code
              </button>
            ) : (
              <TimeBar period={entry.period} clock={ctx.clock} />
            )}
          </>
        )}
      </div>
    </div>
  );
});
