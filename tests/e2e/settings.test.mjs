// The settings and data panel in the real program: the encrypted backup into the download
// folder, restoring it in another profile through the platform's file chooser, the
// passphrase change, the plaintext exports read back by the import, a lock during a backup,
// and an accessibility audit of the panel in both themes.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, readdir, rename, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";
import { createVault, endDisplay, launch, makeProfile, removeProfile, waitFor, waitForState } from "./harness.mjs";
import { audit, chooseFile as chooseInput, resize, withoutFades } from "./screens.mjs";
import { accounts, choose, downloads, importText, mark, openSettings, pressText, rail, screen, storedView, typeInto, waitScreen } from "./settings_support.mjs";

const run = promisify(execFile);

const VAULT_A = "correct horse battery staple";
const VAULT_B = "another vault passphrase";
const BACKUP = "a separate backup passphrase";
const CHANGED = "the passphrase after the change";

// Three accounts and one more that goes to the Trash (exports leave it out).
const LINKS = [
  "otpauth://totp/GitHub:alice%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=GitHub",
  "otpauth://hotp/Example:bob?secret=GEZDGNBVGY3TQOJQ&issuer=Example&counter=5&algorithm=SHA256&digits=8",
  "otpauth://totp/Slow:carol?secret=KRSXG5CTMVRXEZLU&issuer=Slow&period=60&algorithm=SHA512",
  "otpauth://totp/Gone:dave?secret=MFRGGZDFMZTWQ2LK&issuer=Gone",
];

async function unlock(app, passphrase) {
  await waitFor(() => app.execute(`const b = document.querySelector("form button[type=submit]"); return !!b && !b.disabled;`),
    { timeout: 30000, message: "the unlock form" });
  await app.execute(`
    const el = document.querySelector("input[name=passphrase]");
    el.value = arguments[0];
    el.dispatchEvent(new Event("input", { bubbles: true }));
    el.focus();`, [passphrase]);
  await app.key("Return");
}

const unlocked = (app) => app.execute(`return !!document.querySelector(".qiro-shell") && !document.querySelector(".qiro-lock-cover")`);
async function unlockError(app) {
  return waitFor(() => app.execute(`return document.querySelector("form [role=alert]")?.textContent || null`), { timeout: 30000, message: "the unlock error" });
}

async function lockByKeys(app) {
  await app.key("ctrl+shift+l");
  await waitFor(() => app.execute(`return !!document.querySelector("input[name=passphrase]")`), { timeout: 30000, message: "the lock screen" });
}

// The restore's backup file. WebKit shows no file chooser in a view that WebDriver controls,
// so the file goes in the way WebDriver hands files to a file field.
async function chooseFile(app, file) {
  await chooseInput(app, ".qiro-settings input[type=file]", file);
  await waitScreen(app, (s) => s.file === path.basename(file), "the chosen file's name");
}

// --- tests -----------------------------------------------------------------------------

const profiles = [];
const apps = [];
const cleanups = [];
async function start(label, extra = {}) {
  const profile = { ...(await makeProfile()), ...extra };
  profiles.push(profile);
  const app = await launch({ profile, label });
  apps.push(app);
  return { app, profile };
}

after(async () => {
  for (const app of apps) await app.close();
  for (const p of profiles) await removeProfile(p);
  for (const cleanup of cleanups) await cleanup();
  await endDisplay();
});

let a;
let b;
let backupFile;

// On failure, a picture of every window at that moment.
async function step(name, body) {
  try {
    await body();
  } catch (error) {
    for (const app of apps) await app.screenshot(`settings-failed-${name}-${app.label}`).catch(() => {});
    throw error;
  }
}

// A German desktop, so that the last backup's time shows the German way. The locale is
// compiled into the test's own folder: the machine need not have it generated.
async function germanLocale() {
  const dir = await mkdtemp(path.join(tmpdir(), "qiro-e2e-locale-"));
  cleanups.push(() => rm(dir, { recursive: true, force: true }));
  await run("localedef", ["-i", "de_DE", "-f", "UTF-8", path.join(dir, "de_DE.UTF-8")]).catch((error) => {
    // localedef warns (exit 1) about things that do not stop it from writing the locale.
    if (error.code !== 1) throw error;
  });
  return { LANG: "de_DE.UTF-8", LOCPATH: dir };
}

// Records the page's bridge messages of one kind from now on.
const recordDispatches = (app) => app.execute(`
  // The page's commands are requests to the host's command address.
  const send = window.fetch.bind(window);
  window.__sent = [];
  window.fetch = (url, init) => {
    if (String(url) === "norvo://localhost/invoke") {
      const { cmd, args } = JSON.parse(init.body);
      if (cmd === "auth_dispatch") window.__sent.push(args.action);
    }
    return send(url, init);
  };`);
const dispatched = (app) => app.execute("return window.__sent.splice(0)");

before(async () => {
  a = await start("a", await germanLocale());
  await createVault(a.app, VAULT_A);
  const view = await importText(a.app, LINKS.join("\n"));
  const gone = view.entries.find((e) => e.issuer === "Gone");
  assert.ok((await a.app.invoke("auth_dispatch", { action: { type: "delete", id: gone.id } })).ok);
  // A time none of the choices has: the restore brings it along.
  assert.ok((await a.app.invoke("auth_dispatch", { action: { type: "prefs", prefs: { autoLock: 120 } } })).ok);
});

describe("settings and data", { concurrency: false }, () => {
  test("backup: a 0600 file in the download folder, the time in the user's locale", () => step("backup", async () => {
    const app = a.app;
    await openSettings(app);
    await choose(app, "Colour theme", "Dark");
    await waitScreen(app, (s) => s.theme === "dark", "the dark theme");

    // The field's own rule stops a short passphrase before anything starts.
    await typeInto(app, "backup-passphrase", "thirteen char");
    await pressText(app, "Download encrypted backup");
    await sleep(500);
    let s = await screen(app);
    assert.equal(s.notice, "");
    assert.deepEqual(await downloads(a.profile), []);

    await typeInto(app, "backup-passphrase", BACKUP);
    await pressText(app, "Download encrypted backup");
    s = await waitScreen(app, (x) => x.notice !== "", "the backup notice");
    assert.equal(s.notice, "Encrypted backup download started. Check the file was saved.");
    assert.equal(s.fields[0], "", "the backup passphrase emptied");
    assert.match(s.last, /^Last download this session: \d{1,2}\.\d{1,2}\.\d{4}, \d{2}:\d{2}:\d{2}$/);

    const name = `qiro-auth-${new Date().toISOString().slice(0, 10)}.norvo`;
    assert.deepEqual(await downloads(a.profile), [name]);
    backupFile = path.join(a.profile.XDG_DOWNLOAD_DIR, name);
    assert.equal((await stat(backupFile)).mode & 0o777, 0o600);
    const envelope = JSON.parse(await readFile(backupFile, "utf8"));
    assert.deepEqual(Object.keys(envelope), ["version", "app", "kdf", "iterations", "salt", "iv", "ciphertext"]);
    assert.equal(envelope.app, "auth");

    // The inputs outlive the panel: a typed passphrase is still there after a visit to the list.
    await typeInto(app, "backup-passphrase", "kept while away");
    await app.key("Escape");
    await waitScreen(app, (x) => x.title === "All entries", "the list");
    await openSettings(app);
    s = await screen(app);
    assert.equal(s.fields[0], "kept while away");
    assert.match(s.last, /^Last download this session: /);
  }));

  test("Ctrl+Shift+L during a backup: the file is written before the lock", () => step("lock-during-backup", async () => {
    const app = a.app;
    await typeInto(app, "backup-passphrase", BACKUP);
    // Whether the backup was still running when the key arrived; kept across the reload.
    await app.execute(`
      window.name = "";
      window.addEventListener("keydown", (e) => {
        if (e.key.toLowerCase() !== "l" || !e.ctrlKey) return;
        const button = [...document.querySelectorAll("button")].find((b) => b.textContent === "Download encrypted backup");
        window.name = "busy-at-lock:" + button.disabled;
      }, { capture: true });`);
    // The backup waits on the vault lane until the key press has reached the page.
    const backup = await app.hold("auth_backup");
    await app.click(await mark(app, "button", "Download encrypted backup"));
    await backup.reached;
    await app.key("ctrl+shift+l");
    await waitFor(async () => (await app.execute("return window.name")).startsWith("busy-at-lock:"), { message: "the key press in the page" });
    assert.equal(await app.execute("return window.name"), "busy-at-lock:true", "the lock was asked for while the backup ran");
    await backup.release();
    await waitFor(() => app.execute(`return !!document.querySelector("input[name=passphrase]")`), { timeout: 30000, message: "the lock screen" });
    const files = await downloads(a.profile);
    assert.deepEqual(files, [path.basename(backupFile).replace(".norvo", " (1).norvo"), path.basename(backupFile)]);
    await unlock(app, VAULT_A);
    await waitFor(() => unlocked(app), { timeout: 30000, message: "unlocked again" });
    // This window waits while the others work: it must not lock itself meanwhile.
    await openSettings(app);
    await choose(app, "Lock after inactivity", "30 minutes");
    await waitFor(async () => (await storedView(app)).prefs.autoLock === 1800, { message: "30 minutes stored" });
  }));

  test("restore in a fresh profile: a wrong passphrase changes nothing, the backup's own replaces the vault", () => step("restore", async () => {
    b = await start("b");
    const app = b.app;
    await createVault(app, VAULT_B);
    await importText(app, "otpauth://totp/Local:erin?secret=ONSWG4TFOQQGC3TEEBRG63TEON2A&issuer=Local");
    const before = await accounts(app, true);
    await openSettings(app);
    await chooseFile(app, backupFile);
    let s = await screen(app);
    assert.equal(s.restoreEnabled, false, "not before the box is ticked");
    await app.click(await mark(app, "label.check", "Replace this vault and keep the safety download"));
    s = await waitScreen(app, (x) => x.replace === true && x.restoreEnabled, "the restore button enabled");
    await app.screenshot("settings-restore-chosen");

    // The vault's passphrase does not open the backup.
    await typeInto(app, "restore-passphrase", VAULT_A);
    await pressText(app, "Restore backup");
    s = await waitScreen(app, (x) => x.alert !== "", "the restore error");
    assert.equal(s.alert, "Could not restore");
    assert.deepEqual([s.fields[1], s.file, s.replace, s.notice], ["", path.basename(backupFile), true, ""]);
    assert.deepEqual(await downloads(b.profile), [], "no safety copy");
    assert.deepEqual(await accounts(app, true), before);

    await typeInto(app, "restore-passphrase", BACKUP);
    await pressText(app, "Restore backup");
    s = await waitScreen(app, (x) => x.notice !== "", "the restore notice");
    assert.equal(s.notice, "Backup restored. A safety copy was downloaded with your current vault passphrase.");
    assert.deepEqual([s.alert, s.fields[1], s.file, s.replace, s.restoreEnabled, s.theme], ["", "", null, false, false, "dark"]);
    assert.equal(await app.execute("return document.querySelector('.qiro-settings input[type=file]').files.length"), 0);
    const [safety] = await downloads(b.profile);
    assert.match(safety, /^qiro-auth-before-restore-\d{13}\.norvo$/);
    const safetyFile = path.join(b.profile.XDG_DOWNLOAD_DIR, safety);
    assert.equal((await stat(safetyFile)).mode & 0o777, 0o600);
    assert.ok((await stat(safetyFile)).mtimeMs <= Date.now());
    assert.deepEqual(await accounts(app, true), await accounts(a.app, true));

    // The restored preferences are in force: an auto-lock time none of the choices has
    // shows no choice; choosing one stores only that field.
    const autoLock = () => app.execute(`
      const p = [...document.querySelectorAll(".qiro-picker")].find((x) => x.textContent.startsWith("Lock after inactivity"));
      return p.querySelector(".qiro-picker-value").textContent;`);
    assert.equal(await autoLock(), "");
    await recordDispatches(app);
    await choose(app, "Lock after inactivity", "1 minute");
    await waitFor(async () => (await autoLock()) === "1 minute", { message: "1 minute shown" });
    await app.click(await mark(app, "label.check", "Show the next code"));
    await waitFor(() => app.execute("return window.__sent.length >= 2"), { message: "two preference changes sent" });
    assert.deepEqual(await dispatched(app), [{ type: "prefs", prefs: { autoLock: 60 } }, { type: "prefs", prefs: { showNext: true } }]);
    await waitFor(async () => (await storedView(app)).prefs.showNext, { message: "showNext stored" });
    assert.equal((await storedView(app)).prefs.autoLock, 60);

    // The list shows the restored accounts at once.
    await app.key("Escape");
    await waitFor(() => app.execute(`return document.querySelector(".qiro-canvas").textContent.includes("GitHub")`), { message: "the restored list" });
    assert.equal(await app.execute(`return document.querySelector(".qiro-canvas").textContent.includes("Local")`), false);
    await app.screenshot("settings-restored-list");

    // The vault still opens with its own passphrase, not the backup's.
    await lockByKeys(app);
    await unlock(app, BACKUP);
    assert.equal(await unlockError(app), "Could not unlock. Check your passphrase and backup.");
    await unlock(app, VAULT_B);
    await waitFor(() => unlocked(app), { timeout: 30000, message: "unlocked with the vault passphrase" });
    assert.equal((await screen(app)).theme, "dark");

    // The safety copy brings the previous vault back, with the passphrase it was made under.
    await openSettings(app);
    await chooseFile(app, safetyFile);
    await app.click(await mark(app, "label.check", "Replace this vault and keep the safety download"));
    await typeInto(app, "restore-passphrase", VAULT_B);
    await pressText(app, "Restore backup");
    s = await waitScreen(app, (x) => x.notice !== "" || x.alert !== "", "the second restore");
    assert.equal(s.alert, "");
    assert.deepEqual(await accounts(app, true), before);
    assert.equal((await downloads(b.profile)).length, 2);
  }));

  test("passphrase change: the old passphrase no longer opens the vault, the new one does", () => step("change", async () => {
    const app = b.app;
    await typeInto(app, "new-passphrase", CHANGED);
    await typeInto(app, "new-confirmation", CHANGED + "!");
    await pressText(app, "Change passphrase");
    let s = await waitScreen(app, (x) => x.alert !== "", "the mismatch");
    assert.equal(s.alert, "Passphrases do not match");
    assert.deepEqual(s.fields.slice(2), ["", ""]);

    await typeInto(app, "new-passphrase", CHANGED);
    await typeInto(app, "new-confirmation", CHANGED);
    await pressText(app, "Change passphrase");
    s = await waitScreen(app, (x) => x.notice === "Vault passphrase changed. Existing backups retain their original passphrase.", "the change notice");
    assert.deepEqual([s.alert, ...s.fields.slice(2)], ["", "", ""]);

    await lockByKeys(app);
    await unlock(app, VAULT_B);
    assert.equal(await unlockError(app), "Could not unlock. Check your passphrase and backup.");
    await unlock(app, CHANGED);
    await waitFor(() => unlocked(app), { timeout: 30000, message: "unlocked with the new passphrase" });
  }));

  test("plaintext exports: a failure says why, each format reads back into an empty vault", () => step("export", async () => {
    const app = a.app;
    await openSettings(app);
    const exportButton = () => app.execute(`
      const b = [...document.querySelectorAll(".qiro-settings button")].find((x) => x.textContent.startsWith("Export unencrypted"));
      return { text: b.textContent, enabled: !b.disabled };`);
    assert.deepEqual(await exportButton(), { text: "Export unencrypted setup links", enabled: false });
    const understood = await mark(app, "label.check", "I understand this file is unencrypted");
    await app.click(understood);
    await waitFor(async () => (await exportButton()).enabled, { message: "the export enabled" });

    // A download folder that cannot take the file: its message, the tick kept, no notice.
    const folder = a.profile.XDG_DOWNLOAD_DIR;
    await rename(folder, folder + ".away");
    await writeFile(folder, "not a folder");
    try {
      await pressText(app, "Export unencrypted setup links");
      const s = await waitScreen(app, (x) => x.alert !== "", "the export error");
      assert.deepEqual([s.alert, s.notice, s.understood], ["Could not write the file to your download folder", "", true]);
    } finally {
      await rm(folder);
      await rename(folder + ".away", folder);
    }

    const source = await accounts(app);
    const c = await start("c");
    await createVault(c.app, VAULT_B);
    const rows = [["Setup links (otpauth)", "setup links", "txt"], ["Bitwarden-compatible JSON", "JSON", "json"], ["Bitwarden-compatible CSV", "CSV", "csv"]];
    for (const [choice, label, extension] of rows) {
      await choose(app, "Plaintext format", choice);
      await waitFor(async () => (await exportButton()).text === `Export unencrypted ${label}`, { message: label });
      if (!(await screen(app)).understood) await app.click(await mark(app, "label.check", "I understand this file is unencrypted"));
      await pressText(app, `Export unencrypted ${label}`);
      const s = await waitScreen(app, (x) => x.notice === "Plaintext export downloaded. It contains your setup secrets.", `the ${label} notice`);
      assert.equal(s.alert, "");
      assert.equal(s.understood, false, "every export needs a fresh tick");
      assert.equal((await exportButton()).enabled, false);
      const file = path.join(folder, `qiro-auth-UNENCRYPTED.${extension}`);
      assert.equal((await stat(file)).mode & 0o777, 0o600, label);
      await app.execute("document.querySelector('.qiro-line-dismiss').click()");

      await importText(c.app, await readFile(file, "utf8"));
      assert.deepEqual(await accounts(c.app), source, label);
      // Empty again for the next format.
      for (const e of (await storedView(c.app)).entries) {
        assert.ok((await c.app.invoke("auth_dispatch", { action: { type: "delete", id: e.id } })).ok);
        assert.ok((await c.app.invoke("auth_dispatch", { action: { type: "purge", id: e.id } })).ok);
      }
    }
  }));

  test("the panel passes the accessibility audit in both themes, wide and narrow", () => step("axe", async () => {
    const app = a.app;
    await openSettings(app);
    for (const width of [1100, 470]) {
      await resize(app, width);
      for (const theme of ["light", "dark"]) {
        await withoutFades(app, async () => {
          await choose(app, "Colour theme", theme === "dark" ? "Dark" : "Light");
          await waitScreen(app, (s) => s.theme === theme, `the ${theme} theme`);
        });
        assert.deepEqual(await audit(app), [], `settings at ${width} px in the ${theme} theme`);
        // The whole panel, a window's height at a time.
        const end = await app.execute("const c = document.querySelector('.qiro-canvas'); return c.scrollHeight - c.clientHeight");
        for (let top = 0, i = 0; i === 0 || top < end + 560; top += 560, i++) {
          await app.execute("document.querySelector('.qiro-canvas').scrollTop = arguments[0]", [Math.min(top, end)]);
          await app.screenshot(`settings-${width}-${theme}-${i}`);
        }
        await app.execute("document.querySelector('.qiro-canvas').scrollTop = 0");
      }
    }
    await resize(app, 1100);
  }));
});
