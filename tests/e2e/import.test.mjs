// The import panel in the real program: pasted links and their preview, the import itself,
// the failures a user meets, QR images and export files chosen from disk, and an
// accessibility audit in both themes.
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { fileURLToPath } from "node:url";
import { waitForState } from "./harness.mjs";
import { migrationLink } from "./migration_link.mjs";
import { auditBothThemes, chooseFile, closeAll, openVault, pressText, setTheme, step } from "./screens.mjs";

const FIXTURES = fileURLToPath(new URL("../fixtures", import.meta.url));
const QR = path.join(FIXTURES, "qr");

const link = (issuer, secret) => `otpauth://totp/${encodeURIComponent(issuer)}:me%40example.com?secret=${secret}&issuer=${encodeURIComponent(issuer)}`;
const ACME = link("Acme", "MFRGGZDFMZTWQ2LK");

// What a user sees of the panel.
function panel(app) {
  return app.execute(`
    const root = document.querySelector("section[aria-label='Import accounts']");
    if (!root) return null;
    const q = (s) => root.querySelector(s);
    const alerts = [...root.querySelectorAll(".qiro-line[role=alert]")].map((el) => el.textContent);
    const primary = q(".qiro-import-actions .primary");
    return {
      text: q("textarea").value,
      headline: q(".qiro-import-preview strong")?.textContent ?? null,
      lines: [...root.querySelectorAll(".qiro-import-preview li")].map((li) => li.textContent),
      alerts,
      button: primary.textContent,
      enabled: !primary.disabled,
    };`);
}
// Generous: a busy machine shows a typed text late.
const waitPanel = (app, check, message) => waitForState(() => panel(app), check, { message, timeout: 60000 });

async function setText(app, text) {
  await app.execute(`
    const area = document.querySelector("section[aria-label='Import accounts'] textarea");
    area.value = arguments[0];
    area.dispatchEvent(new Event("input", { bubbles: true }));`, [text]);
}

async function openPanel(app) {
  if (await panel(app)) return;
  await app.click(await app.waitFind(".qiro-rail-button[aria-label='Settings']"));
  await pressText(app, "Import accounts");
  await waitPanel(app, (p) => p !== null, "the import panel");
}

const entries = (app) => app.execute(`return [...document.querySelectorAll(".qiro-card")].map((c) => c.getAttribute("aria-label") ?? c.textContent)`);

const profiles = [];
let app;
let scratch;

before(async () => {
  scratch = await mkdtemp(path.join(tmpdir(), "qiro-import-files-"));
  app = await openVault(profiles);
});

after(async () => {
  if (scratch) await rm(scratch, { recursive: true, force: true });
  await closeAll(app, profiles);
});


describe("import panel", { concurrency: false }, () => {
  test("two links of one setup: one account ready, one skipped; Import adds it", () => step(app, "import-import", async () => {
    await openPanel(app);
    let p = await panel(app);
    assert.deepEqual([p.button, p.enabled, p.headline], ["Import accounts", false, null]);
    // Typed for real, with a blank line and spaces around the links.
    const short = "otpauth://totp/Acme:me?secret=MFRGGZDFMZTWQ2LK";
    const area = await app.find("section[aria-label='Import accounts'] textarea");
    await app.type(area, ` ${short}`);
    await app.key("Return", "Return");
    await app.type(area, `${short} `);
    p = await waitPanel(app, (x) => x.text === ` ${short}\n\n${short} ` && x.headline?.includes("1 duplicates"), "the preview");
    assert.equal(p.headline, "1 accounts ready · 1 duplicates skipped");
    assert.deepEqual(p.lines, ["Acme me · TOTP"]);
    assert.equal(p.button, "Import 1 accounts");
    await app.screenshot("import-preview");
    await pressText(app, "Import 1 accounts");
    const shown = await waitForState(() => app.execute(`return {
      panel: !!document.querySelector("section[aria-label='Import accounts']"),
      title: document.querySelector(".qiro-page-header h1")?.textContent,
      notice: document.querySelector(".qiro-canvas [role=status] span")?.textContent ?? "" }`),
    (s) => !s.panel && s.notice !== "", { message: "the list after the import" });
    assert.deepEqual(shown, { panel: false, title: "All entries", notice: "Accounts imported on this device" });
    assert.equal((await entries(app)).filter((t) => t.includes("Acme")).length, 1);
  }));

  test("texts that fail, and a setup already in the Trash", () => step(app, "import-failures", async () => {
    // Put an account in the Trash: it still counts as a duplicate.
    const trashed = link("Trashed", "KRUGS4ZANFZSAYLOEBSXQYLNOBWGKIDL");
    const added = await app.invoke("auth_save_entry", {
      mode: "add", secretText: "KRUGS4ZANFZSAYLOEBSXQYLNOBWGKIDL", tagsText: "", touched: { counter: false, favorite: false },
      draft: { issuer: "Trashed", account: "me@example.com", type: "totp", algorithm: "SHA1", digits: 6, period: 30, counter: 0, note: "", favorite: false },
    });
    assert.ok(added.ok, added.error);
    const id = added.value.entries.find((e) => e.issuer === "Trashed").id;
    assert.ok((await app.invoke("auth_dispatch", { action: { type: "delete", id } })).ok);
    await openPanel(app);

    // [text, first alert line]
    const rows = [
      [ACME.replace("otpauth://totp", "OTPAUTH://TOTP"), "Use otpauth links or a supported JSON/CSV export"],
      [`${ACME}\n{"services": []}`, "This isn’t an otpauth link or a Google Authenticator export."],
      [migrationLink({ name: "first", size: 2, index: 0, id: 7 }), "Google export is incomplete. Add all 2 parts."],
    ];
    for (const [text, message] of rows) {
      await setText(app, text);
      const p = await waitPanel(app, (x) => x.alerts.length > 0, `the failure of ${text.slice(0, 40)}`);
      assert.deepEqual([p.alerts, p.headline, p.enabled, p.text], [[message], null, false, text], text);
    }
    await app.screenshot("import-failure");

    // Both parts of the batch: two accounts ready.
    await setText(app, `${migrationLink({ name: "first", size: 2, index: 0, id: 7 })}\r\n${migrationLink({ name: "second", size: 2, index: 1, id: 7 })}\r\n`);
    let p = await waitPanel(app, (x) => x.enabled, "the whole batch");
    assert.deepEqual([p.headline, p.button, p.alerts], ["2 accounts ready · 0 duplicates skipped", "Import 2 accounts", []]);

    await setText(app, trashed);
    p = await waitPanel(app, (x) => x.headline !== null && !x.headline.startsWith("2"), "the Trash duplicate");
    assert.deepEqual([p.headline, p.lines, p.button, p.enabled, p.alerts], ["0 accounts ready · 1 duplicates skipped", [], "Import accounts", false, []]);
    // Nothing was restored from the Trash.
    const view = await app.invoke("auth_view");
    assert.equal(view.value.entries.find((e) => e.id === id).deleted, true);
  }));

  test("QR images: read, refused by size or kind; export files replace the text", () => step(app, "import-files", async () => {
    await openPanel(app);
    await setText(app, "");
    await waitPanel(app, (x) => x.text === "" && x.alerts.length === 0, "an empty panel");
    const image = "section[aria-label='Import accounts'] input[type=file][accept='image/*']";
    const file = "section[aria-label='Import accounts'] input[type=file][accept='.json,.txt,.2fas,.csv,.authpro']";
    const expected = (name) => readFile(path.join(QR, name), "utf8");
    const write = async (name, data) => {
      const target = path.join(scratch, name);
      await writeFile(target, data);
      return target;
    };
    // Large images are drawn here, not kept in the repository: white, with a fixture's code
    // drawn four times its size when one is given.
    const big = async (w, h, code) => Buffer.from(await app.executeAsync(`
      const [w, h, code, done] = arguments;
      const canvas = document.createElement("canvas");
      canvas.width = w;
      canvas.height = h;
      const g = canvas.getContext("2d");
      g.fillStyle = "#fff";
      g.fillRect(0, 0, w, h);
      const finish = () => canvas.toBlob(async (blob) => {
        const bytes = new Uint8Array(await blob.arrayBuffer());
        let text = "";
        for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
        canvas.width = canvas.height = 0;
        done(btoa(text));
      }, "image/png");
      if (!code) return finish();
      const img = new Image();
      img.onload = () => {
        g.imageSmoothingEnabled = false;
        g.drawImage(img, 2000, 1500, img.width * 4, img.height * 4);
        finish();
      };
      img.src = code;`, [w, h, code ? `data:image/bmp;base64,${(await readFile(path.join(QR, code))).toString("base64")}` : null]), "base64");

    // White on black first, then 6000 × 4000 pixels (the most there may be) holding another code.
    await chooseFile(app, image, path.join(QR, "totp_white_on_black.png"));
    let p = await waitPanel(app, (x) => x.text !== "", "the inverted code");
    assert.equal(p.text, await expected("totp_white_on_black.txt"));
    await chooseFile(app, image, await write("fits.png", await big(6000, 4000, "hotp_transfer.bmp")));
    p = await waitPanel(app, (x) => x.text.includes("\n") && x.headline !== null, "the code in the large image");
    const both = `${await expected("totp_white_on_black.txt")}\n${await expected("hotp_transfer.txt")}`;
    assert.equal(p.text, both);
    assert.deepEqual([p.headline, p.alerts], ["2 accounts ready · 0 duplicates skipped", []]);
    // The same code again (black on white) adds nothing.
    await chooseFile(app, image, path.join(QR, "totp_transfer.png"));

    // [file, second alert line]; neighbours differ, so each new line is seen.
    const heavy = Buffer.alloc(15728641);
    Buffer.from("\x89PNG\r\n\x1a\n", "binary").copy(heavy);
    const rows = [
      [await write("notes.png", "otpauth://totp/Acme?secret=JBSWY3DPEHPK3PXP\n"), "Cannot read image"],
      [await write("over.png", await big(6001, 4000)), "Image is too large"],
      [path.join(QR, "none", "white.png"), "No readable QR code found"],
      [await write("heavy.png", heavy), "Image exceeds 15 MB"],
      [path.join(QR, "none", "blank_photo.jpg"), "No readable QR code found"],
    ];
    for (const [chosen, message] of rows) {
      await chooseFile(app, image, chosen);
      p = await waitPanel(app, (x) => x.alerts.length === 1 && x.alerts[0] === message, `"${message}" for ${path.basename(chosen)}`);
      // The text stays as it was.
      assert.equal(p.text, both, chosen);
      if (message === "Image exceeds 15 MB") await app.screenshot("import-image-failure");
    }

    // An export file replaces the text; one over 5 MB changes nothing.
    // The area shows a long export's first 1024 characters; all of it is read.
    const exported = (await readFile(path.join(FIXTURES, "aegis_plain.json"), "utf8")).slice(0, 1024);
    await chooseFile(app, file, path.join(FIXTURES, "aegis_plain.json"));
    p = await waitPanel(app, (x) => x.text.startsWith("{") && x.headline !== null, "the export's text");
    assert.equal(p.text, exported);
    assert.match(p.headline, /^\d+ accounts ready · \d+ duplicates skipped$/);
    await chooseFile(app, file, await write("huge.txt", Buffer.alloc(5242881, 0x20)));
    p = await waitPanel(app, (x) => x.alerts.includes("Import exceeds 5 MB"), "the size refusal");
    assert.equal(p.text, exported);
  }));

  test("an encrypted Aegis export waits for its password, then previews and imports", () => step(app, "import-encrypted", async () => {
    await openPanel(app);
    const file = "section[aria-label='Import accounts'] input[type=file][accept='.json,.txt,.2fas,.csv,.authpro']";
    const sealed = () => app.execute(`
      const form = document.querySelector(".qiro-import-decrypt");
      if (!form) return null;
      const button = form.querySelector("button");
      return {
        prompt: form.querySelector(".qiro-line:not(.error)").textContent,
        label: form.querySelector(".qiro-caption-text").textContent,
        masked: form.querySelector("input").type === "password",
        password: form.querySelector("input").value,
        button: button.textContent,
        enabled: !button.disabled,
        alerts: [...form.querySelectorAll("[role=alert]")].map((el) => el.textContent),
      };`);
    await chooseFile(app, file, path.join(FIXTURES, "aegis_encrypted.json"));
    let s = await waitForState(sealed, (x) => x !== null, { message: "the password prompt", timeout: 60000 });
    assert.deepEqual(s, {
      prompt: "Aegis export, encrypted. Enter the password it was exported with.",
      label: "Export password", masked: true, password: "", button: "Decrypt", enabled: false, alerts: [],
    });
    let p = await panel(app);
    assert.deepEqual([p.headline, p.enabled, p.alerts], [null, false, []]);

    const field = await app.find(".qiro-import-decrypt input");
    await app.type(field, "not the password");
    await app.key("Return");
    s = await waitForState(sealed, (x) => x.alerts.length > 0, { message: "the refusal", timeout: 60000 });
    assert.deepEqual([s.alerts, s.password, s.button], [["Wrong password, or the export is damaged."], "", "Decrypt"]);
    await app.screenshot("import-encrypted-refused");

    // Set, not typed: xdotool types letters outside the keyboard map unreliably.
    await app.execute(`
      const input = document.querySelector(".qiro-import-decrypt input");
      input.value = arguments[0];
      input.dispatchEvent(new Event("input", { bubbles: true }));`, ["Fixture p\u00e4ssword 1"]);
    // Every state the button shows while the core derives the key: the page draws the busy
    // state before any reply can arrive, whatever the machine's speed.
    await app.execute(`
      const form = document.querySelector(".qiro-import-decrypt");
      window.__decryptStates = [];
      const note = () => {
        const b = form.querySelector("button");
        if (b) window.__decryptStates.push([b.textContent, b.disabled, form.querySelector("input").disabled]);
      };
      new MutationObserver(note).observe(form, { subtree: true, childList: true, characterData: true, attributes: true });`);
    await pressText(app, "Decrypt");
    p = await waitPanel(app, (x) => x.headline !== null, "the opened export's preview");
    const states = await app.execute(`return window.__decryptStates`);
    assert.ok(states.some(([label, disabled, field]) => label === "Decrypting…" && disabled && field), JSON.stringify(states));
    assert.equal(p.headline, "4 accounts ready · 0 duplicates skipped");
    assert.equal(await sealed(), null);
    await app.execute(`document.querySelector(".qiro-import-preview").scrollIntoView({ block: "end" })`);
    await app.screenshot("import-encrypted-opened");
    await pressText(app, "Import 4 accounts");
    await waitForState(() => entries(app), (list) => list.some((t) => t.includes("Code Forge")), { message: "the imported accounts" });
  }));

  test("a 5 MB file on one line keeps the page responsive; the text area shows its beginning", () => step(app, "import-long-line", async () => {
    await openPanel(app);
    await setText(app, "");
    const file = "section[aria-label='Import accounts'] input[type=file][accept='.json,.txt,.2fas,.csv,.authpro']";
    // Laying out such a line took seconds; its first 1024 characters take a few milliseconds.
    const cases = [
      ["brackets.json", "[".repeat(5242880), "Import is nested too deeply (more than 64 levels)"],
      ["commas.csv", ",".repeat(5242880), "Use otpauth links or a supported JSON/CSV export"],
      ["link.txt", `otpauth://totp/a?secret=${"A".repeat(5242880 - 24)}`, "This link is too long."],
    ];
    for (const [name, content, message] of cases) {
      const chosen = path.join(scratch, name);
      await writeFile(chosen, content);
      // The longest wait between two animation frames, from the page's first sight of the
      // chosen file (not the driver's work of choosing it) until its refusal has been shown
      // (WebKitGTK has no long-task timing). A busy machine delays frames of its own: the bound
      // is 100 ms, or three times the worst wait of the idle page just before, if that is more.
      const idle = await app.executeAsync(`
        const done = arguments[arguments.length - 1];
        let last = performance.now(), gap = 0;
        const end = last + 2000;
        const tick = () => {
          const now = performance.now();
          gap = Math.max(gap, now - last);
          last = now;
          if (now < end) requestAnimationFrame(tick); else done(gap);
        };
        requestAnimationFrame(tick);`);
      await app.execute(`
        window.__frames = { gap: 0, running: true };
        document.querySelector(arguments[0]).addEventListener("change", () => {
          let last = performance.now();
          const tick = () => {
            const now = performance.now();
            window.__frames.gap = Math.max(window.__frames.gap, now - last);
            last = now;
            if (window.__frames.running) requestAnimationFrame(tick);
          };
          requestAnimationFrame(tick);
        }, { capture: true, once: true });`, [file]);
      await chooseFile(app, file, chosen);
      const p = await waitPanel(app, (x) => x.alerts.includes(message), `"${message}" for ${name}`);
      assert.equal(p.text, content.slice(0, 1024), name);
      const gap = await app.executeAsync(`
        const done = arguments[arguments.length - 1];
        requestAnimationFrame(() => requestAnimationFrame(() => {
          window.__frames.running = false;
          done(window.__frames.gap);
        }));`);
      assert.ok(gap < Math.max(100, 3 * idle), `${name}: ${Math.round(gap)} ms between two frames (idle: ${Math.round(idle)} ms)`);
    }
    const note = await app.execute(`return document.querySelector(".qiro-import-cut span").textContent`);
    assert.equal(note, "Showing the first 1024 of 5242880 characters; all of them are read.");
    await app.screenshot("import-long-line");
    await pressText(app, "Clear text");
    await waitPanel(app, (x) => x.text === "" && x.alerts.length === 0, "the cleared text");
  }));

  test("the panel passes the accessibility audit in both themes", () => step(app, "import-axe", async () => {
    await openPanel(app);
    await setText(app, `${ACME}\n${link("Beta", "GEZDGNBVGY3TQOJQ")}`);
    await waitPanel(app, (x) => x.headline !== null, "a preview");
    await app.execute(`document.querySelector(".qiro-import-help").open = true`);
    const showEnd = () => app.execute(`document.querySelector(".qiro-import-actions").scrollIntoView({ block: "end" })`);
    await auditBothThemes(app, "import-preview", showEnd);
    await setText(app, "OTPAUTH://X");
    await waitPanel(app, (x) => x.alerts.length > 0, "a failure");
    await auditBothThemes(app, "import-failure", showEnd);
    await setText(app, await readFile(path.join(FIXTURES, "aegis_encrypted.json"), "utf8"));
    await waitForState(() => app.execute(`return !!document.querySelector(".qiro-import-decrypt")`), (x) => x,
      { message: "the password prompt", timeout: 60000 });
    await auditBothThemes(app, "import-encrypted", showEnd);
    await setTheme(app, "light");
  }));
});
