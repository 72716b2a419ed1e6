// A vault of 10000 accounts, made through the core's import: unlock, scroll, search, copy.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { HOST_CALL, launch, waitFor } from "./harness.mjs";
import { COPIED, base32, call, cards, cleanUp, clipboard, createVault, freshProfile, link, lockAndUnlock, notice, totp } from "./codes_support.mjs";

after(cleanUp);

const COUNT = 10000;

function secretOf(i) {
  const bytes = Buffer.alloc(10);
  bytes.writeUInt16BE(0x5a5a, 0);
  bytes.writeUInt32BE(i + 1, 6);
  return base32(bytes);
}

test("10000 accounts: unlock, scroll, search and copy", async () => {
  const app = await launch({ profile: await freshProfile() });
  try {
    await createVault(app);
    const links = Array.from({ length: COUNT }, (_, i) => link({ issuer: `Service ${String(i).padStart(5, "0")}`, account: `user${i}@example.com`, secret: secretOf(i) }));
    const { revision, preview } = await call(app, "auth_import_preview", { text: links.join("\n") });
    assert.equal(preview.accounts.length, COUNT);
    await call(app, "auth_import", { revision });
    await lockAndUnlock(app);
    await waitFor(async () => (await cards(app)).length > 0, { timeout: 60000, message: "the first cards" });
    // Only the cards near the visible part of the canvas are in the document.
    assert.ok((await cards(app)).length < 200, `${(await cards(app)).length} cards drawn`);

    // Set on every look: the list may still be growing to its full height when first set.
    const middle = await waitFor(async () => {
      await app.execute(`const c = document.querySelector(".qiro-canvas"); c.scrollTop = c.scrollHeight / 2;`);
      const drawn = await cards(app);
      return drawn.some((c) => c.title > "Service 04000" && /\d{3} \d{3}/.test(c.code)) ? drawn : null;
    }, { message: "codes in the middle of the list" });
    await app.screenshot("large-vault-middle");
    assert.ok(middle.length < 200);

    const search = await app.find("input[aria-label='Search accounts']");
    await app.type(search, "user7777@");
    const found = await waitFor(async () => {
      const drawn = await cards(app);
      return drawn.length === 1 && /\d{3} \d{3}/.test(drawn[0].code) ? drawn[0] : null;
    }, { timeout: 30000, message: "the one account found" });
    assert.equal(found.title, "Service 07777");
    await app.click(await app.find(`[data-card="${found.id}"] .qiro-code`));
    await waitFor(async () => (await notice(app)) === COPIED, { message: "copied" });
    const now = Date.now();
    assert.ok([totp(secretOf(7777), now), totp(secretOf(7777), now - 2000)].includes(await clipboard(app)));

    // A change answers with what it touched: one more use of the account just copied (the
    // page's copy was the first), not the other 9999.
    await waitFor(async () => (await call(app, "auth_view", {})).entries.find((e) => e.id === found.id).used === 1,
      { message: "the page's copy counted" });
    const use = await app.invoke("auth_dispatch", { action: { type: "use", id: found.id, at: Date.now() } });
    assert.ok(use.ok, use.error);
    const { revision: changed, entries, ...rest } = use.value;
    assert.ok(Number.isInteger(changed));
    assert.deepEqual([entries.map((e) => [e.id, e.used, "secret" in e]), rest], [[[found.id, 2, false]], { removed: [] }]);

    // The page missed that change: its next copy brings the whole view, and what it holds is
    // the core's vault either time.
    await app.click(await app.find(`[data-card="${found.id}"] .qiro-code`));
    await waitFor(() => app.execute(`return window.__qiroE2E.view().entries.find((e) => e.id === arguments[0]).used === 3;`, [found.id]),
      { message: "the page's view after the missed change" });
    assert.equal(await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      ${HOST_CALL}
      // Members in one order on both sides.
      const text = (v) => JSON.stringify(v, (key, value) =>
        value && typeof value === "object" && !Array.isArray(value) ? Object.fromEntries(Object.entries(value).sort()) : value);
      hostCall("auth_view", {}).then((whole) => done(text(whole) === text(window.__qiroE2E.view()) ? "same" : "differs"), (e) => done(e.message));`), "same");
  } catch (error) {
    await app.screenshot("large-vault-failed").catch(() => {});
    throw error;
  } finally {
    await app.close();
  }
});
