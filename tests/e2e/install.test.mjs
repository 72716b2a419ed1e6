// The program as installed: `cmake --install` into a temporary prefix, started from an empty
// folder, shows the lock screen with no file of the source or build tree open or mapped; the
// window's class, the launcher entry's name and its StartupWMClass are the application id,
// so the window groups under its launcher icon.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, readdir, readlink, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, test } from "node:test";
import { promisify } from "node:util";
import { APP_ID, launch, makeProfile, removeProfile, x11 } from "./harness.mjs";
import { readProcFile } from "./proc_file.mjs";

const run = promisify(execFile);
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
  assert.ok(APP_ID, "QIRO_APP_ID names the application id");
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

  const ID = APP_ID.replaceAll(".", "\\.");
  const entry = await readFile(path.join(prefix, "share", "applications", `${APP_ID}.desktop`), "utf8");
  assert.match(entry, new RegExp(`^StartupWMClass=${ID}$`, "m"));
  assert.match(entry, /^Name=Qiro Auth$/m);
  assert.match(entry, new RegExp(`^Icon=${ID}$`, "m"));
  for (const size of ["16x16", "32x32", "192x192", "256x256", "512x512"]) {
    await readFile(path.join(prefix, "share", "icons", "hicolor", size, "apps", `${APP_ID}.png`));
  }
  await readFile(path.join(prefix, "share", "icons", "hicolor", "scalable", "apps", `${APP_ID}.svg`));
  await readFile(path.join(prefix, "share", "icons", "hicolor", "symbolic", "apps", `${APP_ID}-symbolic.svg`));
  const metainfo = await readFile(path.join(prefix, "share", "metainfo", `${APP_ID}.metainfo.xml`), "utf8");
  assert.match(metainfo, new RegExp(`<id>${ID}</id>`));
  assert.match(metainfo, new RegExp(`<launchable type="desktop-id">${ID}\\.desktop</launchable>`));
});

test("the installed terminal companion runs, with its manual page and bash completion", async () => {
  assert.ok(BUILD, "QIRO_BUILD_DIR names the build to install");
  const prefix = await temporary("qiro-install-cli-");
  await run("cmake", ["--install", BUILD, "--prefix", prefix]);
  const empty = await temporary("qiro-empty-");
  const { stdout } = await run(path.join(prefix, "bin", "qiro-auth-cli"), ["--help"], { cwd: empty });
  assert.match(stdout, /^Usage: qiro-auth-cli COMMAND/);
  const manual = path.join(prefix, "share", "man", "man1", "qiro-auth-cli.1.gz");
  const { stdout: page } = await run("sh", ["-c", 'gzip -dc "$1"', "sh", manual]);
  assert.match(page, /^\.TH QIRO-AUTH-CLI 1 /);
  assert.match(page, new RegExp(`\\$XDG_DATA_HOME/${APP_ID.replaceAll(".", "\\.")}/`));
  assert.doesNotMatch(page, /@[A-Z_]+@/);
  const completion = path.join(prefix, "share", "bash-completion", "completions", "qiro-auth-cli");
  // What Tab offers after each command line, with bash-completion's own helpers loaded.
  const offers = `
    source /usr/share/bash-completion/bash_completion
    source "$1"
    complete -p qiro-auth-cli
    offer() {
      COMP_WORDS=("$@"); COMP_CWORD=$(( \${#COMP_WORDS[@]} - 1 ))
      COMP_LINE="\${COMP_WORDS[*]}"; COMP_POINT=\${#COMP_LINE}; COMPREPLY=()
      _qiro_auth_cli qiro-auth-cli "\${COMP_WORDS[COMP_CWORD]}" "\${COMP_WORDS[COMP_CWORD-1]}"
      echo "\${COMPREPLY[*]}"
    }
    offer qiro-auth-cli ""
    offer qiro-auth-cli code --
    offer qiro-auth-cli export --format ""
    offer qiro-auth-cli backup ""`;
  await writeFile(path.join(empty, "vault.norvo"), "");
  const { stdout: offered } = await run("bash", ["-c", offers, "bash", completion], { cwd: empty });
  assert.deepEqual(offered.trim().split("\n"), [
    "complete -F _qiro_auth_cli qiro-auth-cli",
    "create list code import backup export --help",
    "--help --passphrase-fd --next --advance --json",
    "links json csv",
    "verify vault.norvo",
  ]);
});
