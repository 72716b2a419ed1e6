// The code list's clock in the real program: page work per 250 ms tick with 100 accounts and
// with 10000, side by side in one run. A tick's work is its script, the re-render it causes
// and the layout after it; the code replies it brings count towards it too.
//   QIRO_AUTH_BINARY=build/test/src/qiro-auth node bench/list_tick.mjs
import { setTimeout as sleep } from "node:timers/promises";
import { launch } from "../tests/e2e/harness.mjs";
import { base32, call, cleanUp, createVault, freshProfile, link, unlockVault } from "../tests/e2e/codes_support.mjs";

const WINDOW_MS = 6000;
const ROUNDS = 3;

// Installed in the page before the unlock that mounts the list.
const PROBE = `
  const samples = [];
  const settle = (start) => {
    let depth = 8;
    const step = () => {
      if (--depth > 0) return queueMicrotask(step);
      void document.body.offsetHeight;
      samples.push(performance.now() - start);
    };
    queueMicrotask(step);
  };
  const plain = window.setInterval;
  window.setInterval = (fn, ms, ...rest) => plain(() => {
    const t0 = performance.now();
    fn(...rest);
    if (ms === 250) { window.__ticks++; settle(t0); }
  }, ms);
  // Held, so the page keeps meeting this patched wrapper rather than a new one.
  const norvo = window.__norvo = window.webkit.messageHandlers.norvo;
  const post = norvo.postMessage.bind(norvo);
  norvo.postMessage = (m) => post(m).then((v) => {
    // The page posts JSON text; objects are still read, as the title bar's script sends them.
    if ((typeof m === "string" ? JSON.parse(m) : m).cmd === "auth_codes") settle(performance.now());
    return v;
  });
  window.__ticks = 0;
  window.__samples = samples;`;

function links(from, to) {
  const out = [];
  for (let i = from; i < to; i++) {
    const bytes = Buffer.alloc(10);
    bytes.writeUInt32BE(i + 1, 6);
    bytes.writeUInt16BE(0x5a5a, 0);
    out.push(link({ issuer: `Service ${i}`, account: `user${i}@example.com`, secret: base32(bytes) }));
  }
  return out;
}

/** Locks, installs the probe in the fresh page, and unlocks onto the list. */
async function probe(app) {
  await app.click(await app.find("[aria-label='Lock vault']"));
  await app.waitFind("input[name=passphrase]", 30000);
  await app.execute(PROBE);
  await unlockVault(app);
  await app.waitFind(".qiro-card", 60000);
  await sleep(3000);
}

/** Work per tick over one window of time. */
async function measure(app) {
  await app.execute("window.__samples.length = 0; window.__ticks = 0;");
  await sleep(WINDOW_MS);
  const { work, ticks } = await app.execute("return { work: window.__samples.reduce((a, b) => a + b, 0), ticks: window.__ticks };");
  return { work, ticks };
}

// Two programs side by side, measured in turns, so that the machine's load falls on both.
const small = await launch({ profile: await freshProfile(), label: "small" });
const large = await launch({ profile: await freshProfile(), label: "large" });
try {
  for (const [app, count] of [[small, 100], [large, 10000]]) {
    await createVault(app);
    const { revision } = await call(app, "auth_import_preview", { text: links(0, count).join("\n") });
    await call(app, "auth_import", { revision });
    await probe(app);
  }
  const total = { small: { work: 0, ticks: 0 }, large: { work: 0, ticks: 0 } };
  for (let round = 0; round < ROUNDS; round++) {
    for (const [name, app] of [["small", small], ["large", large]]) {
      const m = await measure(app);
      total[name].work += m.work;
      total[name].ticks += m.ticks;
    }
  }
  const perTick = (t) => t.work / Math.max(1, t.ticks);
  const a = perTick(total.small);
  const b = perTick(total.large);
  console.log(`list_tick: ${a.toFixed(3)} ms per tick at 100 accounts, ${b.toFixed(3)} ms at 10000`);
  console.log(`goal list_tick ${(b / a).toFixed(2)} (bound 2)`);
} finally {
  await small.close();
  await large.close();
  await cleanUp();
}
