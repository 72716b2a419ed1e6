import type { SortKey } from '../bridge';
import { EntryMenu } from '../controls/EntryMenu';
import { sortHint } from './titles';
import './Toolbar.css';

const SORTS: [string, SortKey][] = [
  ['Service name', 'issuer'],
  ['Account name', 'account'],
  ['Recently used', 'recent'],
  ['Frequently used', 'frequent'],
  ['Custom order', 'custom'],
];

export interface ToolbarProps {
  query: string;
  onQuery: (text: string) => void;
  /** Enter in the search field. */
  onEnter: () => void;
  sort: SortKey;
  onSort: (sort: SortKey) => void;
}

/** The search field and the sort menu over the entry list. */
export function Toolbar({ query, onQuery, onEnter, sort, onSort }: ToolbarProps) {
  return (
    <div class="qiro-toolbar">
      <input
        type="text"
        role="searchbox"
        class="qiro-search"
        aria-label="Search accounts"
        placeholder="Search accounts…"
        autocomplete="off"
        spellcheck={false}
        value={query}
        onInput={(e) => onQuery(e.currentTarget.value)}
        onKeyDown={(e) => {
          // Not while an input method is composing: its Enter commits the text.
          if (e.key === 'Enter' && !e.isComposing) onEnter();
        }}
      />
      <EntryMenu
        label="Sort entries"
        icon="sort"
        hint={sortHint(sort)}
        items={SORTS.map(([label, key]) => ({ label, checked: key === sort, run: () => onSort(key) }))}
      />
    </div>
  );
}
