// The keyboard's way from the program's start to a copied code, in the real program with a
// 12-account vault: the passphrase and Return, a few letters of the account's name (the
// search field has focus after the unlock) and Return (the only card shown is copied).
// Prints the keystrokes and the milliseconds of each stage, and one goal: the search and the
// copy take less time than the unlock they follow, measured in the same runs.
//   QIRO_AUTH_BINARY=build/test/src/qiro-auth node bench/fast_path.mjs
import { readFile } from "node:fs/promises";
import { launch, waitFor } from "../tests/e2e/harness.mjs";
import { call, cleanUp, clipboard, createVault, freshProfile, link, PASS, totp } from "../tests/e2e/codes_support.mjs";

const ROUNDS = 5;
const NAMES = ["Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Juliett", "Kilo", "Lima"];
const SECRET = "JBSWY3DPEHPK3PXP";
const QUERY = "ju";
// xdotool's pace between two keys: a quick typist's.
const KEY_DELAY_MS = "8";

const profile = await freshProfile();
const setup = await launch({ profile });
await createVault(setup);
const links = NAMES.map((issuer, i) => link({ issuer, account: `${issuer.toLowerCase()}@example.com`, secret: `${SECRET}${"ABCDEFGHIJKL"[i]}A` }));
const { revision } = await call(setup, "auth_import_preview", { text: links.join("\n") });
await call(setup, "auth_import", { revision });
await setup.close();
const juliett = `${SECRET}JA`;

const focusedName = (app) => app.execute("return document.activeElement?.getAttribute('name') ?? document.activeElement?.getAttribute('aria-label') ?? '';");
// Seconds since boot now, and when a process started (the kernel counts in clock ticks, 100 a second).
const uptime = async () => Number((await readFile("/proc/uptime", "utf8")).split(" ")[0]);
async function startedAt(pid) {
  const stat = await readFile(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]) / 100;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const stages = { lock: [], unlock: [], copy: [], total: [], process: [] };
const keystrokes = PASS.length + 1 + QUERY.length + 1;

try {
  for (let round = 0; round < ROUNDS; round++) {
    const start = performance.now();
    const app = await launch({ profile, label: `round ${round}` });
    try {
      await waitFor(async () => (await focusedName(app)) === "passphrase", { interval: 5, timeout: 30000, message: "the unlock form" });
      const ready = performance.now();
      await app.activate();
      await app.xdotool("type", "--delay", KEY_DELAY_MS, "--", PASS);
      await app.xdotool("key", "Return");
      await waitFor(async () => (await focusedName(app)) === "Search accounts", { interval: 5, timeout: 30000, message: "the search field" });
      const unlocked = performance.now();
      await app.xdotool("type", "--delay", KEY_DELAY_MS, "--", QUERY);
      await app.xdotool("key", "Return");
      await waitFor(async () => {
        const now = Date.now();
        const text = await clipboard(app).catch(() => "");
        return text === totp(juliett, now) || text === totp(juliett, now - 2000);
      }, { interval: 5, timeout: 30000, message: "the code on the clipboard" });
      const copied = performance.now();
      const since = (await uptime()) - (await startedAt(await app.pid()));
      stages.process.push(since * 1000);
      stages.lock.push(ready - start);
      stages.unlock.push(unlocked - ready);
      stages.copy.push(copied - unlocked);
      stages.total.push(copied - start);
    } finally {
      await app.close();
    }
  }
  const m = Object.fromEntries(Object.entries(stages).map(([k, v]) => [k, median(v)]));
  console.log(`keystrokes ${keystrokes} (passphrase ${PASS.length} + Return, "${QUERY}" + Return; no pointer)`);
  console.log(`ms, median of ${ROUNDS}, from the launch through the driver: to the unlock form ${m.lock.toFixed(0)}, passphrase typed to search field ${m.unlock.toFixed(0)}, search typed to clipboard ${m.copy.toFixed(0)}, in all ${m.total.toFixed(0)}`);
  console.log(`ms from the program's process start to the code on the clipboard, median of ${ROUNDS}: ${m.process.toFixed(0)} (±10)`);
  console.log(`goal fast_path ${(m.copy / m.unlock).toFixed(3)} (bound 1)`);
} finally {
  await cleanUp();
}
