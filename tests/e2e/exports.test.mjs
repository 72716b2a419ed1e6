// Leaving without plaintext, in the real program: the encrypted Aegis export written to the
// download folder (opened by a reader of Aegis's description and by our own import), and the
// Google Authenticator transfer codes shown one at a time in a modal dialog, each read by
// zbarimg and imported back in any order.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, stat, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";
import { createVault, endDisplay, launch, makeProfile, removeProfile, waitFor, x11 } from "./harness.mjs";
import { audit, auditBothThemes, resize } from "./screens.mjs";
import { accounts, downloads, importText, mark, openSettings, pressText, typeInto, waitScreen } from "./settings_support.mjs";

const run = promisify(execFile);

const VAULT = "correct horse battery staple";
const AEGIS = "an Aegis export passphrase";

// Google Authenticator cannot hold the 60-second one; the Trash is never offered.
const LINKS = [
  "otpauth://totp/GitHub:alice%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=GitHub",
  "otpauth://hotp/Example:bob?secret=GEZDGNBVGY3TQOJQ&issuer=Example&counter=5&algorithm=SHA256&digits=8",
  "otpauth://totp/Slow:carol?secret=KRSXG5CTMVRXEZLU&issuer=Slow&period=60&algorithm=SHA512",
  "otpauth://totp/Gone:dave?secret=MFRGGZDFMZTWQ2LK&issuer=Gone",
];

let a;
const cleanups = [];

// On failure, a picture of the window at that moment.
async function step(name, body) {
  try {
    await body();
  } catch (error) {
    await a.app.screenshot(`exports-failed-${name}`).catch(() => {});
    throw error;
  }
}

before(async () => {
  const profile = await makeProfile();
  a = { profile, app: await launch({ profile, label: "a" }) };
  await createVault(a.app, VAULT);
  const view = await importText(a.app, LINKS.join("\n"));
  const gone = view.entries.find((e) => e.issuer === "Gone");
  assert.ok((await a.app.invoke("auth_dispatch", { action: { type: "delete", id: gone.id } })).ok);
});

after(async () => {
  await a?.app.close();
  if (a) await removeProfile(a.profile);
  for (const cleanup of cleanups) await cleanup();
  await endDisplay();
});

describe("exports for other apps", { concurrency: false }, () => {
  test("encrypted export: an Aegis vault in the download folder that a reader of Aegis's description and our import both open", () => step("aegis", async () => {
    const app = a.app;
    await openSettings(app);
    await auditBothThemes(app, "exports-settings", async () => {
      await app.execute("document.querySelector('input[name=export-passphrase]').scrollIntoView()");
    });
    const exportFields = async () => (await app.execute(`return ["export-passphrase", "export-confirmation"].map((n) => document.querySelector("input[name=" + n + "]").value)`));
    await typeInto(app, "export-passphrase", AEGIS);
    await typeInto(app, "export-confirmation", AEGIS + "!");
    await pressText(app, "Download encrypted export");
    let s = await waitScreen(app, (x) => x.alert !== "", "the mismatch");
    assert.equal(s.alert, "Passphrases do not match");
    assert.deepEqual(await exportFields(), ["", ""]);

    const before = await downloads(a.profile);
    await typeInto(app, "export-passphrase", AEGIS);
    await typeInto(app, "export-confirmation", AEGIS);
    await pressText(app, "Download encrypted export");
    s = await waitScreen(app, (x) => x.notice !== "", "the export notice");
    assert.equal(s.notice, "Encrypted export download started. Check the file was saved.");
    assert.equal(s.alert, "");
    assert.deepEqual(await exportFields(), ["", ""]);
    const name = `qiro-auth-aegis-${new Date().toISOString().slice(0, 10)}.json`;
    assert.deepEqual((await downloads(a.profile)).filter((f) => !before.includes(f)), [name]);
    const file = path.join(a.profile.XDG_DOWNLOAD_DIR, name);
    assert.equal((await stat(file)).mode & 0o777, 0o600);
    const text = await readFile(file, "utf8");

    // Opened by the format's description alone.
    const decrypt = execFile("python3", [path.resolve("../tools/aegis_decrypt.py"), file]);
    decrypt.stdin.end(AEGIS + "\n");
    let out = "";
    decrypt.stdout.on("data", (d) => (out += d));
    assert.equal(await new Promise((resolve) => decrypt.on("close", resolve)), 0);
    const db = JSON.parse(out);
    const source = await accounts(app);
    const opened = db.entries
      .map((e) => ({ issuer: e.issuer, account: e.name, type: e.type, algorithm: e.info.algo, digits: e.info.digits,
        period: e.info.period ?? 30, counter: e.info.counter ?? 0, deleted: false, secret: e.info.secret }))
      .sort((x, y) => x.issuer.localeCompare(y.issuer));
    assert.deepEqual(opened, source);

    // And by our own import: every account is already in this vault.
    const waiting = await app.invoke("auth_import_preview", { text });
    assert.equal(waiting.value.preview.encrypted.app, "Aegis");
    const preview = await app.invoke("auth_import_decrypt", { revision: waiting.value.revision, password: AEGIS });
    assert.ok(preview.ok, preview.error);
    assert.deepEqual([preview.value.preview.parsed, preview.value.preview.duplicates], [source.length, source.length]);
    await app.invoke("auth_import_preview", { text: "" });
    await app.execute("document.querySelector('.qiro-line-dismiss').click()");
  }));

  test("transfer to a phone: Google transfer codes one at a time, each read by zbarimg, the parts importing back in any order", () => step("phone", async () => {
    const app = a.app;
    // Eleven more: two codes.
    const more = Array.from({ length: 11 }, (_, i) => `otpauth://totp/Extra${i}:user${i}?secret=${"ABCDEFGHIJKLMNOP".slice(i, i + 4)}GEZDGNBVGY3TQOJQ&issuer=Extra${i}`);
    await importText(app, more.join("\n"));
    const source = (await accounts(app)).filter((x) => x.issuer !== "Slow");
    await openSettings(app);
    const opener = await mark(app, "button", "Transfer to a phone");
    await app.click(opener);
    const dialog = () => app.execute(`
      const d = document.querySelector("dialog[open]");
      if (!d) return null;
      return {
        label: d.getAttribute("aria-label"),
        counter: d.querySelector(".qiro-transfer-account")?.textContent ?? null,
        image: d.querySelector("img")?.getAttribute("src") ?? null,
        text: d.textContent,
        excluded: [...d.querySelectorAll(".qiro-transfer-excluded li")].map((li) => li.textContent),
        focus: document.activeElement?.textContent ?? null,
        focusTag: document.activeElement?.outerHTML.slice(0, 80) ?? null,
        page: (() => { const c = document.body.cloneNode(true); c.querySelectorAll("img").forEach((i) => i.removeAttribute("src")); return c.innerHTML; })(),
      };`);
    let d = await waitFor(dialog, { message: "the dialog", timeout: 30000 });
    assert.equal(d.label, "Transfer to a phone");
    assert.equal(d.counter, "Code 1 of 2");
    assert.ok(d.text.includes("Anyone who sees these codes can copy your accounts."));
    assert.ok(d.text.includes("1 accounts are not included: Google Authenticator cannot hold them."));
    assert.deepEqual(d.excluded, ["Slow"]);
    for (const account of source) assert.ok(!d.page.includes(account.secret), "no secret in the page but inside the images");
    assert.deepEqual(await audit(app), [], "the dialog");
    // The window as the X server shows it: the dialog sits in the page's top layer.
    await app.screenshot("exports-phone-transfer");
    const artifacts = process.env.QIRO_E2E_ARTIFACTS;
    if (artifacts) await x11(app.display, "import", ["-window", "root", path.join(artifacts, "exports-phone-transfer-x11.png")]);
    await resize(app, 470);
    await app.screenshot("exports-phone-transfer-narrow");
    await resize(app, 1100);

    const links = [];
    const dir = await mkdtemp(path.join(tmpdir(), "qiro-e2e-qr-"));
    cleanups.push(() => rm(dir, { recursive: true, force: true }));
    for (let i = 0; i < 2; i++) {
      d = await waitFor(async () => { const x = await dialog(); return x?.counter === `Code ${i + 1} of 2` ? x : null; }, { message: `code ${i + 1}` });
      const png = path.join(dir, `code-${i}.png`);
      await writeFile(png, Buffer.from(d.image.split(",")[1], "base64"));
      const { stdout } = await run("zbarimg", ["--raw", "-q", png]);
      links.push(stdout.trim());
      if (i === 0) await app.click(await mark(app, "dialog[open] button", "Next"));
    }
    d = await dialog();
    assert.equal(d.focus, "Previous", `the disabled Next hands focus on (${d.focusTag})`);
    for (const link of links) assert.match(link, /^otpauth-migration:\/\/offline\?data=/);

    for (const order of [links, [...links].reverse()]) {
      const preview = await app.invoke("auth_import_preview", { text: order.join("\n") });
      assert.ok(preview.ok, preview.error);
      assert.deepEqual([preview.value.preview.parsed, preview.value.preview.duplicates], [source.length, source.length]);
    }
    const one = await app.invoke("auth_import_preview", { text: links[1] });
    assert.equal(one.error, "Google export is incomplete. Add all 2 parts.");
    await app.invoke("auth_import_preview", { text: "" });

    await app.key("Escape");
    await waitFor(async () => (await dialog()) === null, { message: "the dialog closed" });
    assert.equal(await app.execute("return document.activeElement?.textContent"), "Transfer to a phone", "focus back on the opener");
  }));

});
