// Drawing measured from outside the page: the program (test build) on the list of 12 and of
// 10000 accounts against a bare window (bench/paint/bare_view.c) whose page changes the same
// visible texts (24 cards' countdowns and time bars every second, their codes every 30 s),
// both drawn as the program draws on this machine.
//   goal idle_list: CPU of each process tree over 30 s idle, from /proc, in turns; the larger
//                   of the two ratios (12 and 10000 accounts ÷ the bare page), bound 1.2;
//   goal rss_unlocked: resident memory of the tree with 10000 accounts shown ÷ the bare
//                   window's, bound 1.2;
//   goal scroll_frames: frames later than 25 ms while the wheel turns for 2 s over the list
//                   of 10000 accounts, seen on the X screen, bound 0.
//   QIRO_AUTH_BINARY=build/test/src/qiro-auth QIRO_BARE_VIEW=build/bench-paint/bare_view node bench/paint.mjs
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { launch, screenFile } from "../tests/e2e/harness.mjs";
import { base32, call, cleanUp, createVault, freshProfile, link, lockAndUnlock } from "../tests/e2e/codes_support.mjs";
import { runBench } from "./page_bench.mjs";
import { bareWindow, cpuSeconds, drawing, rssMiB, screenChanges } from "./paint/sides.mjs";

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
  return { name: `${count} accounts`, app, pid: await app.pid(), activate: () => app.activate(), close: () => app.close() };
}

// Share of one core the side used over the window, its window raised and the pointer away.
async function idle(side) {
  await side.activate();
  await sleep(2000);
  const start = cpuSeconds(side.pid);
  await sleep(WINDOW_S * 1000);
  return (100 * (cpuSeconds(side.pid) - start)) / WINDOW_S;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

// Wheel notches for 2 s over the middle of the list; the frames are the changes of a band of
// screen rows across it.
async function scroll(app) {
  await app.activate();
  const view = await app.execute(`
    const r = document.querySelector(".qiro-canvas").getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`);
  const g = await app.geometry();
  await app.pointer(view.x, view.y);
  await sleep(1000);
  const wheel = app.xdotool("click", "--repeat", "40", "--delay", "50", "5");
  const changes = await screenChanges(screenFile(), { y: Math.round(g.y + view.y) - 20, rows: 40 }, wheel);
  const gaps = changes.slice(1).map((t, i) => t - changes[i]);
  return { frames: changes.length, late: gaps.filter((g_) => g_ > 25).length, longest: Math.max(0, ...gaps) };
}

await runBench("paint", async () => {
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

    const rss = (pid) => median([0, 1, 2, 3, 4].map(() => rssMiB(pid)));
    const [largeRss, bareRss] = [rss(sides[1].pid), rss(sides[2].pid)];
    console.log(`rss_unlocked: ${largeRss.toFixed(1)} MiB with 10000 accounts shown, bare window ${bareRss.toFixed(1)} MiB`);
    console.log(`goal rss_unlocked ${(largeRss / bareRss).toFixed(2)} (bound 1.2)`);

    const s = await scroll(sides[1].app);
    console.log(`scroll_frames: ${s.frames} frames in 2 s of wheel over 10000 accounts, ${s.late} later than 25 ms, the longest gap ${s.longest.toFixed(1)} ms`);
    console.log(`goal scroll_frames ${s.late} (bound 0)`);
  } finally {
    for (const side of sides) await side.close();
    await cleanUp();
  }
});
