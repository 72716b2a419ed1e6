// An idle list: CPU of the program's process tree over 30 s on the list of 12 and of 10000
// accounts, against a bare window whose page changes the same visible texts (24 cards'
// countdowns and time bars every second, their codes every 30 s). Measured in turns, from
// /proc. Prints each side's share of one core and `goal idle_list RATIO (bound 1.2)`, the
// larger of the two ratios.
//   QIRO_AUTH_BINARY=build/test/src/qiro-auth QIRO_BARE_VIEW=build/bench-paint/bare_view node bench/idle_list.mjs
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { launch } from "../tests/e2e/harness.mjs";
import { base32, call, cleanUp, createVault, freshProfile, link, lockAndUnlock } from "../tests/e2e/codes_support.mjs";
import { runBench } from "./page_bench.mjs";
import { bareWindow, cpuSeconds, drawing } from "./paint/sides.mjs";

const WINDOW_S = Number(process.env.QIRO_BENCH_IDLE_SECONDS ?? 30);
const ROUNDS = Number(process.env.QIRO_BENCH_ROUNDS ?? 2);

function links(count) {
  return Array.from({ length: count }, (_, i) => {
    const bytes = Buffer.alloc(10);
    bytes.writeUInt32BE(i + 1, 6);
    bytes.writeUInt16BE(0x5a5a, 0);
    return link({ issuer: `Service ${i}`, account: `user${i}@example.com`, secret: base32(bytes) });
  });
}

async function program(count) {
  const app = await launch({ profile: await freshProfile(), label: `list-${count}` });
  await createVault(app);
  const { revision } = await call(app, "auth_import_preview", { text: links(count).join("\n") });
  await call(app, "auth_import", { revision });
  // The turns of the others take minutes: the vault must not lock itself meanwhile.
  await call(app, "auth_dispatch", { action: { type: "prefs", prefs: { autoLock: 1800 } } });
  await lockAndUnlock(app);
  await app.waitFind(".qiro-card", 60000);
  return { name: `${count} accounts`, pid: await app.pid(), activate: () => app.activate(), close: () => app.close() };
}

// Share of one core the side used over the window, its window raised and the pointer away.
async function idle(side) {
  await side.activate();
  await sleep(2000);
  const start = cpuSeconds(side.pid);
  await sleep(WINDOW_S * 1000);
  return (100 * (cpuSeconds(side.pid) - start)) / WINDOW_S;
}

await runBench("idle_list", async () => {
  process.env.QIRO_TEST_DRAWING = drawing();
  const sides = [];
  try {
    sides.push(await program(12), await program(10000));
    const bare = await bareWindow(fileURLToPath(new URL("paint/idle_page.html", import.meta.url)));
    sides.push({ name: "bare page", ...bare });
    const totals = new Map(sides.map((s) => [s.name, 0]));
    for (let round = 0; round < ROUNDS; round++) {
      const order = round % 2 ? [...sides].reverse() : sides;
      for (const side of order) totals.set(side.name, totals.get(side.name) + (await idle(side)) / ROUNDS);
    }
    const [small, large, bare_] = sides.map((s) => totals.get(s.name));
    console.log(`idle_list (${drawing()}): ${small.toFixed(2)} % of a core at 12 accounts, ${large.toFixed(2)} % at 10000, bare page ${bare_.toFixed(2)} % (${ROUNDS} × ${WINDOW_S} s each)`);
    console.log(`idle_list: 12 accounts ${(small / bare_).toFixed(2)} × the bare page, 10000 accounts ${(large / bare_).toFixed(2)} ×`);
    console.log(`goal idle_list ${(Math.max(small, large) / bare_).toFixed(2)} (bound 1.2)`);
  } finally {
    for (const side of sides) await side.close();
    await cleanUp();
  }
});
