// A vault of 10000 accounts, made through the core's import: unlock, scroll, search, copy.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { launch, waitFor } from "./harness.mjs";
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

    // A large reply comes back as a call of the page's function when the request is named,
    // as a body otherwise; one that holds a setup key, and a small one, always as a body.
    const answers = await app.executeAsync(`
      const [id, done] = [arguments[0], arguments[arguments.length - 1]];
      const page = window.__qiroReply;
      const called = [];
      // The page's own requests go on meanwhile: only these test's names are caught here.
      window.__qiroReply = (name, text) =>
        name.startsWith("9000") ? called.push(name + " " + JSON.parse(text).entries.length) : page(name, text);
      const ask = async (cmd, args, name) => {
        const headers = name === undefined ? {} : { "Qiro-Reply-Id": name };
        const r = await fetch("norvo://localhost/invoke", { method: "POST", body: JSON.stringify({ cmd, args }), headers });
        const body = await r.text();
        return [r.status, r.headers.get("Qiro-Reply"), body.trim().length > 1000 ? "long" : body.trim(), called.splice(0)];
      };
      const prefs = { action: { type: "prefs", prefs: { compact: false } } };
      (async () => {
        try {
          done([
            await ask("auth_dispatch", prefs, "900041"),
            await ask("auth_dispatch", prefs),
            await ask("auth_dispatch", prefs, "9000x"),
            await ask("auth_entry_secret", { id }, "900042"),
            await ask("auth_clock", {}, "900043"),
          ]);
        } finally {
          window.__qiroReply = page;
        }
      })();`, [found.id]);
    assert.deepEqual(answers, [
      [200, "call", "", ["900041 10000"]],
      [200, null, "long", []],
      [200, null, "long", []],
      [200, null, JSON.stringify(secretOf(7777)), []],
      [200, null, '{"synchronized":null}', []],
    ]);
  } catch (error) {
    await app.screenshot("large-vault-failed").catch(() => {});
    throw error;
  } finally {
    await app.close();
  }
});
