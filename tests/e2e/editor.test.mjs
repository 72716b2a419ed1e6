// The entry editor in the real program: typing a key with real keys, the save failures with
// their exact texts, the draft guard, and the edits that must not lose stored state.
import assert from "node:assert/strict";
import { after, describe, test } from "node:test";
import { waitFor, waitForState } from "./harness.mjs";
import {
  assertAccessible, call, card, cards, cleanUp, createVault, fill, importLinks, link, lockAndUnlock, menuItem, notice, resize, scenario,
  setTheme, totp,
} from "./codes_support.mjs";

after(cleanUp);

const RFC = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
const SAVED = "Account saved on this device";

const field = {
  service: ".qiro-editor input[placeholder='Service name']",
  account: ".qiro-editor input[placeholder='Email or username']",
  secret: ".qiro-editor input[type=password]",
  tags: ".qiro-editor input[placeholder='Personal, Work']",
  save: ".qiro-editor button[type=submit]",
};

/** The editor's error line, when a user can see it (not scrolled away or under the actions). */
const editorError = (app) => app.execute(`
  const line = document.querySelector(".qiro-editor [role=alert]");
  if (!line) return "";
  const r = line.getBoundingClientRect();
  return line.contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)) ? line.textContent : "(out of sight)";`);
const value = (app, selector) => app.execute(`return document.querySelector(arguments[0])?.value ?? null;`, [selector]);
const editorOpen = (app) => app.execute(`return !!document.querySelector(".qiro-editor");`);

async function openNew(app) {
  await app.click(await app.find(".qiro-rail [aria-label='New entry']"));
  await app.waitFind(field.service);
}

/** Opens an account in the editor and waits for its stored secret in the form. */
async function openEditor(app, name, secret) {
  await menuItem(app, name, "Edit");
  await waitFor(async () => (await value(app, field.secret)) === secret, { message: `${name}'s secret in the form` });
}

/** Opens a closed disclosure of the editor by its summary, as a user would. */
async function disclose(app, summary) {
  const found = await app.execute(`
    const s = [...document.querySelectorAll(".qiro-editor details:not([open]) > summary")].find((s) => s.textContent.startsWith(arguments[0]));
    s?.setAttribute("data-e2e", "summary");
    return !!s;`, [summary]);
  if (found) await app.click(await app.find("[data-e2e=summary]"));

  await waitFor(() => app.execute(`return [...document.querySelectorAll(".qiro-editor details[open] > summary")].some((s) => s.textContent.startsWith(arguments[0]));`, [summary]),
    { message: `${summary} open` });
}

describe("entry editor", { concurrency: false }, () => {
  test("a key typed in lower case with spaces is stored canonical and its card shows the code computed here", async () => {
    await scenario("editor-add", async (app) => {
      await createVault(app);
      await openNew(app);
      assert.equal(await app.execute(`return document.activeElement?.placeholder ?? null;`), "Service name");
      await app.screenshot("editor-new-light");
      await assertAccessible(app, "editor, light");
      // Narrow, the editor floats over the list (which then leaves the page without its main
      // landmark and heading; audited wide only).
      await resize(app, 640);
      await app.screenshot("editor-new-narrow-light");
      await resize(app, 1100);
      await fill(app, field.service, "RFC Test");
      await fill(app, field.account, "rfc@example.com");
      await fill(app, field.secret, "gezd gnbv gy3t qojq gezd gnbv gy3t qojq");
      await app.click(await app.find(field.save));
      await waitFor(async () => (await notice(app)) === SAVED, { message: "the saved notice" });
      assert.equal(await editorOpen(app), false);
      const shown = await waitFor(async () => {
        const c = await card(app, "RFC Test");
        return /^\d{3} \d{3}$/.test(c.code) ? c : null;
      }, { message: "the new card's code" });
      assert.ok([totp(RFC, shown.at), totp(RFC, shown.at - 1000)].includes(shown.code.replace(" ", "")), shown.code);
      assert.equal(await call(app, "auth_entry_secret", { id: shown.id }), RFC);

      // Opened again, the form shows the entry and the guard leaves it untouched on the way out.
      await openEditor(app, "RFC Test", RFC);
      await setTheme(app, "dark");
      await app.screenshot("editor-edit-dark");
      await assertAccessible(app, "editor, dark");
      await fill(app, field.service, "Changed");
      await fill(app, field.service, "RFC Test");
      await app.click(await app.find(".qiro-rail [aria-label='All entries']"));
      await waitFor(async () => !(await editorOpen(app)), { message: "the editor closed" });
      assert.equal(await notice(app), "");
    });
  });

  test("save failures show their exact texts and keep the draft", async () => {
    await scenario("editor-failures", async (app) => {
      await createVault(app);
      await importLinks(app, [link({ issuer: "Old", account: "o@example.com", secret: "JBSWY3DPEHPK3PXP" })]);
      await menuItem(app, "Old", "Trash");
      await waitFor(async () => (await cards(app)).length === 0, { message: "Old in Trash" });
      const rows = [
        { what: "a key of spaces", service: "S", secret: "   ", error: "This link has no secret." },
        { what: "bad alphabet", service: "S", secret: "ABCD-1890ABCDEFGH", error: "The secret uses characters base32 doesn’t have (only A–Z and 2–7)." },
        { what: "short key", service: "S", secret: "JBSWY3DPEHPK3PX", error: "The secret is too short (under 80 bits)." },
        { what: "no names", service: "", secret: RFC, error: "Enter a service or account name" },
        { what: "the secret of a Trash entry", service: "S", secret: "jbswy3dpehpk3pxp", error: "This secret already exists, including in Trash" },
      ];
      await openNew(app);
      for (const row of rows) {
        await fill(app, field.service, row.service);
        await fill(app, field.secret, row.secret);
        await app.click(await app.find(field.save));
        await waitForState(() => editorError(app), (text) => text === row.error, { message: `${row.what}: ${row.error}` });
        assert.equal(await value(app, field.service), row.service, row.what);
        assert.equal(await value(app, field.secret), row.secret, row.what);
      }
      await app.screenshot("editor-error");
    });
  });

  test("a changed draft is saved by the guard when leaving and when locking", async () => {
    await scenario("editor-guard", async (app) => {
      await createVault(app);
      await importLinks(app, [link({ issuer: "First", account: "f@example.com", secret: "JBSWY3DPEHPK3PXP" })]);
      await openEditor(app, "First", "JBSWY3DPEHPK3PXP");
      await fill(app, field.service, "Renamed");
      await app.click(await app.find(".qiro-rail [aria-label='Bookmarks']"));
      await waitFor(async () => !(await editorOpen(app)), { message: "the editor closed" });
      await app.click(await app.find(".qiro-rail [aria-label='All entries']"));
      await card(app, "Renamed");

      await openEditor(app, "Renamed", "JBSWY3DPEHPK3PXP");
      await disclose(app, "More details");
      await fill(app, field.tags, "Work, ,Personal ,");
      await lockAndUnlock(app);
      const c = await card(app, "Renamed");
      assert.equal(c.meta, "f@example.com · Work · Personal");
    });
  });

  test("an edit keeps a counter advanced meanwhile and a Trash flag set meanwhile", async () => {
    await scenario("editor-mends", async (app) => {
      await createVault(app);
      await importLinks(app, [
        link({ issuer: "Hotp", account: "h@example.com", secret: "MFRGGZDFMZTWQ2LK", type: "hotp", counter: 0 }),
        link({ issuer: "Bin", account: "b@example.com", secret: "KRSXG5CTMVRXEZLU" }),
      ]);
      await openEditor(app, "Hotp", "MFRGGZDFMZTWQ2LK");
      const hotp = await card(app, "Hotp");
      await app.click(await app.find(`[data-card="${hotp.id}"] .qiro-advance`));
      await waitFor(async () => (await card(app, "Hotp")).countdown === "Counter 1", { message: "Counter 1" });
      await fill(app, field.account, "renamed@example.com");
      await app.click(await app.find(field.save));
      await waitFor(async () => (await card(app, "Hotp")).meta === "renamed@example.com", { message: "the saved edit" });
      assert.equal((await card(app, "Hotp")).countdown, "Counter 1");

      await openEditor(app, "Bin", "KRSXG5CTMVRXEZLU");
      await menuItem(app, "Bin", "Trash");
      await waitFor(async () => !(await cards(app)).some((c) => c.title === "Bin"), { message: "Bin in Trash" });
      await fill(app, field.service, "Bin edited");
      await app.click(await app.find(field.save));
      await waitFor(async () => !(await editorOpen(app)), { message: "saved" });
      assert.ok(!(await cards(app)).some((c) => c.title.startsWith("Bin")));
      await app.click(await app.find(".qiro-rail [aria-label='Trash']"));
      await card(app, "Bin edited");
    });
  });
});
