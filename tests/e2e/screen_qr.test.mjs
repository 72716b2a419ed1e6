// QR codes from the screen and the clipboard in the real program: the X11 screen read by the
// host (another X client shows the codes), the desktop portal (a stand-in of our own on a
// private session bus), a Google batch and a third account in one capture, an image pasted
// from the X clipboard, a desktop with neither portal nor X, and an encrypted Stratum backup
// chosen in the portal's file chooser and read by the host.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { track, waitFor, waitForState, HOST_CALL } from "./harness.mjs";
import { migrationLink } from "./migration_link.mjs";
import { closeAll, openVault, pressText, setTheme, step } from "./screens.mjs";

const run = promisify(execFile);
const HERE = path.dirname(fileURLToPath(import.meta.url));
const link = (issuer, secret) => `otpauth://totp/${issuer}:me%40example.com?secret=${secret}&issuer=${issuer}`;
const ACME = link("Acme", "MFRGGZDFMZTWQ2LK");
const THIRD = link("Third", "KRUGS4ZANFZSAYLOEBSXQYLNOBWGKIDL");
const PARTS = [migrationLink({ name: "first", size: 2, index: 0, id: 9 }), migrationLink({ name: "second", size: 2, index: 1, id: 9 })];
const PANEL = "section[aria-label='Import accounts']";

let scratch;
let bus;
const profiles = [];
let app;
const shown = [];

// A QR code of `text` as PNG, drawn by qrencode.
async function qrPng(name, text) {
  const file = path.join(scratch, `${name}.png`);
  await run("qrencode", ["-o", file, "-s", "4", "-m", "4", text]);
  return file;
}

// Another X client (ImageMagick's display) showing a picture at a place of the screen the
// program's window leaves free; waits until the code's first finder pattern is drawn.
async function show(file, x, y) {
  const env = { ...process.env, DISPLAY: app.display };
  const child = track(spawn("display", ["-geometry", `+${x}+${y}`, file], { env, stdio: "ignore", detached: true }));
  shown.push(child);
  await waitFor(async () => {
    const { stdout: ids } = await run("xdotool", ["search", "--name", path.basename(file)], { env });
    const id = ids.trim().split("\n").pop();
    const { stdout } = await run("import", ["-window", id, "-crop", "1x1+18+18", "txt:-"], { env });
    return /black/.test(stdout);
  }, { message: `${path.basename(file)} on the screen` });
}

async function hideAll() {
  for (const child of shown.splice(0)) {
    try { process.kill(-child.pid, "SIGTERM"); } catch {}
  }
}

// A private session bus; the stand-in portal runs on it only while a test wants it.
async function startBus() {
  const daemon = track(spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"], detached: true }));
  const address = await new Promise((resolve, reject) => {
    let text = "";
    daemon.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.trim());
    });
    daemon.on("exit", (code) => reject(new Error(`dbus-daemon exited (${code})`)));
  });
  daemon.unref();
  return { daemon, address };
}

async function startPortal(picture) {
  const folder = await mkdtemp(path.join(scratch, "portal-"));
  const portal = track(spawn("/usr/bin/python3", [path.join(HERE, "stand_in_portal.py"), folder, picture], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: bus.address }, stdio: ["ignore", "pipe", "inherit"], detached: true,
  }));
  await new Promise((resolve, reject) => {
    portal.stdout.on("data", (chunk) => { if (String(chunk).includes("ready")) resolve(); });
    portal.on("exit", (code) => reject(new Error(`the stand-in portal exited (${code})`)));
  });
  const requests = async () => (await readFile(path.join(folder, "requests.jsonl"), "utf8").catch(() => "")).trim().split("\n").filter(Boolean).map((l) => JSON.parse(l));
  return {
    folder,
    requests,
    mode: (m) => writeFile(path.join(folder, "mode"), m),
    choose: (file) => writeFile(path.join(folder, "choose"), file),
    release: () => writeFile(path.join(folder, "release"), ""),
    async stop() {
      const gone = new Promise((resolve) => (portal.exitCode !== null ? resolve() : portal.once("exit", resolve)));
      try { process.kill(-portal.pid, "SIGTERM"); } catch {}
      await gone;
    },
  };
}

// What a user sees of the import panel.
const panel = (a) => a.execute(`
  const root = document.querySelector(arguments[0]);
  if (!root) return null;
  return {
    text: root.querySelector("textarea").value,
    headline: root.querySelector(".qiro-import-preview strong")?.textContent ?? null,
    alerts: [...root.querySelectorAll(".qiro-line[role=alert]")].map((el) => el.textContent),
  };`, [PANEL]);
const waitPanel = (a, check, message) => waitForState(() => panel(a), check, { message, timeout: 60000 });

async function openPanel(a) {
  if (await panel(a)) {
    await setText(a, "");
    return;
  }
  await a.click(await a.waitFind(".qiro-rail-button[aria-label='Settings']"));
  await pressText(a, "Import accounts");
  await waitPanel(a, (p) => p !== null, "the import panel");
}

async function setText(a, text) {
  await a.execute(`
    const area = document.querySelector(arguments[0] + " textarea");
    area.value = arguments[1];
    area.dispatchEvent(new Event("input", { bubbles: true }));`, [PANEL, text]);
  await waitPanel(a, (p) => p.text === text, "the text set");
}

// Pictures in both themes, back to light after.
async function screenshots(a, name) {
  for (const theme of ["light", "dark"]) {
    await setTheme(a, theme);
    await a.screenshot(`${name}-${theme}`);
  }
  await setTheme(a, "light");
}

// The editor's form as filled by a read code.
const editorForm = (a) => a.execute(`
  const root = document.querySelector("section[aria-label='Add account']");
  return { issuer: root.querySelector("input[placeholder='Service name']").value,
           secret: root.querySelector("input[type=password]").value,
           status: root.querySelector(".qiro-scanned")?.textContent ?? "" };`);

// "Scan QR from screen" pressed again once the last scan has ended.
const scanEnded = (a) => waitFor(() => a.execute(
  `return ![...document.querySelectorAll("button")].find((b) => b.textContent === "Scan QR from screen").disabled`),
{ message: "the scan to end" });

// The window at the left of the screen; pictures go right of it.
async function placeWindow(a) {
  const id = await a.window();
  await a.xdotool("windowsize", id, "900", "760");
  await a.xdotool("windowmove", id, "0", "0");
  await waitFor(async () => {
    const g = await a.geometry();
    return g.x + g.width <= 920 && (await a.execute("return innerWidth")) === g.width;
  }, { message: "the window at the left" });
}

before(async () => {
  scratch = await mkdtemp(path.join(tmpdir(), "qiro-screen-qr-"));
  bus = await startBus();
  app = await openVault(profiles, { env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
  await placeWindow(app);
});

after(async () => {
  await hideAll();
  await closeAll(app, profiles);
  try { process.kill(-bus.daemon.pid, "SIGTERM"); } catch {}
  if (scratch) await rm(scratch, { recursive: true, force: true });
});

describe("QR codes from the screen and the clipboard", { concurrency: false }, () => {
  test("X11 without a portal: the codes another program shows, a Google batch and a third account", () => step(app, "screen-x11", async () => {
    await show(await qrPng("second", PARTS[1]), 1000, 20);
    await show(await qrPng("third", THIRD), 1000, 330);
    await show(await qrPng("first", PARTS[0]), 1000, 640);
    await openPanel(app);
    await pressText(app, "Scan QR from screen");
    const p = await waitPanel(app, (x) => x.headline !== null, "the three codes");
    // In reading order, top to bottom; the batch is complete.
    assert.deepEqual(p.text.split("\n"), [PARTS[1], THIRD, PARTS[0]]);
    assert.deepEqual([p.headline, p.alerts], ["3 accounts ready · 0 duplicates skipped", []]);
    // The same codes again add nothing.
    await pressText(app, "Scan QR from screen");
    await scanEnded(app);
    assert.equal((await panel(app)).text.split("\n").length, 3);
    await screenshots(app, "screen-qr-import");
    await hideAll();

    // Nothing on the screen.
    await setText(app, "");
    await pressText(app, "Scan QR from screen");
    assert.deepEqual((await waitPanel(app, (x) => x.alerts.length > 0, "the message")).alerts, ["No readable QR code found"]);
  }));

  test("X11: the editor reads the setup link on the screen into its form", () => step(app, "screen-editor", async () => {
    await show(await qrPng("acme", ACME), 1000, 100);
    await app.click(await app.waitFind(".qiro-rail-button[aria-label='New entry']"));
    await app.waitFind("section[aria-label='Add account']");
    await pressText(app, "Scan QR from screen");
    const form = await waitForState(() => editorForm(app), (f) => f.status !== "", { message: "the scanned form" });
    assert.deepEqual(form, { issuer: "Acme", secret: "MFRGGZDFMZTWQ2LK", status: "QR scanned. Review the details and save your entry." });
    await screenshots(app, "screen-qr-editor");
    await hideAll();
    await pressText(app, "Cancel");
  }));

  test("the portal: an interactive request, its file read and removed; a cancel adds nothing", () => step(app, "screen-portal", async () => {
    const portal = await startPortal(await qrPng("portal", ACME));
    try {
      await openPanel(app);
      await pressText(app, "Scan QR from screen");
      const p = await waitPanel(app, (x) => x.text !== "", "the portal's code");
      assert.equal(p.text, ACME);
      const [request] = await portal.requests();
      assert.equal(request.options.interactive, true);
      assert.equal(request.options.modal, true);
      assert.match(request.options.handle_token, /^qiro_[A-Za-z0-9_]+$/);
      assert.match(request.parent, /^x11:[0-9a-f]+$/);
      await waitFor(() => !existsSync(request.file), { message: "the portal's file removed" });

      await portal.mode("cancel");
      await setText(app, "");
      await pressText(app, "Scan QR from screen");
      await waitFor(async () => (await portal.requests()).length === 2, { message: "the second request" });
      await scanEnded(app);
      assert.deepEqual(await panel(app), { text: "", headline: null, alerts: [] });

      // A lock while the desktop still asks the user: the read is dropped, its file removed.
      await portal.mode("hold");
      await app.execute(`${HOST_CALL} window.__screenRead = hostCall("auth_screen_qr", {});`);
      const held = (await waitFor(async () => (await portal.requests())[2], { message: "the held request" }));
      assert.ok((await app.invoke("auth_lock")).ok);
      await portal.release();
      const reply = await app.executeAsync(`const done = arguments[0];
        window.__screenRead.then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`);
      assert.deepEqual(reply, { ok: true, v: null });
      await waitFor(() => !existsSync(held.file), { message: "the held file removed" });
    } finally {
      await portal.stop();
    }
  }));

  test("a portal that goes away while it asks the user ends the scan without a message", () => step(app, "screen-portal-gone", async () => {
    const portal = await startPortal(await qrPng("portal-gone", ACME));
    let stopped = false;
    try {
      await portal.mode("hold");
      await app.execute(`${HOST_CALL} window.__screenRead = hostCall("auth_screen_qr", {});`);
      await waitFor(async () => (await portal.requests())[0], { message: "the request" });
      await portal.stop();
      stopped = true;
      const reply = await app.executeAsync(`const done = arguments[0];
        window.__screenRead.then((v) => done({ ok: true, v }), (e) => done({ ok: false, e: String(e) }));`);
      assert.deepEqual(reply, { ok: true, v: null });
    } finally {
      if (!stopped) await portal.stop();
    }
  }));
});

describe("an image pasted from the clipboard", { concurrency: false }, () => {
  test("Ctrl+V of a PNG in the import text adds its code; text still pastes as text", () => step(app, "paste-import", async () => {
    // The lock of the test before needs an unlock.
    await app.execute("location.reload()");
    await waitFor(() => app.execute(`return !!document.querySelector("input[name=passphrase]")`), { timeout: 20000, message: "the lock screen" });
    await app.execute(`
      const el = document.querySelector("input[name=passphrase]");
      el.value = "correct horse battery staple";
      el.dispatchEvent(new Event("input", { bubbles: true }));
      document.querySelector("form").requestSubmit();`);
    await waitFor(() => app.execute(`return !!document.querySelector(".qiro-shell")`), { timeout: 30000, message: "the main screen" });
    await openPanel(app);
    const clip = (type, file) => {
      const child = track(spawn("xclip", ["-selection", "clipboard", "-t", type, "-i", file], { env: { ...process.env, DISPLAY: app.display }, stdio: "ignore", detached: true }));
      return new Promise((resolve) => child.once("exit", resolve));
    };
    await clip("image/png", await qrPng("pasted", ACME));
    const area = await app.find(`${PANEL} textarea`);
    await app.execute("arguments[0].focus()", [{ "element-6066-11e4-a52e-4f735466cecf": area }]);
    await app.key("ctrl+v");
    assert.equal((await waitPanel(app, (x) => x.text !== "", "the pasted code")).text, ACME);

    const textFile = path.join(scratch, "text.txt");
    await writeFile(textFile, THIRD);
    await clip("UTF8_STRING", textFile);
    await app.key("ctrl+End", "Return", "ctrl+v");
    const p = await waitPanel(app, (x) => x.text.includes(THIRD), "the pasted text");
    assert.deepEqual(p.text.split("\n"), [ACME, THIRD]);

    // In the editor's setup key the pasted image fills the form, as a scan does.
    await clip("image/png", await qrPng("pasted-acme", ACME));
    await app.click(await app.waitFind(".qiro-rail-button[aria-label='New entry']"));
    const key = await app.waitFind("section[aria-label='Add account'] input[type=password]");
    await app.execute("arguments[0].focus()", [{ "element-6066-11e4-a52e-4f735466cecf": key }]);
    await app.key("ctrl+v");
    const form = await waitForState(() => editorForm(app), (f) => f.status !== "", { message: "the pasted form" });
    assert.deepEqual([form.issuer, form.secret], ["Acme", "MFRGGZDFMZTWQ2LK"]);
    await app.screenshot("screen-qr-editor-pasted");
    await pressText(app, "Cancel");
  }));
});

describe("a file chosen in the portal's file chooser", () => {
  test("an encrypted Stratum backup is read by the host, opens with its password and imports", async () => {
    const portal = await startPortal(await qrPng("unused", ACME));
    // GTK asks the portal for its file chooser only when told to, or in a sandbox.
    const other = await openVault(profiles, { env: { DBUS_SESSION_BUS_ADDRESS: bus.address, GDK_DEBUG: "portals" } });
    try {
      await step(other, "import-stratum-backup", async () => {
        await openPanel(other);
        const backup = path.join(HERE, "..", "fixtures", "stratum_encrypted.authpro");
        // Cancelled in the chooser: nothing changes.
        await pressText(other, "Stratum encrypted backup");
        await waitFor(async () => (await portal.requests()).length === 1, { message: "the chooser asked" });
        await portal.choose(backup);
        await pressText(other, "Stratum encrypted backup");
        await other.waitFind(`${PANEL} input[aria-label='Export password']`);
        const shown = await other.execute(`const root = document.querySelector(arguments[0]);
          return { prompt: root.querySelector(".qiro-import-decrypt .qiro-line").textContent,
                   chosen: root.querySelector(".qiro-import-chosen")?.textContent ?? "",
                   text: root.querySelector("textarea").value };`, [PANEL]);
        assert.deepEqual(shown, { prompt: "Stratum export, encrypted. Enter the password it was exported with.",
          chosen: "Opened stratum_encrypted.authpro", text: "" });
        const requests = await portal.requests();
        assert.deepEqual(requests.map((r) => [r.method, r.file]), [["OpenFile", null], ["OpenFile", backup]]);
        assert.match(requests[1].parent, /^x11:[0-9a-f]+$/);

        // Set, not typed: xdotool types letters outside the keyboard map unreliably.
        await other.execute(`
          const input = document.querySelector(arguments[0] + " input[aria-label='Export password']");
          input.value = arguments[1];
          input.dispatchEvent(new Event("input", { bubbles: true }));`, [PANEL, "Fixture p\u00e4ssword 1"]);
        await pressText(other, "Decrypt");
        const p = await waitPanel(other, (x) => x.headline !== null, "the backup's preview");
        assert.equal(p.headline, "4 accounts ready · 0 duplicates skipped");
        await other.screenshot("import-stratum-backup");
        await pressText(other, "Import 4 accounts");
        await waitFor(async () => (await other.execute(`return document.querySelectorAll(".qiro-card").length`)) === 4,
          { message: "the four accounts" });
      });
    } finally {
      await other.close();
      await portal.stop();
    }
  });
});

describe("no portal and no X", () => {
  test("Scan QR from screen says so where the panel's failures go", async () => {
    const other = await openVault(profiles, { args: ["--capture-without-display"], env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    try {
      await step(other, "screen-none", async () => {
        await openPanel(other);
        await pressText(other, "Scan QR from screen");
        assert.deepEqual((await waitPanel(other, (x) => x.alerts.length > 0, "the message")).alerts,
          ["Screen capture is not available on this desktop."]);
        await other.screenshot("screen-qr-unavailable");
      });
    } finally {
      await other.close();
    }
  });
});
