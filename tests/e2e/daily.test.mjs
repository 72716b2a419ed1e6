// A day's use in the real window, as a new user meets it: the editor's pickers and fields in
// sight at every width, focus that never falls to the page body, a copy that leaves the cards
// where they are, feedback that does not outlive its moment, the lock screen's first form,
// no selectable chrome, and the keyboard's fast path from unlock to a copied code.
import assert from "node:assert/strict";
import { after, describe, test } from "node:test";
import { waitFor, waitForState } from "./harness.mjs";
import {
  clipboard, cleanUp, COPIED, createVault, fill, importLinks, link, menuItem, notice, PASS, resize, scenario, setTheme, totp,
} from "./codes_support.mjs";

after(cleanUp);

const NAMES = ["Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Golf", "Hotel", "India", "Juliett", "Kilo", "Lima"];
const SECRETS = ["JBSWY3DPEHPK3PXP", "KRUGS4ZANFZSAYJA", "MFRGGZDFMZTWQ2LK", "ONSWG4TFOQYTEMZU", "GEZDGNBVGY3TQOJQ", "NBSWY3DPO5XXE3DE",
  "MZXW6YTBOI6Q4LLA", "KVKFKRCPNZQUYMLX", "OBQXG43XN5ZGIMRT", "IFBEGRCFIZDUQSKK", "JJFUYTKOJ5IFCUSU", "KNKFKVSXLBMVUWRS"];
const ACCOUNTS = NAMES.map((issuer, i) => ({ issuer, account: `${issuer.toLowerCase()}@example.com`, secret: SECRETS[i] }));

const SEARCH = "input[aria-label='Search accounts']";
const rail = (label) => `.qiro-rail-button[aria-label='${label}']`;

/** What holds keyboard focus: "body", or a short description of the control. */
const focused = (app) => app.execute(`
  const el = document.activeElement;
  if (!el || el === document.body) return "body";
  const card = el.closest("[data-card]")?.querySelector(".qiro-card-title")?.textContent;
  return (card ? card + ": " : "") + (el.getAttribute("aria-label") ?? el.textContent.trim());`);

const waitFocus = (app, expected) => waitForState(() => focused(app), (f) => f === expected, { message: `focus on ${expected}` });

const top = (app, selector) => app.execute(`return document.querySelector(arguments[0])?.getBoundingClientRect().top ?? null;`, [selector]);

async function assertNoChromeSelection(app, what) {
  await app.key("ctrl+a");
  const selected = await app.execute(`return window.getSelection().toString();`);
  assert.equal(selected.trim(), "", `${what}: Ctrl+A selected ${JSON.stringify(selected.slice(0, 60))}`);
}

describe("daily use", { concurrency: false }, () => {
  test("the list: the fast path, a copy that moves nothing, stale feedback, focus after list actions, no selectable chrome", async () => {
    await scenario("daily-list", async (app) => {
      await createVault(app);
      // Unlocked afresh (the import locks and unlocks): typing goes straight to the search.
      await importLinks(app, ACCOUNTS.map(link));
      await waitFocus(app, "Search accounts");
      await app.xdotool("type", "--delay", "8", "--", "juli");
      await waitFor(async () => (await app.execute(`return document.querySelectorAll(".qiro-card").length;`)) === 1, { message: "one card shown" });
      await app.key("Return");
      await waitFor(async () => (await notice(app)) === COPIED, { message: "the copied notice after Enter" });
      const copied = await clipboard(app);
      const now = Date.now();
      assert.ok([totp(SECRETS[9], now), totp(SECRETS[9], now - 2000)].includes(copied), `clipboard ${copied}`);
      // Enter with more than one card shown copies nothing.
      await fill(app, SEARCH, "");
      await app.click(await app.find("[aria-label='Dismiss message']"));
      await app.key("Return");
      assert.equal(await notice(app), "");

      // Ctrl+A in the search field selects its text; outside it, nothing of the screen.
      await fill(app, SEARCH, "e");
      await app.key("ctrl+a");
      assert.equal(await app.execute(`const f = document.querySelector(arguments[0]); return f.value.slice(f.selectionStart, f.selectionEnd);`, [SEARCH]), "e");
      await fill(app, SEARCH, "");
      await app.click(await app.find(".qiro-page-header h1"));
      await assertNoChromeSelection(app, "the list");

      // A copy by pointer: the code button stays under the pointer while the notice comes and goes.
      for (const width of [480, 1000, 1440]) {
        await resize(app, width);
        const code = "[data-card] .qiro-code";
        const before = await top(app, code);
        await app.click(await app.find(code));
        await waitFor(async () => (await notice(app)) === COPIED, { message: "the copied notice" });
        assert.equal(await top(app, code), before, `at ${width} px, the code button moved when the notice appeared`);
        for (const theme of ["dark", "light"]) {
          await setTheme(app, theme);
          await app.screenshot(`daily-copied-${width}-${theme}`);
        }
        await app.click(await app.find("[aria-label='Dismiss message']"));
        await waitFor(async () => (await notice(app)) === "", { message: "the notice gone" });
        assert.equal(await top(app, code), before, `at ${width} px, the code button moved when the notice went`);
      }

      // Every switch of view clears the lines, also within the list.
      const views = [["Bookmarks", "All entries"], ["Trash", "Bookmarks"], ["All entries", "Trash"]];
      for (const [to, from] of views) {
        await app.execute(`window.__qiroE2E.notify("Accounts imported on this device");`);
        await waitFor(async () => (await notice(app)) !== "", { message: "a notice" });
        await app.click(await app.find(rail(to)));
        await waitFor(async () => (await notice(app)) === "", { message: `the notice cleared from ${from} to ${to}` });
      }

      // Trash from a card's menu: focus goes on to the card that takes its place.
      await menuItem(app, "Alpha", "Trash");
      await waitFor(async () => !(await app.execute(`return [...document.querySelectorAll(".qiro-card-title")].some((t) => t.textContent === "Alpha");`)),
        { message: "Alpha trashed" });
      await waitFocus(app, "Bravo: Copy code for Bravo bravo@example.com");
      await menuItem(app, "Lima", "Trash");
      await waitFocus(app, "Kilo: Copy code for Kilo kilo@example.com");

      // In Trash: Restore and Delete forever move focus to the neighbour, the last one to the search field.
      await app.click(await app.find(rail("Trash")));
      await waitFor(async () => (await app.execute(`return document.querySelectorAll(".qiro-card").length;`)) === 2, { message: "two cards in Trash" });
      await menuItem(app, "Alpha", "Restore");
      await waitFocus(app, "Lima: Actions for Lima");
      await menuItem(app, "Lima", "Delete permanently");
      await app.click(await waitFor(() => app.execute(`
        const b = [...document.querySelectorAll("dialog[open] button")].find((b) => b.textContent.trim() === "Delete forever");
        b?.setAttribute("data-e2e", "purge");
        return b ? true : null;`).then((found) => (found ? app.find("[data-e2e=purge]") : null)), { message: "Delete forever" }));
      await waitFor(async () => (await app.execute(`return document.querySelectorAll(".qiro-card").length;`)) === 0, { message: "Trash empty" });
      await waitFocus(app, "Search accounts");
    });
  });

  test("secondary views: focus after Escape and Import accounts, each view from its top", async () => {
    await scenario("daily-views", async (app) => {
      await createVault(app);
      await importLinks(app, ACCOUNTS.map(link));
      await resize(app, 480);
      // The list scrolled down, then the settings: they open at their top.
      await app.execute(`const c = document.querySelector(".qiro-canvas"); c.scrollTop = c.scrollHeight;`);
      await app.click(await app.find(rail("Settings")));
      await app.waitFind(".qiro-settings, [aria-label='Back to entries'], .qiro-header-action");
      await waitFor(async () => (await app.execute(`return document.querySelector(".qiro-page-header h1").textContent;`)) === "Settings", { message: "Settings" });
      assert.equal(await app.execute(`return document.querySelector(".qiro-canvas").scrollTop;`), 0, "settings opened scrolled");
      await app.click(await app.find(".qiro-page-header h1"));
      await assertNoChromeSelection(app, "the settings");
      await app.key("Escape");
      await waitFocus(app, "Search accounts");

      await app.click(await app.find(rail("Settings")));
      await waitFor(async () => (await app.execute(`return document.querySelector(".qiro-page-header h1").textContent;`)) === "Settings", { message: "Settings" });
      await app.execute(`
        const b = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Import accounts");
        b.setAttribute("data-e2e", "import");`);
      await app.click(await app.find("[data-e2e=import]"));
      await waitFocus(app, "Bring your codes");
      for (const theme of ["dark", "light"]) {
        await setTheme(app, theme);
        await app.screenshot(`daily-import-480-${theme}`);
      }
      assert.equal(await app.execute(`return document.querySelector(".qiro-canvas").scrollTop;`), 0, "the import view opened scrolled");
      // Scrolled down in the import view, back to the list: the list opens at its top.
      await app.execute(`const c = document.querySelector(".qiro-canvas"); c.scrollTop = c.scrollHeight;`);
      await app.key("Escape");
      await waitFocus(app, "Search accounts");
      assert.equal(await app.execute(`return document.querySelector(".qiro-canvas").scrollTop;`), 0, "the list opened scrolled");
    });
  });

  test("the editor: pickers open where they fit, Tab never hides under the actions, the key's error by its field, focus after saving", async () => {
    await scenario("daily-editor", async (app) => {
      await createVault(app);
      const geometry = (selector) => app.execute(`
        const r = (el) => { const b = el.getBoundingClientRect(); return { top: b.top, bottom: b.bottom, left: b.left, right: b.right }; };
        const el = document.querySelector(arguments[0]);
        return { el: el && r(el), actions: r(document.querySelector(".qiro-editor-actions")), width: innerWidth, height: innerHeight };`, [selector]);
      const clear = (box, actions) => box.bottom <= actions.top || box.top >= actions.bottom;

      for (const [width, height] of [[480, 760], [1000, 760], [1100, 760], [1440, 900]]) {
        await resize(app, width, height);
        await app.click(await app.find(rail("New entry")));
        await app.waitFind(".qiro-editor input[placeholder='Service name']");
        await app.execute(`for (const d of document.querySelectorAll(".qiro-editor details")) d.open = true;`);
        for (const picker of ["Code type", "Algorithm"]) {
          await app.execute(`
            const t = [...document.querySelectorAll(".qiro-picker")].find((p) => p.querySelector(".qiro-picker-caption").textContent === arguments[0]);
            document.querySelector("[data-e2e=picker]")?.removeAttribute("data-e2e");
            t.querySelector("button[role=combobox]").setAttribute("data-e2e", "picker");`, [picker]);
          await app.click(await app.find("[data-e2e=picker]"));
          await app.waitFind(".qiro-picker-list");
          const g = await geometry(".qiro-picker-list");
          const where = `${picker} at ${width} px: list ${JSON.stringify(g.el)}, actions ${JSON.stringify(g.actions)}`;
          assert.ok(g.el.top >= 0 && g.el.left >= 0 && g.el.bottom <= g.height && g.el.right <= g.width, `${where} leaves the window`);
          assert.ok(clear(g.el, g.actions), `${where} lies under the action row`);
          if (picker === "Code type") {
            for (const theme of ["light", "dark"]) {
              await setTheme(app, theme);
              if (!(await app.execute(`return !!document.querySelector(".qiro-picker-list");`))) {
                await app.click(await app.find("[data-e2e=picker]"));
                await app.waitFind(".qiro-picker-list");
              }
              await app.screenshot(`daily-picker-${width}-${theme}`);
            }
          }
          await app.key("Escape");
          await waitFor(async () => !(await app.execute(`return !!document.querySelector(".qiro-picker-list");`)), { message: "the list closed" });
        }

        // Tab through the form: the focused control is never under the action row.
        await app.execute(`document.querySelector(".qiro-editor input[placeholder='Service name']").focus(); document.querySelector(".qiro-sidebar").scrollTop = 0;`);
        for (let i = 0; i < 16; i++) {
          await app.execute(`document.activeElement.setAttribute("data-e2e-left", "")`);
          await app.key("Tab");
          // The key is handled, and any scrolling done, some time after xdotool returns.
          const g = await waitForState(() => app.execute(`
            const el = document.activeElement;
            const b = el.getBoundingClientRect();
            const a = document.querySelector(".qiro-editor-actions").getBoundingClientRect();
            return { left: el.hasAttribute("data-e2e-left"), name: el.getAttribute("aria-label") ?? el.closest("label")?.textContent.trim().slice(0, 20) ?? el.textContent.trim().slice(0, 20),
                     inActions: !!el.closest(".qiro-editor-actions"), el: { top: b.top, bottom: b.bottom }, actions: { top: a.top, bottom: a.bottom } };`),
          (g) => !g.left && (g.inActions || clear(g.el, g.actions)), { timeout: 3000, message: `at ${width} px, Tab ${i + 1} to a control clear of the actions` });
          await app.execute(`document.querySelector("[data-e2e-left]")?.removeAttribute("data-e2e-left")`);
          if (g.inActions) break;
        }
        await app.key("Escape");
        await waitFor(async () => !(await app.execute(`return !!document.querySelector(".qiro-editor");`)), { message: "the editor closed" });
      }

      // A setup key that is no key: the message stands by its field and the field says so.
      await resize(app, 1100, 760);
      await app.click(await app.find(rail("New entry")));
      await fill(app, ".qiro-editor input[placeholder='Service name']", "Tango");
      await fill(app, ".qiro-editor input[type=password]", "1");
      await app.key("Return");
      const tied = await waitFor(() => app.execute(`
        const field = document.querySelector(".qiro-editor input[type=password]");
        const id = field.getAttribute("aria-describedby");
        const message = id && document.getElementById(id);
        if (field.getAttribute("aria-invalid") !== "true" || !message || message.textContent === "") return null;
        const f = field.getBoundingClientRect(), m = message.getBoundingClientRect();
        return { text: message.textContent, gap: m.top - f.bottom };`), { message: "the setup key marked invalid with its message" });
      assert.ok(tied.gap >= 0 && tied.gap < 24, `the message ${JSON.stringify(tied.text)} stands ${tied.gap} px below the field`);
      await waitForState(() => app.execute(`
        const m = document.querySelector(".qiro-editor [aria-invalid=true]");
        const message = document.getElementById(m.getAttribute("aria-describedby")).getBoundingClientRect();
        const actions = document.querySelector(".qiro-editor-actions").getBoundingClientRect();
        return { covered: message.bottom - actions.top, focused: document.activeElement === m };`),
      (s) => s.covered <= 0 && s.focused, { message: "the message clear of the actions, its field focused" });
      await app.screenshot("daily-key-error");
      // Corrected, saved: focus goes to the new account's code.
      await fill(app, ".qiro-editor input[type=password]", SECRETS[0]);
      assert.equal(await app.execute(`return document.querySelector(".qiro-editor input[type=password]").getAttribute("aria-invalid");`), null);
      await app.key("Return");
      await waitFocus(app, "Tango: Copy code for Tango ");
    });
  });

  test("the lock screen shows the stored vault's form from its first frame", async () => {
    await scenario("daily-lock", async (app) => {
      await createVault(app);
      await app.key("ctrl+shift+l");
      await app.waitFind("form button[type=submit]:not([disabled])", 30000);
      const forms = await app.execute(`return window.__qiroLockForms ?? null;`);
      assert.deepEqual(forms, ["unlock"], "the forms the lock screen drew, in order");
      await app.execute(`
        const el = document.querySelector("input[name=passphrase]");
        el.value = arguments[0];
        el.dispatchEvent(new Event("input", { bubbles: true }));
        document.querySelector("form").requestSubmit();`, [PASS]);
      await waitFocus(app, "Search accounts");
    });
  });
});
