// The program as users start it (no WebDriver): Tab and Shift+Tab go round the window
// buttons and the page's controls on every screen and never leave the page; a started and
// closed program leaves nothing behind.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { after, describe, test } from "node:test";
import { promisify } from "node:util";
import { makeProfile, removeProfile, waitFor } from "./harness.mjs";
import { start } from "./started.mjs";

const PASS = "correct horse battery staple";
const WINDOW_BUTTONS = ["Minimize window", "Maximize window", "Close window"];

const profiles = [];
after(async () => {
  for (const p of profiles) await removeProfile(p);
  process.exit(process.exitCode ?? 0);  // the shared display would keep this file running
});

// Presses `key` until focus is back where it started; every stop must be a control of the
// page with the web view holding the keyboard. Returns the stops in order.
async function round(app, key, limit = 40) {
  const first = (await app.focus()).page;
  const stops = [first];
  for (let i = 0; i < limit; i++) {
    const before = (await app.probeLines()).length;
    await app.key(key);
    await waitFor(async () => (await app.probeLines()).length > before, { timeout: 15000, message: `focus to move on ${key}` })
      .catch(() => {});
    const now = await app.focus();
    assert.equal(now.view, "in", `${key} took the keyboard from the page after ${stops.join(" → ")}`);
    assert.notEqual(now.page, "none", `${key} left no focused control after ${stops.join(" → ")}`);
    if (now.page === first) return stops;
    stops.push(now.page);
  }
  assert.fail(`${key} did not come round in ${limit} presses: ${stops.join(" → ")}`);
}

async function bothWays(app) {
  const forward = await round(app, "Tab");
  const backward = await round(app, "shift+Tab");
  assert.deepEqual([backward[0], ...backward.slice(1).reverse()], forward, "Shift+Tab goes the same round backwards");
  for (const name of WINDOW_BUTTONS) assert.ok(forward.includes(name), `${name} is on the round: ${forward.join(" → ")}`);
  return forward;
}

// Every path under the profile, without the graphics driver's shader cache (not ours).
// WebKit records the page's origin (a folder named by its hash, holding only the file
// "origin") on a schedule of its own, in one run or another; anything stored there shows.
const ORIGIN_RECORD = /\/webview\/storage\/[A-Za-z0-9_-]{43}(\/[A-Za-z0-9_-]{43}(\/origin)?)?$/;

async function tree(profile) {
  const { stdout } = await promisify(execFile)("find", [profile.HOME, "-not", "-path", "*/mesa_shader_cache/*"]);
  return stdout.split("\n").filter(Boolean).map((p) => p.slice(profile.HOME.length)).filter((p) => !ORIGIN_RECORD.test(p)).sort();
}

describe("the program as users start it", { concurrency: false }, () => {
  const profile = makeProfile().then((p) => { profiles.push(p); return p; });

  test("create form, unlocked screen and unlock form go round both ways", { timeout: 420000 }, async () => {
    let app = await start({ profile: await profile });
    try {
      await app.waitFocus("passphrase", 90000);
      const stops = await bothWays(app);
      assert.deepEqual(stops, ["passphrase", "confirmation", "Create encrypted vault", ...WINDOW_BUTTONS]);

      // Typed text still lands after a whole round.
      await app.waitFocus("passphrase");
      await app.type(PASS);
      await app.key("Tab");
      await app.type(PASS);
      await app.key("Return");
      // The unlocked screen gives its first control the keyboard.
      const lockScreen = new Set([...stops, "none"]);
      await waitFor(async () => {
        const { view, page } = await app.focus();
        return view === "in" && !lockScreen.has(page);
      }, { timeout: 90000, message: "a control of the unlocked screen to take focus" });
      await bothWays(app);
    } finally {
      await app.close();
    }

    app = await start({ profile: await profile });
    try {
      await app.waitFocus("passphrase", 90000);
      assert.deepEqual(await bothWays(app), ["passphrase", "Unlock Auth", ...WINDOW_BUTTONS]);
    } finally {
      await app.close();
    }
  });
});

test("a started and closed program leaves nothing new behind, also without a runtime dir", { timeout: 300000 }, async () => {
  const profile = await makeProfile();
  profiles.push(profile);
  const env = { XDG_RUNTIME_DIR: undefined };
  const trees = [];
  for (let i = 0; i < 2; i++) {
    const app = await start({ profile, env });
    await app.waitFocus("passphrase", 90000);
    assert.deepEqual(await app.close(), { code: 0, signal: null });
    trees.push(await tree(profile));
  }
  assert.deepEqual(trees[1], trees[0], "the second run added or removed nothing");
  const stray = trees[1].filter((p) => /webkit-\d+-|\.flatpak/.test(p));
  assert.deepEqual(stray, [], "no sandbox instance folders are left");
});
