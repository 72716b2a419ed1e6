// The page keeps the vault's view by applying the changes the core reports (`VaultChange`):
// a copy of one code at 10000 accounts sends one entry back, not all of them.
import type { EntryView, VaultChange, VaultView } from '../bridge';

/**
 * The view after `change`: `view` itself when the change is already in it (an older
 * revision), `null` when a change between them was missed and the whole view must be asked for.
 */
export function applyChange(view: VaultView, change: VaultChange): VaultView | null {
  if (change.revision <= view.revision) return view;
  if (change.revision !== view.revision + 1) return null;
  const removed = new Set(change.removed);
  const touched = new Map(change.entries.map((e) => [e.id, e]));
  let entries: EntryView[] = [];
  for (const entry of view.entries) {
    if (removed.has(entry.id)) continue;
    const next = touched.get(entry.id);
    touched.delete(entry.id);
    entries.push(next ?? entry);
  }
  // What is left was added, in the vault's order.
  for (const entry of touched.values()) entries.push(entry);
  if (change.ids) {
    const byId = new Map(entries.map((e) => [e.id, e]));
    const ordered = change.ids.map((id) => byId.get(id));
    if (ordered.length !== entries.length || ordered.some((e) => e === undefined)) return null;
    entries = ordered as EntryView[];
  }
  return { version: view.version, revision: change.revision, entries, prefs: change.prefs ?? view.prefs };
}
