// The lock screens in the real program: what a damaged store leaves the user to do, how the
// fields point at the error line, and an accessibility audit of each screen (axe-core).
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdir, open, readFile, readdir, writeFile } from "node:fs/promises";
import { promisify } from "node:util";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, describe, test } from "node:test";
import { APP_ID, createVault, launch, makeProfile, removeProfile, waitFor } from "./harness.mjs";
import { card, clipboard, notice, totp } from "./codes_support.mjs";

const PASS = "correct horse battery staple";
const STORE_FILE = "norvo-auth-v1.sqlite3";
const AXE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../ui/node_modules/axe-core/axe.min.js");

const profiles = [];
async function freshProfile() {
  const profile = await makeProfile();
  profiles.push(profile);
  return profile;
}
after(async () => {
  for (const p of profiles) await removeProfile(p);
  process.exit(process.exitCode ?? 0);  // the shared display would keep this file running
});

async function withApp(profile, name, body) {
  const app = await launch({ profile });
  try {
    await body(app);
  } catch (error) {
    await app.screenshot(`lock-failed-${name}`).catch(() => {});
    throw error;
  } finally {
    await app.close();
  }
}

async function audit(app, name) {
  const source = await readFile(AXE, "utf8");
  await app.execute(`${source}\nwindow.__axe = axe;`);
  const violations = await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__axe.run(document, { resultTypes: ["violations"] })
      .then((r) => done(r.violations.map((v) => ({ id: v.id, help: v.help, nodes: v.nodes.map((n) => ({ target: n.target, summary: n.failureSummary })) }))),
            (e) => done([{ id: "axe-error", help: String(e), nodes: [] }]));`);
  assert.deepEqual(violations, [], `${name}: ${JSON.stringify(violations, null, 1)}`);
}

const lockScreen = (app) => app.execute(`
  const q = (s) => document.querySelector(s);
  const field = q("input[name=passphrase]");
  return {
    button: q("form button[type=submit]")?.textContent ?? null,
    disabled: q("form button[type=submit]")?.disabled ?? null,
    error: q("form [role=alert]")?.textContent ?? "",
    errorId: q("form [role=alert]")?.id ?? "",
    invalid: field?.getAttribute("aria-invalid") ?? null,
    describedBy: field?.getAttribute("aria-describedby") ?? null,
    help: q(".qiro-lock-help")?.textContent ?? null,
    focused: document.activeElement?.getAttribute("name") ?? document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.tagName,
  };`);

// Text goes in through the page: X key events for one field can still be on their way when
// the next field takes focus. Enter goes through the X server.
const fill = (app, passphrase, confirmation = null) => app.execute(`
  const set = (name, value) => {
    const el = document.querySelector("input[name=" + name + "]");
    if (!el || value === null) return;
    el.value = value;
    el.dispatchEvent(new Event("input", { bubbles: true }));
  };
  set("passphrase", arguments[0]);
  set("confirmation", arguments[1]);
  document.querySelector("input[name=passphrase]").focus();`, [passphrase, confirmation]);

const waitLock = (app, check, message) => waitFor(async () => {
  const s = await lockScreen(app);
  return check(s) ? s : null;
}, { timeout: 20000, message });

// The outline of the focused element once focus is on `name` (a field's name or a label).
async function ringOn(app, name) {
  return waitFor(() => app.execute(`
    const el = document.activeElement;
    if (!el || (el.getAttribute("name") ?? el.getAttribute("aria-label")) !== arguments[0]) return null;
    const st = getComputedStyle(el);
    return { style: st.outlineStyle, width: st.outlineWidth, offset: st.outlineOffset };`, [name]),
  { message: `focus on ${name}` });
}

// A click gives a field focus without a ring; the keyboard shows one, 3 px outside a field
// and inside the title bar's buttons, where the window's edge cannot cut it.
async function focusRings(app) {
  await app.click(await app.find("input[name=passphrase]"));
  assert.equal((await ringOn(app, "passphrase")).style, "none", "pointer focus shows no ring");
  await app.key("Tab");
  assert.deepEqual(await ringOn(app, "confirmation"), { style: "solid", width: "2px", offset: "3px" });
  await app.key("Tab", "Tab");
  assert.deepEqual(await ringOn(app, "Minimize window"), { style: "solid", width: "2px", offset: "-2px" });
}

describe("lock screens", { concurrency: false }, () => {
  test("a damaged store: the message, where the file is, and the file left alone", { timeout: 300000 }, async () => {
    const profile = await freshProfile();
    const folder = path.join(profile.XDG_DATA_HOME, APP_ID);
    const file = path.join(folder, STORE_FILE);
    await mkdir(folder, { recursive: true, mode: 0o700 });
    const damaged = Buffer.from("SQLite format 3\0 but then nothing a database would hold ".repeat(40));
    await writeFile(file, damaged, { mode: 0o600 });
    const before = (await readdir(folder)).sort();

    await withApp(profile, "damaged-store", async (app) => {
      const s = await waitLock(app, (x) => x.error !== "" && x.help !== null && x.help.includes(file), "the store failure with its help");
      assert.equal(s.error, "Cannot read local storage.");
      assert.equal(s.disabled, true);
      assert.equal(s.button, "Unlock Auth", "no create form over a stored file");
      assert.match(s.help, /left as it is/);
      assert.match(s.help, /move the file elsewhere/);
      assert.match(s.help, /encrypted backup/);
      await app.screenshot("lock-store-failed");
      await audit(app, "store failed");
    });
    assert.deepEqual(await readFile(file), damaged, "the damaged file is unchanged");
    assert.deepEqual((await readdir(folder)).sort(), before, "nothing was added beside it");
  });

  // Real file systems over the vault's folder: a small tmpfs filled to its last byte, and
  // the folder bound read-only (the CI runs as root, which ignores mode bits).
  test("a full disk or a read-only vault folder: the vault unlocks, codes show and copy, changes fail as saves", { timeout: 300000 }, async (t) => {
    if (process.getuid?.() !== 0) return t.skip("mounts need root");
    const run = promisify(execFile);
    const SECRET = "GEZDGNBVGY3TQOJQ";
    const SAVE_FAILED = "Save failed. Check free space and export a backup.";
    for (const kind of ["full disk", "read-only folder"]) {
      const profile = await freshProfile();
      const folder = path.join(profile.XDG_DATA_HOME, "app.qiroauth.desktop");
      await mkdir(folder, { recursive: true, mode: 0o700 });
      const mounts = [];
      try {
        if (kind === "full disk") {
          await run("mount", ["-t", "tmpfs", "-o", "size=4m,mode=0700", "tmpfs", folder]);
          mounts.push(folder);
        }
        // A vault with one account, closed normally (no write-ahead log left beside it).
        const first = await launch({ profile });
        try {
          await createVault(first, PASS);
          const saved = await first.invoke("auth_save_entry", {
            mode: "add", secretText: SECRET, tagsText: "", touched: { counter: false, favorite: false },
            draft: { issuer: "Kept", account: "me@example.com", type: "totp", algorithm: "SHA1", digits: 6, period: 30, counter: 0, note: "", favorite: false },
          });
          assert.equal(saved.ok, true, JSON.stringify(saved));
          await first.requestClose();
          await waitFor(() => first.hasExited(), { message: "the first program to exit" });
        } finally {
          await first.close();
        }
        assert.deepEqual((await readdir(folder)).filter((f) => f.endsWith("-wal")), []);
        if (kind === "full disk") {
          const filler = await open(path.join(folder, "filler"), "w");
          for (const size of [65536, 1]) {
            for (;;) {
              try { await filler.write(Buffer.alloc(size)); } catch { break; }
            }
          }
          await filler.close();
        } else {
          await run("mount", ["--bind", folder, folder]);
          mounts.push(folder);
          await run("mount", ["-o", "remount,bind,ro", folder]);
        }

        await withApp(profile, `store-${kind}`, async (app) => {
          const s = await waitLock(app, (x) => x.disabled === false, "the unlock form");
          assert.equal(s.button, "Unlock Auth", "never the create form");
          assert.equal(await app.execute(`return !!document.querySelector("input[name=confirmation]")`), false);
          await fill(app, PASS);
          await app.key("Return");
          const kept = await card(app, "Kept");
          await app.click(await app.find(`[data-card="${kept.id}"] .qiro-code`));
          // The code is copied; recording its use is a change, and fails as a save does.
          await waitFor(async () => (await notice(app)) === SAVE_FAILED, { message: "the save failure after the copy" });
          const copied = await clipboard(app);
          const now = Date.now();
          assert.ok([totp(SECRET, now), totp(SECRET, now - 2000)].includes(copied), `clipboard ${copied}`);
          const change = await app.invoke("auth_dispatch", { action: { type: "prefs", prefs: { theme: "dark", autoLock: 300 } } });
          assert.deepEqual(change, { ok: false, error: SAVE_FAILED });
          await app.screenshot(`lock-store-${kind}`);
        });
      } finally {
        for (const at of mounts.reverse()) await run("umount", ["-l", at]).catch(() => {});
      }
    }
  });

  test("create, wrong passphrase and unlock forms pass the audit; fields point at the error", { timeout: 420000 }, async () => {
    const profile = await freshProfile();
    await withApp(profile, "create", async (app) => {
      await waitLock(app, (x) => x.disabled === false, "the create form");
      await app.screenshot("lock-create");
      await audit(app, "create form");
      await focusRings(app);
      let s = await lockScreen(app);
      assert.equal(s.invalid, null, "no error, no invalid mark");
      assert.equal(s.describedBy, null);

      await fill(app, PASS, `${PASS}!`);
      await app.key("Return");
      s = await waitLock(app, (x) => x.error === "Passphrases do not match", "the mismatch message");
      assert.equal(s.invalid, "true");
      assert.equal(s.describedBy, s.errorId);
      await audit(app, "create form with its error");

      await fill(app, PASS, PASS);
      await app.key("Return");
      await waitFor(async () => (await app.execute("return !document.querySelector('form input[name=passphrase]')")), { timeout: 30000, message: "the unlocked screen" });
      const focused = await waitFor(async () => {
        const tag = await app.execute("return document.activeElement && document.activeElement !== document.body ? document.activeElement.outerHTML.slice(0, 80) : null");
        return tag;
      }, { message: "a control of the unlocked screen to hold focus" });
      assert.ok(!/norvo-window-button/.test(focused), `focus is on the screen, not the title bar: ${focused}`);
    });

    await withApp(profile, "unlock", async (app) => {
      await waitLock(app, (x) => x.button === "Unlock Auth" && x.disabled === false, "the unlock form");
      await fill(app, "not the passphrase at all");
      await app.key("Return");
      const s = await waitLock(app, (x) => x.error !== "" && x.disabled === false, "the unlock error");
      assert.equal(s.error, "Could not unlock. Check your passphrase and backup.");
      assert.equal(s.invalid, "true");
      assert.equal(s.describedBy, s.errorId);
      await app.screenshot("lock-unlock-error");
      await audit(app, "unlock form with its error");
    });
  });
});
