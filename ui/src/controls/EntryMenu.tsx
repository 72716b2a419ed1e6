import { useEffect, useId, useLayoutEffect, useRef, useState } from 'preact/hooks';
import type { JSX } from 'preact';
import { Glyph, Icon } from './Icon';
import { SORT_GLYPH, type IconName } from './icons';
import { menuMove, menuOrigin, menuTop, moveFocus, type Box } from './menuLogic';
import './EntryMenu.css';

export interface MenuItem {
  label: string;
  icon?: IconName;
  /** When present the item is a single-choice item with this state. */
  checked?: boolean;
  disabled?: boolean;
  danger?: boolean;
  run: () => void;
}

export interface EntryMenuProps {
  label: string;
  /** `sort` draws the sort glyph. */
  icon?: IconName | 'sort';
  hint?: string;
  items: readonly MenuItem[];
}

/** A trigger button with a small command menu that floats in window coordinates. */
export function EntryMenu({ label, icon = 'more', hint, items }: EntryMenuProps) {
  const id = useId();
  const trigger = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  // The trigger's box when the menu opened; the menu does not follow it while open.
  const [anchor, setAnchor] = useState<Box | null>(null);
  const open = anchor !== null;

  const close = (refocus: boolean) => {
    setAnchor(null);
    if (refocus) trigger.current?.focus();
  };

  const toggle = () => {
    if (open) {
      close(true);
      return;
    }
    const r = trigger.current?.getBoundingClientRect();
    if (r) setAnchor({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
  };

  useLayoutEffect(() => {
    const el = menu.current;
    if (!anchor || !el) return;
    const origin = menuOrigin(anchor, window.innerWidth);
    el.style.left = `${origin.left}px`;
    el.style.top = `${origin.top}px`;
    el.style.top = `${menuTop(anchor, origin.top, el.offsetHeight, window.innerHeight)}px`;
    const buttons = itemButtons(el);
    buttons[
      moveFocus(
        items.map((i) => i.disabled === true),
        -1,
        'first',
      )
    ]?.focus();
  }, [anchor]);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: PointerEvent) => {
      const target = e.target as Node | null;
      if (target && (menu.current?.contains(target) || trigger.current?.contains(target))) return;
      close(false);
    };
    const onResize = () => close(false);
    document.addEventListener('pointerdown', onPress, true);
    window.addEventListener('resize', onResize);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      window.removeEventListener('resize', onResize);
    };
  }, [open]);

  const onTriggerKey = (e: JSX.TargetedKeyboardEvent<HTMLButtonElement>) => {
    if (e.key !== 'ArrowDown') return;
    e.preventDefault();
    toggle();
  };

  const onMenuKey = (e: JSX.TargetedKeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      close(true);
      return;
    }
    if (e.key === 'Tab') {
      close(false);
      return;
    }
    const move = menuMove(e.key);
    if (!move) return;
    e.preventDefault();
    const buttons = itemButtons(e.currentTarget);
    const from = buttons.indexOf(document.activeElement as HTMLButtonElement);
    buttons[
      moveFocus(
        items.map((i) => i.disabled === true),
        from,
        move,
      )
    ]?.focus();
  };

  const onFocusOut = (e: JSX.TargetedFocusEvent<HTMLDivElement>) => {
    const to = e.relatedTarget as Node | null;
    if (to && !menu.current?.contains(to) && !trigger.current?.contains(to)) close(false);
  };

  const choose = (item: MenuItem) => {
    // Focus is back on the trigger before the action runs, so a dialog it opens returns there.
    close(true);
    item.run();
  };

  return (
    <>
      <button
        ref={trigger}
        type="button"
        class="qiro-menu-trigger"
        aria-label={label}
        title={hint ?? label}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? id : undefined}
        onClick={toggle}
        onKeyDown={onTriggerKey}
      >
        {icon === 'sort' ? <Glyph paths={[SORT_GLYPH]} /> : <Icon name={icon} />}
      </button>
      {open && (
        <div
          ref={menu}
          id={id}
          class="qiro-menu"
          role="menu"
          aria-label={label}
          onKeyDown={onMenuKey}
          onFocusOut={onFocusOut}
        >
          {items.map((item, i) => (
            <button
              key={i}
              type="button"
              tabIndex={-1}
              class={item.danger ? 'qiro-menu-item danger' : 'qiro-menu-item'}
              role={item.checked === undefined ? 'menuitem' : 'menuitemradio'}
              aria-checked={item.checked}
              disabled={item.disabled}
              onClick={() => choose(item)}
            >
              {item.icon && <Icon name={item.icon} />}
              <span class="qiro-menu-label">{item.label}</span>
              {item.checked && <Icon name="check" />}
            </button>
          ))}
        </div>
      )}
    </>
  );
}

function itemButtons(menu: HTMLElement): HTMLButtonElement[] {
  return [...menu.querySelectorAll<HTMLButtonElement>(':scope > .qiro-menu-item')];
}
