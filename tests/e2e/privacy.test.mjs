// What the program leaves on disk and in memory: the vault's folder and store are the user's
// alone, and nothing of a passphrase or a setup secret stays in the program after a lock.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, stat } from "node:fs/promises";
import path from "node:path";
import { after, describe, test } from "node:test";
import { promisify } from "node:util";
import { APP_ID as FOLDER, launch, makeProfile, removeProfile, waitFor } from "./harness.mjs";
import { start } from "./started.mjs";

const LIMIT = { timeout: 180000 };
const PASS = "correct horse battery staple";
const STORE = "norvo-auth-v1.sqlite3";

const profiles = [];
after(async () => {
  for (const p of profiles) await removeProfile(p);
  // The shared display would keep this file running after its last test.
  const { stdout } = await promisify(execFile)("pgrep", ["-P", String(process.pid)]).catch(() => ({ stdout: "" }));
  for (const pid of stdout.split("\n").filter(Boolean).map(Number)) {
    try { process.kill(-pid, "SIGTERM"); } catch { try { process.kill(pid, "SIGTERM"); } catch {} }
  }
});

const mode = async (file) => ((await stat(file)).mode & 0o777).toString(8);

async function withApp(profile, body) {
  const app = await launch({ profile });
  try {
    await body(app);
  } catch (error) {
    await app.screenshot(`privacy-failed-${Date.now()}`).catch(() => {});
    throw error;
  } finally {
    await app.close();
  }
}

describe("files", () => {
  test("as a user starts it, the vault's folder is private although WebKit keeps its profile there", LIMIT, async () => {
    const profile = await makeProfile();
    profiles.push(profile);
    const folder = path.join(profile.XDG_DATA_HOME, FOLDER);
    const app = await start({ profile });
    try {
      await waitFor(async () => (await stat(path.join(folder, "webview")).catch(() => null)) !== null,
        { timeout: 20000, message: "WebKit's profile folder" });
      assert.equal(await mode(folder), "700");
    } finally {
      await app.close();
    }
  });

  test("a fresh profile gets a private vault folder and store", LIMIT, async () => {
    const profile = await makeProfile();
    profiles.push(profile);
    const folder = path.join(profile.XDG_DATA_HOME, FOLDER);
    await withApp(profile, async (app) => {
      // Before the page has touched the store: the host made the folder before WebKit ran.
      assert.equal(await mode(folder), "700");
      assert.equal((await app.invoke("auth_start")).value?.hasVault, false);
      const created = await app.invoke("auth_submit", { passphrase: PASS, confirmation: PASS });
      assert.equal(created.ok, true, JSON.stringify(created));
      assert.equal(await mode(folder), "700");
      assert.equal(await mode(path.join(folder, STORE)), "600");
    });
  });

  test("a folder left wider by an earlier start is made private", LIMIT, async () => {
    const profile = await makeProfile();
    profiles.push(profile);
    const folder = path.join(profile.XDG_DATA_HOME, FOLDER);
    await mkdir(path.join(folder, "webview"), { recursive: true, mode: 0o755 });
    await withApp(profile, async (app) => {
      await waitFor(async () => (await mode(folder)) === "700", { message: "the folder to be private" });
      assert.equal((await app.invoke("auth_start")).value?.hasVault, false);
    });
  });
});
