import { EmptyState } from '../../controls/EmptyState';
import type { EntryListProps } from '../slotProps';
import './Placeholder.css';

/** Stands where the entry list goes until it is built. */
export function ListPlaceholder({ data, view, add }: EntryListProps) {
  const count = data.entries.filter((e) => (view === 'trash' ? e.deleted : !e.deleted && (view === 'all' || e.favorite))).length;
  return (
    <div class="qiro-placeholder">
      <EmptyState text={`The account list is not part of this build yet (${count} in this view).`} action="New entry" onaction={add} />
    </div>
  );
}
