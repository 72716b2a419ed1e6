// Drawing measured from outside the page: the program (test build) on the list of 12 and of
// 10000 accounts against a bare window (bench/startup/bare.c) whose page changes the same
// visible texts (24 cards' countdowns and time bars every second, their codes every 30 s),
// both drawn as the program draws on this machine.
//   goal idle_list: CPU of each process tree over 30 s idle, from /proc, in turns; the larger
//                   of the two ratios (12 and 10000 accounts ÷ the bare page), bound 1.2;
//   goal rss_unlocked: resident memory of the tree with 10000 accounts shown ÷ the bare
//                   window's, bound 1.2;
//   goal scroll_frames: frames later than 25 ms while the wheel turns for 2 s over the list
//                   of 10000 accounts, seen on the X screen, bound 0;
//   goal search_paint: a key in the search field to the filtered list on the X screen at
//                   10000 accounts ÷ a bare search window's (bench/paint/search_page.html),
//                   bound 1.5;
//   goal unlock_paint: Return on the lock screen to the main screen on the X screen ÷ the
//                   core's own unlock of the same vault (written by --core-times) plus one
//                   frame (16.7 ms); the larger at 12 and 10000 accounts, bound 1.5.
// A time on screen runs from the moment the key is sent (xdotool, on both sides alike) to the
// first poll that shows the band of screen rows as it finally stays.
//   QIRO_AUTH_BINARY=build/test/src/qiro-auth QIRO_BARE_VIEW=build/bench-paint/bare_view node bench/paint.mjs
import { readFile } from "node:fs/promises";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { launch, screenFile, x11 } from "../tests/e2e/harness.mjs";
import { PASS, base32, call, cleanUp, createVault, freshProfile, link, lockAndUnlock } from "../tests/e2e/codes_support.mjs";
import { runBench } from "./page_bench.mjs";
import { bareWindow, cpuSeconds, drawing, keyToPaint, rssMiB, screenChanges } from "./paint/sides.mjs";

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
  const profile = await freshProfile();
  const coreTimes = path.join(profile.HOME, "core-times.txt");
  const app = await launch({ profile, label: `list-${count}`, args: [`--core-times=${coreTimes}`] });
  await createVault(app);
  const { revision } = await call(app, "auth_import_preview", { text: links(count).join("\n") });
  await call(app, "auth_import", { revision });
  // The turns of the others take minutes: the vault must not lock itself meanwhile.
  await call(app, "auth_dispatch", { action: { type: "prefs", prefs: { autoLock: 1800 } } });
  await lockAndUnlock(app);
  await app.waitFind(".qiro-card", 60000);
  return { name: `${count} accounts`, app, coreTimes, pid: await app.pid(), activate: () => app.activate(), close: () => app.close() };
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
  const changes = (await screenChanges(screenFile(), { x: g.x, width: g.width, y: Math.round(g.y + view.y) - 20, rows: 40 }, wheel)).map((c) => c.t);
  const gaps = changes.slice(1).map((t, i) => t - changes[i]);
  return { frames: changes.length, late: gaps.filter((g_) => g_ > 25).length, longest: Math.max(0, ...gaps) };
}

const TURNS = Number(process.env.QIRO_BENCH_TURNS ?? 11);

// The screen band of the first card's title: what changes when the list is filtered or
// first shown, and nothing else does (no countdown ticks there).
async function titleBand(app) {
  const [r, g] = await Promise.all([
    app.execute(`
      const r = document.querySelector(".qiro-card-title").getBoundingClientRect();
      const list = document.querySelector(".qiro-canvas");
      return { top: r.top, height: r.height, left: list.getBoundingClientRect().left, width: list.clientWidth };`),
    app.geometry(),
  ]);
  // The list's columns without its scroll bar, which shows and fades as the list changes.
  return { x: Math.round(g.x + r.left), width: Math.round(r.width), y: Math.round(g.y + r.top), rows: Math.max(1, Math.round(r.height)) };
}

// A key in the search field to the filtered list on screen, typing "7" and taking it back.
async function searchPaint(app) {
  await app.execute(`document.querySelector(".qiro-canvas").scrollTop = 0;`);
  await sleep(1000);
  const band = await titleBand(app);
  await app.click(await app.find("input[aria-label='Search accounts']"));
  const times = [];
  for (let i = 0; i < 2 * TURNS; i++) {
    times.push(await keyToPaint(screenFile(), band, () => app.key(i % 2 ? "BackSpace" : "7"), () => sleep(500)));
  }
  return median(times);
}

async function bareSearchPaint(bare) {
  await bare.activate();
  const out = await x11(bare.display, "xdotool", ["getwindowgeometry", "--shell", bare.window]);
  const g = Object.fromEntries(out.trim().split("\n").map((l) => l.split("=")));
  // The first titles, wherever the window's own title bar (if any) puts the page.
  const band = { x: Number(g.X), width: Number(g.WIDTH), y: Number(g.Y) + 72, rows: 200 };
  const key = (name) => x11(bare.display, "xdotool", ["key", "--clearmodifiers", name]);
  const times = [];
  for (let i = 0; i < 2 * TURNS; i++) times.push(await keyToPaint(screenFile(), band, () => key(i % 2 ? "BackSpace" : "7"), () => sleep(500)));
  return median(times);
}

// Return on the lock screen to the main screen on screen, and the core's own unlock.
async function unlockPaint(side) {
  const { app } = side;
  const band = await titleBand(app);
  const paint = [];
  const core = [];
  for (let i = 0; i < Math.ceil(TURNS / 2); i++) {
    await app.click(await app.find("[aria-label='Lock vault']"));
    await app.waitFind("input[name=passphrase]", 30000);
    await app.waitFind("form button[type=submit]:not([disabled])", 20000);
    await app.execute(`
      const el = document.querySelector("input[name=passphrase]");
      el.value = arguments[0];
      el.dispatchEvent(new Event("input", { bubbles: true }));
      el.focus();`, [PASS]);
    await sleep(1500);
    paint.push(await keyToPaint(screenFile(), band, () => app.key("Return"), () => app.waitFind(".qiro-card", 60000)));
    const lines = (await readFile(side.coreTimes, "utf8")).split("\n").filter((l) => l.startsWith("auth_submit "));
    core.push(Number(lines[lines.length - 1].split(" ")[1]) * 1000);
  }
  return { paint: median(paint), core: median(core) };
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

    const bareSearch = await bareWindow(fileURLToPath(new URL("paint/search_page.html", import.meta.url)));
    sides.push({ name: "bare search", ...bareSearch });
    const ours = await searchPaint(sides[1].app);
    const theirs = await bareSearchPaint(bareSearch);
    console.log(`search_paint: a key in the search field to the list on screen ${ours.toFixed(1)} ms at 10000 accounts, bare search window ${theirs.toFixed(1)} ms (median of ${2 * TURNS} keys each)`);
    console.log(`goal search_paint ${(ours / theirs).toFixed(2)} (bound 1.5)`);

    const FRAME_MS = 16.7;
    const unlocks = [];
    for (const side of sides.slice(0, 2)) {
      const u = await unlockPaint(side);
      unlocks.push(u.paint / (u.core + FRAME_MS));
      console.log(`unlock_paint: ${side.name}: Return to the main screen on screen ${u.paint.toFixed(1)} ms, the core's unlock ${u.core.toFixed(1)} ms (${(u.paint / (u.core + FRAME_MS)).toFixed(2)} × it plus a frame)`);
    }
    console.log(`goal unlock_paint ${Math.max(...unlocks).toFixed(2)} (bound 1.5)`);
  } finally {
    for (const side of sides) await side.close();
    await cleanUp();
  }
});
