// The program as installed: `cmake --install` into a temporary prefix, started from an empty
// folder, shows the lock screen with no file of the source or build tree open or mapped; the
// window's class, the launcher entry's name and its StartupWMClass are the application id,
// so the window groups under its launcher icon.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, readdir, readlink, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, test } from "node:test";
import { promisify } from "node:util";
import { launch, makeProfile, removeProfile, x11 } from "./harness.mjs";
import { readProcFile } from "./proc_file.mjs";

const run = promisify(execFile);
const APP_ID = "app.qiroauth.desktop";
const SOURCE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const BUILD = process.env.QIRO_BUILD_DIR ?? "";

const cleanup = [];
after(async () => {
  for (const step of cleanup.reverse()) await step();
  process.exit(process.exitCode ?? 0);  // the shared display would keep this file running
});

async function temporary(prefix) {
  const dir = await mkdtemp(path.join(tmpdir(), prefix));
  cleanup.push(() => rm(dir, { recursive: true, force: true }));
  return dir;
}

// The process and every process under it (the web and network processes).
async function withDescendants(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) {
    for (const task of await readdir(`/proc/${all[i]}/task`).catch(() => [])) {
      const children = await readFile(`/proc/${all[i]}/task/${task}/children`, "utf8").catch(() => "");
      all.push(...children.split(" ").filter(Boolean).map(Number));
    }
  }
  return all;
}

// Every file a process has mapped or open, and its working folder.
async function filesOf(pid) {
  const maps = await readProcFile(`/proc/${pid}/maps`).catch(() => "");
  const files = maps.split("\n").map((line) => line.split(/\s+/).slice(5).join(" ")).filter((f) => f.startsWith("/"));
  for (const fd of await readdir(`/proc/${pid}/fd`).catch(() => [])) {
    files.push(await readlink(`/proc/${pid}/fd/${fd}`).catch(() => ""));
  }
  files.push(await readlink(`/proc/${pid}/cwd`).catch(() => ""));
  return files.filter(Boolean);
}

test("the installed program starts from an empty folder and shows the lock screen", async () => {
  assert.ok(BUILD, "QIRO_BUILD_DIR names the build to install");
  const prefix = await temporary("qiro-install-");
  await run("cmake", ["--install", BUILD, "--prefix", prefix]);
  const empty = await temporary("qiro-empty-");
  const profile = await makeProfile();
  cleanup.push(() => removeProfile(profile));

  const binary = path.join(prefix, "bin", "qiro-auth");
  const app = await launch({ profile, binary, cwd: empty });
  try {
    await app.waitFind("form input[name=passphrase]");
    await app.screenshot("install-lock-screen");

    const pid = await app.pid();
    assert.equal(await readlink(`/proc/${pid}/exe`), binary);
    const seen = [];
    for (const p of await withDescendants(pid)) seen.push(...await filesOf(p));
    assert.ok(seen.includes(empty), "the program runs in the empty folder");
    const fromTree = seen.filter((f) => f.startsWith(SOURCE + path.sep) || (BUILD && f.startsWith(BUILD + path.sep)));
    assert.deepEqual(fromTree, []);

    const wmClass = await x11(app.display, "xprop", ["-id", await app.window(), "WM_CLASS"]);
    const [instance] = [...wmClass.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
    assert.equal(instance, APP_ID);
  } finally {
    await app.close();
  }

  const entry = await readFile(path.join(prefix, "share", "applications", `${APP_ID}.desktop`), "utf8");
  assert.match(entry, new RegExp(`^StartupWMClass=${APP_ID.replaceAll(".", "\\.")}$`, "m"));
  assert.match(entry, /^Name=Qiro Auth$/m);
  assert.match(entry, new RegExp(`^Icon=${APP_ID.replaceAll(".", "\\.")}$`, "m"));
  for (const size of ["16x16", "32x32", "192x192", "256x256", "512x512"]) {
    await readFile(path.join(prefix, "share", "icons", "hicolor", size, "apps", `${APP_ID}.png`));
  }
  await readFile(path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", `${APP_ID}.svg`));
  const metainfo = await readFile(path.join(prefix, "share", "metainfo", `${APP_ID}.metainfo.xml`), "utf8");
  assert.match(metainfo, new RegExp(`<launchable type="desktop-id">${APP_ID}\\.desktop</launchable>`));
});
