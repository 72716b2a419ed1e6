// The code list in the real program: codes equal to the ones this test computes, copying to
// the X clipboard, hidden codes, sorting, reordering by keys and by drag, Trash, transfer.
import assert from "node:assert/strict";
import { after, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { waitFor } from "./harness.mjs";
import {
  COPIED, assertAccessible, call, card, cards, cleanUp, scenario, clipboard, createVault, hotp, importLinks, link,
  lockAndUnlock, menuItem, notice, resize, setTheme, totp,
} from "./codes_support.mjs";

after(cleanUp);

const RFC = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"; // "12345678901234567890"
const ACCOUNTS = [
  { issuer: "Alpha", account: "a@example.com", secret: "JBSWY3DPEHPK3PXP" },
  { issuer: "Eight", account: "e@example.com", secret: "KRSXG5CTMVRXEZLU", digits: 8 },
  { issuer: "Counter", account: "c@example.com", secret: "MFRGGZDFMZTWQ2LK", type: "hotp", counter: 0 },
  { issuer: "Steam", account: "s@example.com", secret: "ONSWG4TFOQYTEMZU" },
];

const plain = (code) => code.replace(/ /g, "");

async function vaultWithAccounts(app) {
  await createVault(app);
  const links = ACCOUNTS.map((a) => (a.issuer === "Steam" ? `steam://${a.secret}` : link(a)));
  await importLinks(app, links);
}

/** The id of each drawn card, top to bottom. */
const order = async (app) => (await cards(app)).map((c) => c.title);

describe("code list", { concurrency: false }, () => {
  test("time-based, 8-digit, Steam and counter cards show the codes computed here; copy puts them on the clipboard", async () => {
    await scenario("codes-kinds", async (app) => {
      await vaultWithAccounts(app);
      await waitFor(async () => (await cards(app)).every((c) => !c.code?.includes("-")), { message: "codes" });

      const within = (shown, secret, at, options) => {
        const candidates = [totp(secret, at, options), totp(secret, at - 1000, options)];
        return candidates.includes(plain(shown));
      };
      const alpha = await card(app, "Alpha");
      assert.ok(within(alpha.code, ACCOUNTS[0].secret, alpha.at), `Alpha ${alpha.code}`);
      assert.match(alpha.code, /^\d{3} \d{3}$/);
      assert.match(alpha.countdown, /^([1-9]|[12]\d|30)s$/);
      assert.equal(alpha.bar, true);

      const eight = await card(app, "Eight");
      assert.match(eight.code, /^\d{4} \d{4}$/);
      assert.ok(within(eight.code, ACCOUNTS[1].secret, eight.at, { digits: 8 }), `Eight ${eight.code}`);

      const steam = (await cards(app)).find((c) => c.code.length === 5);
      assert.ok(steam, "a Steam card");
      assert.ok(within(steam.code, ACCOUNTS[3].secret, steam.at, { steam: true }), `Steam ${steam.code}`);

      let counter = await card(app, "Counter");
      assert.equal(counter.countdown, "Counter 0");
      assert.equal(counter.bar, false);
      assert.equal(plain(counter.code), hotp(ACCOUNTS[2].secret, 0));
      await app.click(await app.find(`[data-card="${counter.id}"] .qiro-advance`));
      counter = await waitFor(async () => {
        const c = await card(app, "Counter");
        return c.countdown === "Counter 1" && plain(c.code) === hotp(ACCOUNTS[2].secret, 1) ? c : null;
      }, { message: "Counter 1 and its code" });

      // Copy: the code on the X clipboard, the notice, and a use counted.
      await app.click(await app.find(`[data-card="${alpha.id}"] .qiro-code`));
      await waitFor(async () => (await notice(app)) === COPIED, { message: "the copied notice" });
      const copied = await clipboard(app);
      const now = Date.now();
      assert.ok([totp(ACCOUNTS[0].secret, now), totp(ACCOUNTS[0].secret, now - 2000)].includes(copied), `clipboard ${copied}`);
      assert.ok((await clipboard(app, "TARGETS")).split("\n").includes("x-kde-passwordManagerHint"), "the secret hint");

      // "Frequently used" puts the copied account first.
      await app.click(await app.find(`[data-card="${eight.id}"] .qiro-code`));
      await sleep(300);
      await app.click(await app.find(`[data-card="${eight.id}"] .qiro-code`));
      await waitFor(async () => (await clipboard(app)).length === 8, { message: "an 8-digit code copied" });
      await app.click(await app.find("[aria-label='Sort entries']"));
      await app.waitFind(".qiro-menu");
      await app.execute(`[...document.querySelectorAll(".qiro-menu [role^=menuitem]")].find((b) => b.textContent.trim() === "Frequently used").setAttribute("data-e2e", "sort");`);
      await app.click(await app.find("[data-e2e=sort]"));
      await waitFor(async () => (await order(app))[0] === "Eight", { message: "Eight first when sorted by use" });

      for (const theme of ["light", "dark"]) {
        await setTheme(app, theme);
        await app.screenshot(`codes-list-${theme}`);
        await assertAccessible(app, `list, ${theme}`);
        await app.click(await app.find(`[aria-label="Actions for Alpha"]`));
        await app.waitFind(".qiro-menu");
        // Audited first: the picture resizes the view, which closes the menu.
        await assertAccessible(app, `menu, ${theme}`);
        assert.ok(await app.execute(`return !!document.querySelector(".qiro-menu");`), "the menu stayed open for the audit");
        await app.screenshot(`codes-menu-${theme}`);
        await app.key("Escape");
      }
      // Narrow, the cards take one column.
      await resize(app, 480);
      await app.screenshot("codes-list-narrow-dark");
      await assertAccessible(app, "list, narrow");
      await resize(app, 1100);
    });
  });

  test("a period boundary brings the new code within half a second", async () => {
    await scenario("codes-boundary", async (app) => {
      await createVault(app);
      await importLinks(app, [link({ issuer: "RFC", account: "r@example.com", secret: RFC })]);
      await card(app, "RFC");
      // Wait for the last second of a period, then watch the boundary pass.
      const inPeriod = () => Date.now() % 30000;
      while (inPeriod() < 28500) await sleep(Math.min(1000, 28500 - inPeriod()));
      const boundary = Date.now() - inPeriod() + 30000;
      await sleep(boundary + 500 - Date.now());
      const shown = await card(app, "RFC");
      assert.equal(plain(shown.code), totp(RFC, boundary), `at ${shown.at - boundary} ms after the boundary`);
      assert.equal(shown.countdown, "30s");
    });
  });

  test("hidden codes are never asked for, copy the real code, and Reveal shows one card", async () => {
    await scenario("codes-hidden", async (app) => {
      await createVault(app);
      await call(app, "auth_dispatch", { action: { type: "prefs", prefs: { hide: true, showNext: true } } });
      await importLinks(app, ACCOUNTS.slice(0, 2).map(link));
      // Every id the page asks codes for, from here on (Reveal below shows that it sees them).
      await app.execute(`
        // The page's commands are requests to the host's command address.
        const send = window.fetch.bind(window);
        window.__asked = [];
        window.fetch = (url, init) => {
          if (String(url) === "norvo://localhost/invoke") {
            const { cmd, args } = JSON.parse(init.body);
            if (cmd === "auth_codes") window.__asked.push(...args.ids);
          }
          return send(url, init);
        };`);
      const alpha = await card(app, "Alpha");
      assert.equal(alpha.code, "••• •••");
      assert.equal(alpha.next, "Next: ••• •••");
      await sleep(1500);
      await app.screenshot("codes-hidden");
      await app.click(await app.find(`[data-card="${alpha.id}"] .qiro-code`));
      await waitFor(async () => (await notice(app)) === COPIED, { message: "copied" });
      const now = Date.now();
      assert.ok([totp(ACCOUNTS[0].secret, now), totp(ACCOUNTS[0].secret, now - 2000)].includes(await clipboard(app)));
      assert.deepEqual(await app.execute("return window.__asked;"), []);

      await app.click(await app.find(`[data-card="${alpha.id}"] .qiro-reveal`));
      const shown = await waitFor(async () => {
        const c = await card(app, "Alpha");
        return /^\d{3} \d{3}$/.test(c.code) ? c : null;
      }, { message: "the revealed code" });
      assert.match(shown.next, /^Next: \d{3} \d{3}$/);
      assert.equal((await card(app, "Eight")).code, "••• •••");
      const asked = await app.execute("return window.__asked;");
      assert.ok(asked.includes(alpha.id) && !asked.includes((await card(app, "Eight")).id), JSON.stringify(asked));
    });
  });

  test("reorder by Alt+Down twice and by drag, kept after lock and unlock", async () => {
    await scenario("codes-reorder", async (app) => {
      await createVault(app);
      await importLinks(app, ACCOUNTS.slice(0, 3).map(link));
      await waitFor(async () => (await order(app)).join() === "Alpha,Counter,Eight", { message: "sorted by service" });
      const alpha = await card(app, "Alpha");
      const handle = await app.find(`[data-handle="${alpha.id}"]`);
      await app.execute("arguments[0].focus()", [{ "element-6066-11e4-a52e-4f735466cecf": handle }]);
      await app.key("alt+Down");
      await waitFor(async () => (await order(app)).join() === "Counter,Alpha,Eight", { message: "moved once" });
      await app.key("alt+Down");
      await waitFor(async () => (await order(app)).join() === "Counter,Eight,Alpha", { message: "moved twice" });
      assert.equal(await app.execute(`return document.activeElement?.dataset.handle ?? null;`), alpha.id);

      // Drag Alpha's handle onto the top half of Counter's card.
      const from = await app.execute(`const r = document.querySelector('[data-handle="${alpha.id}"]').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`);
      const to = await app.execute(`const r = document.querySelector('.qiro-card').getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + 8 };`);
      await app.settled();
      await app.activate();
      await app.pointer(Math.round(from.x), Math.round(from.y));
      await app.xdotool("mousedown", "1");
      for (let i = 1; i <= 8; i++) {
        await app.pointer(Math.round(from.x + ((to.x - from.x) * i) / 8), Math.round(from.y + ((to.y - from.y) * i) / 8));
        await sleep(30);
      }
      await app.screenshot("codes-dragging");
      await app.xdotool("mouseup", "1");
      await waitFor(async () => (await order(app)).join() === "Alpha,Counter,Eight", { message: "dropped before Counter" });

      await lockAndUnlock(app);
      await waitFor(async () => (await order(app)).join() === "Alpha,Counter,Eight", { message: "the order after unlock" });
    });
  });

  test("Trash, Restore and Delete forever; the transfer dialog's QR code reads back as the account's link", async () => {
    await scenario("codes-trash", async (app) => {
      await createVault(app);
      await importLinks(app, ACCOUNTS.slice(0, 2).map(link));
      await card(app, "Alpha");

      const dialogOpen = () => app.execute(`return !!document.querySelector("dialog[open]");`);
      for (const theme of ["light", "dark"]) {
        await setTheme(app, theme);
        await menuItem(app, "Alpha", "Transfer");
        await app.waitFind("dialog[aria-label='Transfer account']");
        const shown = await app.execute(`const d = document.querySelector("dialog[open]"); const img = d.querySelector("img");
          return { heading: d.querySelector("h2").textContent, src: img.src, alt: img.alt, w: img.naturalWidth, h: img.naturalHeight, text: d.textContent };`);
        assert.equal(shown.heading, "Transfer Alpha");
        assert.equal(shown.alt, "Account setup QR code");
        assert.deepEqual([shown.w, shown.h], [280, 280]);
        assert.ok(shown.text.includes("This QR contains the setup secret. Anyone who scans it can generate your codes."));
        const read = await call(app, "auth_qr_image", { data: shown.src.replace(/^data:image\/png;base64,/, "") });
        assert.equal(read, "otpauth://totp/Alpha%3Aa%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=Alpha&algorithm=SHA1&digits=6&period=30");
        await app.screenshot(`codes-transfer-${theme}`);
        await assertAccessible(app, `transfer dialog, ${theme}`);
        await app.click(await app.find("dialog[open] button"));
        await waitFor(async () => !(await dialogOpen()), { message: "dialog closed" });
      }

      await menuItem(app, "Alpha", "Trash");
      await waitFor(async () => !(await order(app)).includes("Alpha"), { message: "Alpha leaves the list" });
      await app.click(await app.find(".qiro-rail [aria-label='Trash']"));
      await card(app, "Alpha");
      await app.screenshot("codes-trash");
      await menuItem(app, "Alpha", "Restore");
      await waitFor(async () => (await order(app)).length === 0, { message: "Trash empty again" });
      assert.ok((await app.execute(`return document.body.textContent.includes("Trash is empty.");`)));
      await app.click(await app.find(".qiro-rail [aria-label='All entries']"));
      await card(app, "Alpha");

      await menuItem(app, "Alpha", "Trash");
      await app.click(await app.find(".qiro-rail [aria-label='Trash']"));
      await card(app, "Alpha");
      // Cancelled in the dark theme, confirmed in the light one.
      for (const theme of ["dark", "light"]) {
        await setTheme(app, theme);
        await menuItem(app, "Alpha", "Delete permanently");
        await app.waitFind("dialog[aria-label='Permanently delete account']");
        assert.equal(await app.execute(`return document.querySelector("dialog[open] h2").textContent;`), "Delete Alpha forever?");
        await app.screenshot(`codes-delete-forever-${theme}`);
        await assertAccessible(app, `delete dialog, ${theme}`);
        if (theme === "light") break;
        await app.execute(`[...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Cancel").setAttribute("data-e2e", "cancel");`);
        await app.click(await app.find("[data-e2e=cancel]"));
        await waitFor(async () => !(await dialogOpen()), { message: "dialog cancelled" });
        await card(app, "Alpha");
      }
      await app.execute(`[...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent === "Delete forever").setAttribute("data-e2e", "purge");`);
      await app.click(await app.find("[data-e2e=purge]"));
      await waitFor(async () => (await order(app)).length === 0, { message: "gone for good" });
      await lockAndUnlock(app);
      await app.click(await app.find(".qiro-rail [aria-label='Trash']"));
      await sleep(300);
      assert.deepEqual(await order(app), []);
    });
  });
});
