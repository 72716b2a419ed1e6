// End-to-end test builds only (the bundle is made with --e2e): a stub draft the tests can
// put in the editor's place so that draft-guard paths run in the real window, a way to
// raise a notice, the vault as the page holds it, and the palette's matching, the scanner's frame reader and the page's
// bridge calls for the benchmarks. The shipped bundle defines the flag false and this code
// is dropped.
import { effect } from '@preact/signals';
import { UserError, decodeFrame, invoke, type VaultView } from '../bridge';
import { paletteEntries } from '../palette/entries';
import { fold, foldedTexts, paletteResults } from '../palette/search';
import { FrameReader } from '../scanner/capture';
import type { DraftGuard } from '../session/session';
import type { Navigation } from './navigation';

declare const __QIRO_E2E__: boolean | undefined;

interface StubDraft {
  /** null: the guard passes; a text: it fails with that message ('' for none). */
  fail: string | null;
  /** The guard waits, once started, until the test calls releaseDraft(). */
  held?: boolean;
}

export function exposeForTests(
  nav: Navigation,
  notice: { value: string },
  view: { readonly value: VaultView | null },
): () => void {
  if (typeof __QIRO_E2E__ === 'undefined' || !__QIRO_E2E__) return () => {};
  const runs: string[] = [];
  // The stub stands in for the open editor's own guard until the editor closes, also when
  // the editor registers its guard again meanwhile.
  let stub: DraftGuard | null = null;
  let release = () => {};
  const register = nav.register;
  nav.register = (guard) => register(guard === null ? null : (stub ?? guard));
  const stop = effect(() => {
    if (nav.mode.value !== 'add' && nav.mode.value !== 'edit') stub = null;
  });
  const hooks = {
    runs,
    stubDraft({ fail, held = false }: StubDraft) {
      stub = async () => {
        runs.push('start');
        if (held) await new Promise<void>((r) => (release = r));
        runs.push('end');
        if (fail !== null) throw new UserError(fail);
      };
      register(stub);
    },
    releaseDraft() {
      release();
    },
    notify(text: string) {
      notice.value = text;
    },
    /** The vault as the page holds it, kept by applying the core's changes. */
    view() {
      return view.value;
    },
    palette: { paletteEntries, paletteResults, foldedTexts, fold },
    bridge: { invoke, decodeFrame },
    scanner: { FrameReader },
  };
  const w = window as unknown as { __qiroE2E?: typeof hooks };
  w.__qiroE2E = hooks;
  return () => {
    stop();
    delete w.__qiroE2E;
  };
}
