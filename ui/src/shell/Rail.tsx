import { Icon } from '../controls/Icon';
import type { IconName } from '../controls/icons';
import { FOCUS_HOME_ATTRIBUTE } from '../controls/focusHome';
import type { RailTool } from './titles';
import './Rail.css';

export interface RailProps {
  focusMode: boolean;
  active: RailTool | null;
  theme: 'light' | 'dark';
  onToggleFocus: () => void;
  onNew: () => void;
  onView: (view: 'all' | 'favorites' | 'trash') => void;
  onSearch: () => void;
  onTheme: () => void;
  onSettings: () => void;
  onLock: () => void;
}

const TOOLS_ID = 'qiro-rail-tools';

export function Rail(p: RailProps) {
  const tool = (
    icon: IconName,
    label: string,
    hint: string,
    run: () => void,
    active = false,
    size = 16,
    extra: Record<string, string> = {},
  ) => (
    <button
      type="button"
      class={active ? 'qiro-rail-button active' : 'qiro-rail-button'}
      aria-label={label}
      title={hint}
      onClick={run}
      {...extra}
    >
      <Icon name={icon} size={size} />
    </button>
  );
  const focusLabel = p.focusMode ? 'Exit focus mode' : 'Enter focus mode';
  return (
    <nav class="qiro-rail" aria-label="Application tools">
      <button
        type="button"
        class="qiro-rail-button qiro-focus-toggle"
        aria-label={focusLabel}
        title={focusLabel}
        aria-expanded={!p.focusMode}
        aria-controls={TOOLS_ID}
        aria-keyshortcuts="Control+Alt+Shift+F Meta+Alt+Shift+F"
        onClick={p.onToggleFocus}
        {...{ [FOCUS_HOME_ATTRIBUTE]: '' }}
      >
        <Icon name="sidebar" />
      </button>
      <div id={TOOLS_ID} class="qiro-rail-tools" inert={p.focusMode} aria-hidden={p.focusMode ? 'true' : undefined}>
        {tool('plus', 'New entry', 'New entry + · Ctrl/⌘ N', p.onNew, p.active === 'new', 22, {
          'aria-keyshortcuts': 'Control+N Meta+N',
        })}
        {tool(
          'list',
          'All entries',
          'All entries',
          () => p.onView('all'),
          p.active === 'all',
          16,
          p.active === 'all' ? { 'aria-current': 'page' } : {},
        )}
        {tool('bookmark', 'Bookmarks', 'Bookmarks', () => p.onView('favorites'), p.active === 'favorites')}
        {tool(
          'search',
          'Search accounts and commands',
          'Search accounts and commands · Ctrl/⌘ K',
          p.onSearch,
          false,
          16,
          {
            'aria-keyshortcuts': 'Control+K Meta+K',
          },
        )}
        {tool('trash', 'Trash', 'Trash', () => p.onView('trash'), p.active === 'trash')}
        <div class="spacer" />
        {tool(p.theme === 'dark' ? 'sun' : 'moon', 'Toggle theme', 'Switch colour theme', p.onTheme)}
        {tool('cog', 'Settings', 'Settings', p.onSettings, p.active === 'settings')}
        {tool('lock', 'Lock vault', 'Lock vault', p.onLock)}
      </div>
    </nav>
  );
}
