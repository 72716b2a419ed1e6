// The two sides of the paint benchmarks, measured from outside the page: the program (test
// build, under WebDriver) and bench/startup/bare.c showing a bare page, each as a process
// tree (the program, its web and network processes) whose CPU times and memory are read
// from /proc.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { display, makeProfile, track, waitFor, x11 } from "../../tests/e2e/harness.mjs";

const TICKS_PER_SECOND = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).trim());
const PAGE_SIZE = Number(execFileSync("getconf", ["PAGESIZE"], { encoding: "utf8" }).trim());

/**
 * How both sides draw: as the program would choose on this machine (plain where there is no
 * DRI render node or Mesa is told to draw in software), or QIRO_BENCH_DRAWING.
 */
export function drawing() {
  if (process.env.QIRO_BENCH_DRAWING) return process.env.QIRO_BENCH_DRAWING;
  const nodes = existsSync("/dev/dri") ? readdirSync("/dev/dri").filter((n) => n.startsWith("renderD")) : [];
  const software = ["1", "true"].includes(process.env.LIBGL_ALWAYS_SOFTWARE ?? "") || ["llvmpipe", "softpipe"].includes(process.env.GALLIUM_DRIVER ?? "");
  return nodes.length === 0 || software ? "plain" : "composited";
}

function stat(pid) {
  try {
    const text = readFileSync(`/proc/${pid}/stat`, "utf8");
    return text.slice(text.lastIndexOf(")") + 2).split(" ");
  } catch {
    return null;
  }
}

/** The process and every descendant. */
export function tree(pid) {
  const parents = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const fields = stat(entry);
    if (fields) parents.set(Number(entry), Number(fields[1]));
  }
  const out = [pid];
  for (let i = 0; i < out.length; i++) for (const [child, parent] of parents) if (parent === out[i]) out.push(child);
  return out;
}

/** CPU seconds the tree has used (user and system). */
export function cpuSeconds(pid) {
  let ticks = 0;
  for (const p of tree(pid)) {
    const fields = stat(p);
    if (fields) ticks += Number(fields[11]) + Number(fields[12]);
  }
  return ticks / TICKS_PER_SECOND;
}

/** Resident memory of the tree, in MiB. */
export function rssMiB(pid) {
  let pages = 0;
  for (const p of tree(pid)) {
    try {
      pages += Number(readFileSync(`/proc/${p}/statm`, "utf8").split(" ")[1]);
    } catch {}
  }
  return (pages * PAGE_SIZE) / 1048576;
}

/** The bare window showing `page` (a file), drawn as `drawing()` says. */
export async function bareWindow(page) {
  const binary = process.env.QIRO_BARE_VIEW ?? "build/bench-paint/bare_view";
  if (!existsSync(binary)) throw new Error(`no bare window at ${binary} (scripts/bench.sh builds it)`);
  const displayName = await display();
  const profile = await makeProfile();
  const env = { ...process.env, ...profile, DISPLAY: displayName, NO_AT_BRIDGE: "1", GDK_BACKEND: "x11" };
  delete env.WAYLAND_DISPLAY;
  const child = track(spawn(binary, [page, drawing() === "plain" ? "plain" : "default"], { env, stdio: "ignore", detached: true }));
  const window = await waitFor(async () => {
    const out = await x11(displayName, "xdotool", ["search", "--all", "--pid", String(child.pid), "--name", "^bare$"]).catch(() => "");
    return out.trim().split("\n").filter(Boolean).pop() ?? null;
  }, { timeout: 30000, message: "the bare window" });
  return {
    pid: child.pid,
    window,
    display: displayName,
    activate: () => x11(displayName, "xdotool", ["windowactivate", "--sync", window]),
    close: () => { try { process.kill(-child.pid, "SIGTERM"); } catch {} },
  };
}

/**
 * Every change of a band of screen rows (`width` pixels from `x`) until `until` settles, polled as fast as the screen
 * file can be read: { t: ms since the call, hash: the band's picture then }.
 */
export async function screenChanges(screen, { x, width, y, rows }, until) {
  const { openSync, readSync, closeSync } = await import("node:fs");
  const { createHash } = await import("node:crypto");
  const fd = openSync(screen, "r");
  try {
    const header = Buffer.alloc(100);
    readSync(fd, header, 0, 100, 0);
    const field = (i) => header.readUInt32BE(4 * i);
    const start = field(0) + 12 * field(19) + y * field(12);
    const line = field(12);
    const band = Buffer.alloc(rows * line);
    const changes = [];
    let last = "";
    let done = false;
    const t0 = performance.now();
    until.then(() => (done = true), () => (done = true));
    while (!done) {
      readSync(fd, band, 0, band.length, start);
      // Only the window's own columns: others beside it change on their own.
      const md5 = createHash("md5");
      for (let row = 0; row < rows; row++) md5.update(band.subarray(row * line + 4 * x, row * line + 4 * (x + width)));
      const hash = md5.digest("hex");
      if (hash !== last) {
        if (last) changes.push({ t: performance.now() - t0, hash });
        last = hash;
      }
      await new Promise((resolve) => setTimeout(resolve, 1));
    }
    return changes;
  } finally {
    closeSync(fd);
  }
}

/**
 * Ms from `send` (a key sent) until the band first shows what it shows once `settle` has
 * settled and a second more has passed.
 */
export async function keyToPaint(screen, band, send, settle) {
  const until = (async () => {
    await send();
    await settle();
    await new Promise((resolve) => setTimeout(resolve, 1000));
  })();
  const changes = await screenChanges(screen, band, until);
  if (changes.length === 0) throw new Error("nothing changed on screen");
  const final = changes[changes.length - 1].hash;
  return changes.find((c) => c.hash === final).t;
}
