// Palette filtering in the real web view: 10000 accounts, one filtering per key press of a
// typed query, against one plain String.prototype.includes pass over the same pre-folded
// texts. Prints `goal palette RATIO (bound 3)`.
//
//   QIRO_AUTH_BINARY=build/test/src/qiro-auth node bench/palette.mjs   (a test build)
import { createVault, launch, removeProfile } from "../tests/e2e/harness.mjs";

const app = await launch();
try {
  await createVault(app);
  const result = await app.execute(`
    const { paletteEntries, paletteResults, foldedTexts, fold } = window.__qiroE2E.palette;
    const issuers = ["GitHub", "Café Élan", "Ｆｕｌｌ Ｗｉｄｔｈ", "Amazon Web Services", "Bank of Nowhere", "Mastodon", "Proton", "Steam"];
    const views = Array.from({ length: 10000 }, (_, i) => ({
      id: "id-" + i, issuer: issuers[i % issuers.length] + " " + i, account: "user" + i + "@example.com",
      alias: i % 7 === 0 ? "Alias " + i : undefined, type: "totp", algorithm: "SHA1", digits: 6, period: 30, counter: 0,
      created: "", note: "", tags: i % 5 === 0 ? ["work", "team" + (i % 13)] : [], favorite: false, deleted: false,
      order: i, used: 0, lastUsed: 0,
    }));
    const entries = paletteEntries(views);
    const texts = foldedTexts(entries);          // made once per document, as in the palette
    // A query typed key by key that no account matches (no text holds a "q"), so the
    // 60-result cap never stops the palette early and both sides look at every text.
    const typed = "q cafe elan 9999";
    const prefixes = [...typed].map((_, i) => typed.slice(0, i + 1));
    const ours = () => { let n = 0; for (const q of prefixes) n += paletteResults(entries, q, "all").length; return n; };
    const plain = () => {
      let n = 0;
      for (const q of prefixes) { const f = fold(q); for (let i = 0; i < texts.length; i++) if (texts[i].includes(f)) n++; }
      return n;
    };
    const time = (fn) => { const t0 = performance.now(); fn(); return performance.now() - t0; };
    for (let i = 0; i < 5; i++) { ours(); plain(); }
    const a = [], b = [];
    for (let round = 0; round < 41; round++) {
      // Alternate the order so neither side always runs on a warmer cache.
      if (round % 2) { a.push(time(ours)); b.push(time(plain)); } else { b.push(time(plain)); a.push(time(ours)); }
    }
    const median = (xs) => xs.sort((x, y) => x - y)[xs.length >> 1];
    return { ours: median(a) / prefixes.length, plain: median(b) / prefixes.length, keys: prefixes.length };`);
  const ratio = result.ours / result.plain;
  console.log(`palette: ${result.ours.toFixed(3)} ms per key press, plain includes pass ${result.plain.toFixed(3)} ms (${result.keys} keys, 10000 accounts)`);
  console.log(`goal palette ${ratio.toFixed(2)} (bound 3)`);
} catch (error) {
  // process.exit below would otherwise end the run as a success with no word of why.
  console.error(error);
  process.exitCode = 1;
} finally {
  const profile = app.profile;
  await app.close();
  await removeProfile(profile);
  process.exit(process.exitCode ?? 0);
}
