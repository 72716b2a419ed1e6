import type { JSX } from 'preact';
import { useEffect, useId, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { Icon } from './Icon';
import { listPlacement } from './pickerPlacement';
import { visibleBand } from './scrollArea';
import { shownIndex } from './pickerValue';
import { NO_TYPE_AHEAD, isTypeAheadKey, pickerMove, typeAhead, type TypeAhead } from './typeahead';
import './OptionPicker.css';

export interface PickerOption<T extends string = string> {
  value: T;
  label: string;
  description?: string;
}

export interface OptionPickerProps<T extends string = string> {
  label: string;
  value: T;
  options: readonly PickerOption<T>[];
  onchange: (value: T) => void;
  disabled?: boolean;
  /** Show no choice, rather than the first, for a value none of the options has. */
  blankWhenUnlisted?: boolean;
}

/** A single-choice drop-down list with descriptions, reachable with the keyboard alone. */
export function OptionPicker<T extends string>({
  label,
  value,
  options,
  onchange,
  disabled = false,
  blankWhenUnlisted = false,
}: OptionPickerProps<T>) {
  const captionId = useId();
  const listId = useId();
  const root = useRef<HTMLDivElement>(null);
  const trigger = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const typed = useRef<TypeAhead>(NO_TYPE_AHEAD);
  // The option to focus once it is on screen.
  const pendingFocus = useRef<number | null>(null);

  const shown = shownIndex(
    options.map((o) => o.value),
    value,
    blankWhenUnlisted,
  );
  const current = Math.max(0, shown);

  const focusOption = (i: number) => {
    setActive(i);
    pendingFocus.current = i;
  };

  // Placed before its option takes focus, which would scroll it into sight.
  useLayoutEffect(() => {
    const box = list.current;
    const button = trigger.current;
    if (!open || !box || !button) return;
    const place = listPlacement(button.getBoundingClientRect(), visibleBand(button), box.offsetHeight);
    if (place.maxHeight !== null) box.style.maxHeight = `${place.maxHeight}px`;
    box.style.top = `${button.offsetTop + place.offset}px`;
  }, [open]);

  useLayoutEffect(() => {
    const i = pendingFocus.current;
    if (i === null || !list.current) return;
    pendingFocus.current = null;
    list.current.querySelectorAll<HTMLButtonElement>('[role="option"]')[i]?.focus();
  });

  const openList = () => {
    if (disabled) return;
    typed.current = NO_TYPE_AHEAD;
    setOpen(true);
    focusOption(current);
  };

  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) trigger.current?.focus();
  };

  useEffect(() => {
    if (!open) return;
    const onPress = (e: PointerEvent) => {
      if (!root.current?.contains(e.target as Node | null)) close(false);
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => document.removeEventListener('pointerdown', onPress, true);
  }, [open]);

  const choose = (option: PickerOption<T>) => {
    onchange(option.value);
    close(true);
  };

  const onKeyDown = (e: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Tab') {
      if (open) close(false);
      return;
    }
    if (e.key === 'Escape') {
      // Closed, Escape belongs to the window (it closes the editor).
      if (!open) return;
      e.preventDefault();
      e.stopPropagation();
      close(true);
      return;
    }
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp' || e.key === 'Home' || e.key === 'End') {
      e.preventDefault();
      if (!open) {
        openList();
        return;
      }
      const next = pickerMove(e.key, active, options.length);
      if (next !== null) focusOption(next);
      return;
    }
    if (open && isTypeAheadKey(e)) {
      e.preventDefault();
      const { state, index } = typeAhead(
        typed.current,
        e.key,
        Date.now(),
        options.map((o) => o.label),
      );
      typed.current = state;
      if (index >= 0) focusOption(index);
    }
  };

  const onFocusOut = (e: JSX.TargetedFocusEvent<HTMLDivElement>) => {
    const to = e.relatedTarget as Node | null;
    if (open && to && !root.current?.contains(to)) close(false);
  };

  return (
    <div
      ref={root}
      class="qiro-picker"
      role="group"
      aria-labelledby={captionId}
      onKeyDown={onKeyDown}
      onFocusOut={onFocusOut}
    >
      <span id={captionId} class="qiro-picker-caption">
        {label}
      </span>
      <button
        ref={trigger}
        type="button"
        class="qiro-picker-trigger"
        role="combobox"
        aria-labelledby={captionId}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-controls={open ? listId : undefined}
        disabled={disabled}
        onClick={() => (open ? close(true) : openList())}
      >
        <span class="qiro-picker-value">{options[shown]?.label ?? ''}</span>
        <Icon name="cd" size={14} />
      </button>
      {open && (
        <div ref={list} id={listId} class="qiro-picker-list" role="listbox" aria-labelledby={captionId}>
          {options.map((option, i) => {
            const selected = option.value === value;
            return (
              <button
                key={option.value}
                type="button"
                role="option"
                class="qiro-picker-option"
                aria-selected={selected}
                tabIndex={i === active ? 0 : -1}
                onFocus={() => setActive(i)}
                onClick={() => choose(option)}
              >
                <span class="qiro-picker-text">
                  <span>{option.label}</span>
                  {option.description && <span class="qiro-picker-description">{option.description}</span>}
                </span>
                <span class="qiro-picker-check">{selected && <Icon name="check" size={14} />}</span>
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
