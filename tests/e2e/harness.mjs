// End-to-end harness: the real program under Xvfb with openbox, driven by WebKitWebDriver
// through a small W3C WebDriver client of our own.
//
//   import { launch } from "./harness.mjs";
//   const app = await launch();            // fresh HOME/XDG folders, own driver and session
//   await app.click(await app.find("[aria-label='Close window']"));   // real X input
//   await app.type(await app.find("input"), "a passphrase");
//   await app.close();
//
// The program comes from QIRO_AUTH_BINARY; screenshots go to QIRO_E2E_ARTIFACTS; the
// application ids (base/identity.h) come from QIRO_APP_ID and QIRO_FORMER_APP_ID.
import { spawn, execFile } from "node:child_process";
import { mkdtemp, mkdir, open, writeFile, rm, readdir, readFile } from "node:fs/promises";
import { existsSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";

const run = promisify(execFile);

export const BINARY = process.env.QIRO_AUTH_BINARY ?? "";
export const ARTIFACTS = process.env.QIRO_E2E_ARTIFACTS ?? path.join(tmpdir(), "qiro-e2e-artifacts");
// The folder under XDG_DATA_HOME that holds the vault is named after it.
export const APP_ID = process.env.QIRO_APP_ID ?? "";
export const FORMER_APP_ID = process.env.QIRO_FORMER_APP_ID ?? "";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// ---------------------------------------------------------------------------------------
// Display: one Xvfb (free display number) and one openbox per test process.

let displayPromise = null;
// Xvfb keeps its screen in a file here (XWD): what the window system shows, read at will.
let screenDir = null;
const children = new Set();

export function track(child) {
  children.add(child);
  child.on("exit", () => children.delete(child));
  return child;
}

process.on("exit", () => {
  if (screenDir) rmSync(screenDir, { recursive: true, force: true });
  for (const child of children) {
    try { process.kill(-child.pid, "SIGKILL"); } catch { try { child.kill("SIGKILL"); } catch {} }
  }
});
// A test run stopped from outside still takes its display and drivers with it.
for (const signal of ["SIGTERM", "SIGINT", "SIGHUP"]) {
  process.once(signal, () => process.exit(128 + 15));
}

async function startDisplay() {
  // In memory where there is a tmpfs: on a disk, the write-back of the screen file stalls
  // the X server while the file is read.
  screenDir = await mkdtemp(path.join(existsSync("/dev/shm") ? "/dev/shm" : tmpdir(), "qiro-e2e-screen-"));
  const xvfb = track(spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-fbdir", screenDir], {
    stdio: ["ignore", "ignore", "ignore", "pipe"], detached: true,
  }));
  const number = await new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk.toString();
      if (text.includes("\n")) resolve(text.trim());
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb exited (${code})`)));
  });
  // The display lives as long as this process, but must not keep it from ending.
  xvfb.stdio[3].destroy();
  xvfb.unref();
  const display = `:${number}`;
  // On a busy machine openbox now and then gives up while the display is still settling;
  // a second start then succeeds.
  for (let attempt = 1; ; attempt++) {
    if (await startWindowManager(display)) return display;
    if (attempt === 3) throw new Error("openbox did not start");
    await sleep(500);
  }
}

async function startWindowManager(display) {
  const env = { ...process.env, DISPLAY: display };
  const openbox = track(spawn("openbox", ["--sm-disable"], { env, stdio: "ignore", detached: true }));
  // openbox owns the WM selection once it manages windows; wait for its check window.
  for (let i = 0; i < 100 && openbox.exitCode === null; i++) {
    const { stdout } = await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env })
      .catch(() => ({ stdout: "" }));
    if (/window id/.test(stdout)) break;
    await sleep(50);
  }
  openbox.unref();
  return openbox.exitCode === null;
}

export function display() {
  displayPromise ??= startDisplay();
  return displayPromise;
}

/** The file holding the display's screen as it is now (XWD), once the display runs. */
export function screenFile() {
  return screenDir && path.join(screenDir, "Xvfb_screen0");
}

// ---------------------------------------------------------------------------------------
// Small helpers.

async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function waitFor(check, { timeout = 10000, interval = 50, message = "condition" } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${message}${last instanceof Error ? `: ${last.message}` : ""}`);
    await sleep(interval);
  }
}

export async function x11(displayName, command, args) {
  const { stdout } = await run(command, args, { env: { ...process.env, DISPLAY: displayName } });
  return stdout;
}

// A fresh profile: HOME and the XDG folders, with a download folder the program can find.
export async function makeProfile() {
  const home = await mkdtemp(path.join(tmpdir(), "qiro-e2e-home-"));
  const dirs = {
    HOME: home,
    XDG_DATA_HOME: path.join(home, ".local/share"),
    XDG_CONFIG_HOME: path.join(home, ".config"),
    XDG_CACHE_HOME: path.join(home, ".cache"),
    XDG_RUNTIME_DIR: path.join(home, "runtime"),
    XDG_DOWNLOAD_DIR: path.join(home, "Downloads"),
  };
  for (const dir of Object.values(dirs)) await mkdir(dir, { recursive: true, mode: 0o700 });
  await writeFile(path.join(dirs.XDG_CONFIG_HOME, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${dirs.XDG_DOWNLOAD_DIR}"\n`);
  return dirs;
}

// ---------------------------------------------------------------------------------------
// WebDriver.


// A page script's call of a command at the host's command address, as the page makes it:
// resolves with the reply, rejects with the refusal's message (empty for one without).
export const HOST_CALL = `const hostCall = (cmd, args) => fetch("norvo://localhost/invoke", { method: "POST", body: JSON.stringify({ cmd, args }) })
  .then(async (r) => { const text = await r.text(); if (r.status === 200) return JSON.parse(text); throw new Error(r.status === 422 ? text : ""); });`;

class WebDriverError extends Error {
  constructor(status, value) {
    super(`${value?.error ?? status}: ${value?.message ?? ""}`);
    this.error = value?.error;
  }
}

async function request(base, method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: body === undefined ? {} : { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const json = await response.json().catch(() => ({}));
  if (!response.ok) throw new WebDriverError(response.status, json.value);
  return json.value;
}

// One running program under its own WebKitWebDriver.
export class App {
  constructor({ driver, base, session, profile, displayName, label, holds, stderr }) {
    this.driver = driver;
    this.holds = holds;
    // What the program (and its driver) wrote on the error output so far.
    this.stderr = stderr;
    this.base = base;
    this.session = session;
    this.profile = profile;
    this.display = displayName;
    this.label = label;
    this.closed = false;
  }

  cmd(method, route, body) {
    return request(this.base, method, `/session/${this.session}${route}`, body);
  }

  // Runs script in the page (a function body; `arguments` holds args).
  execute(script, args = []) { return this.cmd("POST", "/execute/sync", { script, args }); }
  // The same, but the script calls arguments[arguments.length - 1] with its result.
  executeAsync(script, args = []) { return this.cmd("POST", "/execute/async", { script, args }); }

  // Calls a bridge command from the page; resolves {ok, value} or {ok: false, error}.
  invoke(cmd, args = {}) {
    return this.executeAsync(
      `const done = arguments[arguments.length - 1];
       ${HOST_CALL}
       hostCall(arguments[0], arguments[1])
         .then((value) => done({ ok: true, value: value === undefined ? null : value }),
               (error) => done({ ok: false, error: String(error && error.message !== undefined ? error.message : error) }));`,
      [cmd, args]);
  }

  async find(selector) {
    const value = await this.cmd("POST", "/element", { using: "css selector", value: selector });
    return value[ELEMENT];
  }
  async findAll(selector) {
    const value = await this.cmd("POST", "/elements", { using: "css selector", value: selector });
    return value.map((v) => v[ELEMENT]);
  }
  // Waits until the selector matches.
  waitFind(selector, timeout = 10000) {
    return waitFor(() => this.find(selector), { timeout, message: selector });
  }
  // Sends a bridge command and does not wait for its reply (e.g. `close`, after which the
  // page is gone). Sent after the script has returned, or the driver could lose its answer
  // with the page.
  post(cmd, args = {}) {
    return this.execute(`
      const [cmd, args] = arguments;
      ${HOST_CALL}
      setTimeout(() => hostCall(cmd, args).catch(() => {}), 100);
      return true;`, [cmd, args]);
  }

  // The element's centre in window coordinates, scrolled into view first.
  async centre(element) {
    return this.execute(`
      const el = arguments[0];
      el.scrollIntoView({ block: "nearest", inline: "nearest" });
      const r = el.getBoundingClientRect();
      return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`, [{ [ELEMENT]: element }]);
  }
  // Real pointer and keyboard input through the X server: WebKitGTK's WebDriver cannot
  // synthesise input under GTK 4, and real events exercise the whole path anyway.
  // The window system resizes the window first and the page lays itself out a moment later;
  // a point taken in between would be aimed at the old layout.
  async settled() {
    await waitFor(async () => {
      const [g, size] = await Promise.all([this.geometry(), this.execute("return [innerWidth, innerHeight]")]);
      return size[0] === g.width && size[1] === g.height;
    }, { message: "the page to take the window's size" });
  }
  async click(element) {
    await this.settled();
    const { x, y } = await this.centre(element);
    await this.activate();
    await this.pointer(x, y);
    await x11(this.display, "xdotool", ["click", "1"]);
  }
  async type(element, text) {
    await this.execute("arguments[0].focus()", [{ [ELEMENT]: element }]);
    await this.activate();
    await x11(this.display, "xdotool", ["type", "--delay", "8", "--", text]);
  }
  // Keys by X name, e.g. key("Return"), key("ctrl+shift+l").
  async key(...keys) {
    await this.activate();
    await x11(this.display, "xdotool", ["key", "--clearmodifiers", ...keys]);
  }
  clear(element) { return this.cmd("POST", `/element/${element}/clear`, {}); }
  text(element) { return this.cmd("GET", `/element/${element}/text`); }
  attribute(element, name) { return this.cmd("GET", `/element/${element}/attribute/${name}`); }
  property(element, name) { return this.cmd("GET", `/element/${element}/property/${name}`); }
  rect(element) { return this.cmd("GET", `/element/${element}/rect`); }

  async screenshot(name) {
    // A picture taken before the web font and the images have loaded shows fallbacks.
    await this.executeAsync(`
      const done = arguments[arguments.length - 1];
      const images = [...document.images].filter((img) => !img.complete)
        .map((img) => new Promise((resolve) => {
          img.addEventListener("load", resolve, { once: true });
          img.addEventListener("error", resolve, { once: true });
        }));
      // A hidden window paints no frames: the timers keep a picture of it from waiting long.
      setTimeout(() => done(false), 5000);
      Promise.all([document.fonts.ready, ...images]).then(() => {
        requestAnimationFrame(() => done(true));
        setTimeout(() => done(true), 250);
      });`)
      .catch(() => {});
    // WebKit takes the picture at its next paint, and a page drawn without the compositor
    // paints only what changes: a still page is kept changing (one pixel, by less than a
    // shade) until the picture is taken.
    await this.execute(`
      const dot = document.createElement("div");
      dot.id = "qiro-e2e-paint";
      dot.setAttribute("aria-hidden", "true");
      dot.style.cssText = "position:fixed;right:0;bottom:0;width:1px;height:1px;pointer-events:none;z-index:2147483647";
      document.documentElement.append(dot);
      let odd = false;
      const step = () => {
        if (!dot.isConnected) return;
        odd = !odd;
        dot.style.background = odd ? "rgba(127,127,127,0.002)" : "rgba(128,128,128,0.002)";
        requestAnimationFrame(step);
      };
      step();`).catch(() => {});
    let data;
    try {
      data = await this.cmd("GET", "/screenshot");
    } finally {
      await this.execute(`document.getElementById("qiro-e2e-paint")?.remove()`).catch(() => {});
    }
    await mkdir(ARTIFACTS, { recursive: true });
    const file = path.join(ARTIFACTS, `${name.replace(/[^A-Za-z0-9._-]+/g, "_")}.png`);
    await writeFile(file, Buffer.from(data, "base64"));
    return file;
  }

  // --- the window as the window system sees it ---------------------------------------

  // The program's process: the driver's child.
  async pid() {
    for (const entry of await readdir("/proc").catch(() => [])) {
      if (!/^\d+$/.test(entry)) continue;
      const stat = await readFile(`/proc/${entry}/stat`, "utf8").catch(() => "");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[1]) === this.driver.pid && fields[0] !== "Z") return Number(entry);
    }
    return 0;
  }
  async windowId() {
    const pid = await this.pid();
    if (!pid) return null;
    const out = await x11(this.display, "xdotool", ["search", "--all", "--pid", String(pid), "--name", "^Qiro Auth$"]).catch(() => "");
    const ids = out.trim().split("\n").filter(Boolean);
    return ids.length ? ids[ids.length - 1] : null;
  }
  async window() {
    return waitFor(() => this.windowId(), { message: "the program's window" });
  }
  // The atoms of _NET_WM_STATE, e.g. ["_NET_WM_STATE_MAXIMIZED_VERT", …].
  async windowState() {
    const out = await x11(this.display, "xprop", ["-id", await this.window(), "_NET_WM_STATE"]);
    return (out.split("=")[1] ?? "").split(",").map((s) => s.trim()).filter(Boolean);
  }
  async isMaximized() {
    const state = await this.windowState();
    return state.includes("_NET_WM_STATE_MAXIMIZED_VERT") && state.includes("_NET_WM_STATE_MAXIMIZED_HORZ");
  }
  async isMinimized() {
    return (await this.windowState()).includes("_NET_WM_STATE_HIDDEN");
  }
  async geometry() {
    const out = await x11(this.display, "xdotool", ["getwindowgeometry", "--shell", await this.window()]);
    const g = Object.fromEntries(out.trim().split("\n").map((l) => l.split("=")));
    return { x: Number(g.X), y: Number(g.Y), width: Number(g.WIDTH), height: Number(g.HEIGHT) };
  }
  async minimize() {
    await x11(this.display, "xdotool", ["windowminimize", "--sync", await this.window()]);
  }
  async activate() {
    await x11(this.display, "xdotool", ["windowactivate", "--sync", await this.window()]);
  }
  // A close request from the window system: openbox's Alt+F4 sends WM_DELETE_WINDOW.
  async requestClose() {
    await this.activate();
    await x11(this.display, "xdotool", ["key", "--clearmodifiers", "alt+F4"]);
  }
  // Real pointer input through the X server, at a point of the page (CSS pixels = device
  // pixels here).
  // `mousemove --sync` waits for the pointer to leave where it was, so a pointer already on
  // its target would stall it; it steps off by a pixel first. The page then sees real motion
  // to the point, as it would from a hand on the mouse (a window opened under a resting
  // pointer has seen none).
  async pointer(x, y) {
    const g = await this.geometry();
    const to = [g.x + x, g.y + y];
    const here = await x11(this.display, "xdotool", ["getmouselocation", "--shell"]);
    const at = Object.fromEntries(here.trim().split("\n").map((l) => l.split("=")));
    if (Number(at.X) === to[0] && Number(at.Y) === to[1]) {
      await x11(this.display, "xdotool", ["mousemove", "--sync", String(to[0] + (to[0] > 0 ? -1 : 1)), String(to[1])]);
    }
    await x11(this.display, "xdotool", ["mousemove", "--sync", String(to[0]), String(to[1])]);
  }
  // Two double-clicks closer than the toolkit's double-click time would count as clicks three
  // and four, so a new one waits for the last to be well past.
  async doubleClickAt(x, y) {
    const since = Date.now() - (this.lastDoubleClick ?? 0);
    if (since < 1000) await new Promise((resolve) => setTimeout(resolve, 1000 - since));
    await this.settled();
    await this.activate();
    await this.pointer(x, y);
    await x11(this.display, "xdotool", ["click", "--repeat", "2", "--delay", "80", "1"]);
    this.lastDoubleClick = Date.now();
  }
  async xdotool(...args) { return x11(this.display, "xdotool", args); }

  // Holds the next run of `command` on its lane's worker before it starts (a test build's
  // hook, src/probe/command_hold.h), so a test acts while that work is in progress on any
  // machine: `reached` resolves once the worker is held, `release()` lets it go on.
  async hold(command) {
    const fifo = path.join(this.holds, command);
    await run("mkfifo", ["-m", "600", fifo]);
    const reached = open(fifo, "w");
    return { reached: reached.then(() => undefined), release: async () => (await reached).close() };
  }
  // True once the program has ended (its window gone and its process exited).
  async hasExited() {
    return (await this.pid()) === 0;
  }

  async close() {
    if (this.closed) return;
    this.closed = true;
    await request(this.base, "DELETE", `/session/${this.session}`).catch(() => {});
    const pid = await this.pid();
    if (pid) { try { process.kill(pid, "SIGKILL"); } catch {} }
    try { process.kill(-this.driver.pid, "SIGTERM"); } catch {}
    await new Promise((resolve) => (this.driver.exitCode !== null ? resolve() : this.driver.once("exit", resolve)));
  }
}

// Starts the program under a new WebKitWebDriver with a fresh profile (or the given one, to
// run a second instance on the same store). Waits until the page has loaded.
// `binary` and `cwd` start another copy of the program (an installed one) from a folder of
// choice; by default the build's program from the test's folder. `args` are test-build flags
// after `--automation` (e.g. "--no-mock-camera"); `env` adds to the program's environment (a
// value of null or undefined removes the variable).
export async function launch({ profile, label = "app", binary = BINARY, cwd, args = [], env: extra = {} } = {}) {
  if (!binary || !existsSync(binary)) throw new Error(`not a program: ${binary}`);
  const displayName = await display();
  profile ??= await makeProfile();
  const port = await freePort();
  const env = {
    ...process.env,
    ...profile,
    DISPLAY: displayName,
    // The sandboxed web process cannot reach the driver here; tests only.
    WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: "1",
    NO_AT_BRIDGE: "1",
    GDK_BACKEND: "x11",
    ...extra,
  };
  delete env.WAYLAND_DISPLAY;
  for (const [name, value] of Object.entries(extra)) if (value == null) delete env[name];
  const holds = await mkdtemp(path.join(profile.HOME ?? tmpdir(), "holds-"));
  // The driver's error output is the program's too (the driver starts it): kept for the tests.
  const driver = track(spawn("WebKitWebDriver", [`--port=${port}`], { env, cwd, stdio: ["ignore", "ignore", "pipe"], detached: true }));
  let stderr = "";
  driver.stderr.on("data", (chunk) => { stderr += chunk.toString(); });
  const base = `http://127.0.0.1:${port}`;
  await waitFor(async () => (await request(base, "GET", "/status")).ready, { message: "WebKitWebDriver" });
  const created = await request(base, "POST", "/session", {
    capabilities: {
      alwaysMatch: {
        "webkitgtk:browserOptions": { binary, args: ["--automation", `--hold-commands=${holds}`, ...args] },
      },
    },
  });
  const app = new App({ driver, base, session: created.sessionId, profile, displayName, label, holds, stderr: () => stderr });
  // Loaded, and the title bar has had the window system's first answer: tests then start
  // from a settled window rather than racing that reply.
  await waitFor(async () => (await app.execute(
    "return document.readyState === 'complete' && document.documentElement.hasAttribute('data-norvo-maximized')")) === true,
  { message: "the page and the first window state" });
  return app;
}

// Removes a profile made by makeProfile (after every App on it has closed).
export async function removeProfile(profile) {
  // A web process that outlives its program may still be writing its caches for a moment.
  if (profile?.HOME?.startsWith(tmpdir())) await rm(profile.HOME, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}

// Creates a vault on a fresh store through the page's own form and waits for the main screen.
export async function createVault(app, passphrase = "correct horse battery staple") {
  await waitFor(() => app.execute(`const b = document.querySelector("form button[type=submit]"); return !!b && !b.disabled;`),
    { timeout: 20000, message: "the create form" });
  await app.execute(`
    for (const name of ["passphrase", "confirmation"]) {
      const el = document.querySelector("input[name=" + name + "]");
      el.value = arguments[0];
      el.dispatchEvent(new Event("input", { bubbles: true }));
    }
    document.querySelector("form").requestSubmit();`, [passphrase]);
  await waitFor(() => app.execute(`return !!document.querySelector(".qiro-shell") && !document.querySelector(".qiro-lock-cover");`),
    { timeout: 30000, message: "the main screen" });
}

// Polls `read` until `check` accepts what it returned; a timeout names the last state seen.
export async function waitForState(read, check, { timeout = 10000, message = "condition" } = {}) {
  let last;
  try {
    return await waitFor(async () => {
      last = await read();
      return check(last) ? last : null;
    }, { timeout, message });
  } catch (error) {
    error.message += ` (last state: ${JSON.stringify(last)})`;
    throw error;
  }
}

// Ends the process groups this test file started (the shared display and its window
// manager), which would otherwise keep the file running after its last test.
export async function endDisplay() {
  const { stdout } = await run("pgrep", ["-P", String(process.pid)]).catch(() => ({ stdout: "" }));
  for (const pid of stdout.split("\n").filter(Boolean).map(Number)) {
    try {
      process.kill(-pid, "SIGTERM");
    } catch {
      try { process.kill(pid, "SIGTERM"); } catch {}
    }
  }
}
