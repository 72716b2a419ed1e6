// The program as a user starts it: no WebDriver, no automation flag. Keys and the pointer go
// through the X server; the test build's focus probe (--focus-probe=FILE) says where focus is.
//
//   const app = await start();
//   await app.key("Tab");
//   assert.equal((await app.focus()).page, "Close window");
//   await app.close();
import { execFile, spawn } from "node:child_process";
import { readFile, rm } from "node:fs/promises";
import path from "node:path";
import { BINARY, display, makeProfile, track, waitFor, x11 } from "./harness.mjs";

export class Started {
  constructor({ child, profile, displayName, probe }) {
    this.child = child;
    this.profile = profile;
    this.display = displayName;
    this.probe = probe;
    this.stderr = "";
    child.stderr.on("data", (chunk) => { this.stderr += chunk.toString(); });
    this.exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  }

  async windowId() {
    const out = await x11(this.display, "xdotool", ["search", "--all", "--pid", String(this.child.pid), "--name", "^Qiro Auth$"])
      .catch(() => "");
    const ids = out.trim().split("\n").filter(Boolean);
    return ids.length ? ids[ids.length - 1] : null;
  }
  window() { return waitFor(() => this.windowId(), { message: "the program's window", timeout: 90000 }); }
  async activate() {
    await x11(this.display, "xdotool", ["windowactivate", "--sync", await this.window()]);
  }
  // Keys by X name, e.g. key("Tab"), key("shift+Tab").
  async key(...keys) {
    await this.activate();
    await x11(this.display, "xdotool", ["key", "--clearmodifiers", "--delay", "60", ...keys]);
  }
  async type(text) {
    await this.activate();
    await x11(this.display, "xdotool", ["type", "--delay", "8", "--", text]);
  }

  // Every line the probe wrote so far.
  async probeLines() {
    const text = await readFile(this.probe, "utf8").catch(() => "");
    return text.split("\n").filter(Boolean);
  }
  // Where focus is now: the web view's GTK focus and the page's focused element.
  async focus() {
    let view = null;
    let page = null;
    let documentFocus = null;
    for (const line of await this.probeLines()) {
      if (line.startsWith("view ")) view = line.slice(5);
      else if (line.startsWith("page ")) page = line.slice(5);
      else if (line.startsWith("document ")) documentFocus = line.slice(9);
    }
    return { view, page, document: documentFocus };
  }
  // Waits until the page's focus is on `name` (and the view holds GTK focus).
  waitFocus(name, timeout = 5000) {
    let last;
    return waitFor(async () => {
      last = await this.focus();
      return last.view === "in" && last.page === name ? last : null;
    }, { timeout, message: `focus on ${name}` }).catch((error) => {
      error.message += ` (focus: ${JSON.stringify(last)})`;
      throw error;
    });
  }

  // A close request from the window system (openbox's Alt+F4), then the program's own exit.
  async close() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      await this.activate().catch(() => {});
      await x11(this.display, "xdotool", ["key", "--clearmodifiers", "alt+F4"]).catch(() => {});
    }
    const timer = setTimeout(() => { try { process.kill(-this.child.pid, "SIGKILL"); } catch {} }, 60000);
    const result = await this.exited;
    clearTimeout(timer);
    await rm(this.probe, { force: true });
    return result;
  }
}

// WebKit's sandbox (bubblewrap) as users have it, where this machine can run it at all; a
// container without namespaces gets the program without it rather than no page.
let sandbox = null;
export function sandboxWorks() {
  sandbox ??= new Promise((resolve) => {
    execFile("bwrap", ["--unshare-pid", "--unshare-ipc", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "true"],
      (error) => resolve(!error));
  });
  return sandbox;
}

// Starts the program on the shared display with a fresh profile (or the given one). `env`
// adds to or, with undefined values, removes from the profile's environment.
export async function start({ profile, env = {} } = {}) {
  const displayName = await display();
  profile ??= await makeProfile();
  const probe = path.join(profile.HOME, `focus-${Date.now()}-${Math.random().toString(36).slice(2)}.log`);
  const environment = { ...process.env, ...profile, DISPLAY: displayName, NO_AT_BRIDGE: "1", GDK_BACKEND: "x11", ...env };
  if (!(await sandboxWorks())) environment.WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS = "1";
  delete environment.WAYLAND_DISPLAY;
  for (const [k, v] of Object.entries(environment)) if (v === undefined) delete environment[k];
  const child = track(spawn(BINARY, [`--focus-probe=${probe}`], {
    env: environment, stdio: ["ignore", "ignore", "pipe"], detached: true,
  }));
  const app = new Started({ child, profile, displayName, probe });
  await app.window();
  return app;
}
