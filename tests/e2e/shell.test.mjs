// The unlocked main screen in the real program: rail navigation, the draft guard, focus mode,
// window widths, the sort menu, the command palette, shortcuts, the notice line, and an
// accessibility audit of every screen in both themes.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { createVault, endDisplay, launch, makeProfile, removeProfile, waitFor, waitForState } from "./harness.mjs";
import { audit, press, pressText, resize, setTheme } from "./screens.mjs";

// --- page helpers ----------------------------------------------------------------------

// What a user sees of the main screen.
function screen(app) {
  return app.execute(`
    const q = (s) => document.querySelector(s);
    const label = (el) => el?.getAttribute("aria-label") ?? el?.textContent.trim() ?? null;
    const focused = document.activeElement;
    return {
      title: q(".qiro-page-header h1")?.textContent ?? null,
      action: q(".qiro-header-action")?.textContent ?? null,
      active: [...document.querySelectorAll(".qiro-rail-button.active")].map(label),
      current: label(q("[aria-current=page]")),
      query: q("input[aria-label='Search accounts']")?.value ?? null,
      sidebar: q(".qiro-sidebar")?.getAttribute("aria-label") ?? null,
      alert: q(".qiro-canvas [role=alert]")?.textContent ?? "",
      notice: q(".qiro-canvas [role=status] span")?.textContent ?? "",
      palette: !!q("dialog.qiro-palette[open]"),
      menu: !!q("[role=menu]"),
      focus: focused === document.body ? "body" : label(focused),
      theme: document.documentElement.getAttribute("data-theme"),
    };`);
}

const waitScreen = (app, check, message) => waitForState(() => screen(app), check, { message });

const rail = (label) => `.qiro-rail-button[aria-label='${label}']`;

// `prepare` runs after each theme change: a screenshot resizes the view, which closes menus.
async function auditBothThemes(app, name, prepare = async () => {}) {
  for (const theme of ["light", "dark"]) {
    await setTheme(app, theme);
    await prepare();
    const violations = await audit(app);
    assert.deepEqual(violations, [], `${name} in the ${theme} theme`);
    await app.screenshot(`shell-${name}-${theme}`);
  }
}

// --- tests -----------------------------------------------------------------------------

const profiles = [];
let app;

before(async () => {
  const profile = await makeProfile();
  profiles.push(profile);
  app = await launch({ profile });
  await createVault(app);
});

after(async () => {
  await app?.close();
  for (const p of profiles) await removeProfile(p);
  await endDisplay();
});

// On failure, a picture of the moment.
async function step(name, body) {
  try {
    await body();
  } catch (error) {
    await app.screenshot(`shell-failed-${name}`).catch(() => {});
    throw error;
  }
}

describe("main screen", { concurrency: false }, () => {
  test("navigation over every rail button and Escape", () => step("navigation", async () => {
    let s = await screen(app);
    assert.deepEqual([s.title, s.action, s.active, s.current], ["All entries", null, ["All entries"], "All entries"]);

    // [press, expected title, header action, active rail buttons, sidebar, search text after]
    const search = await app.find("input[aria-label='Search accounts']");
    await app.type(search, "git");
    await waitScreen(app, (x) => x.query === "git", "the typed search");
    const rows = [
      [rail("Bookmarks"), "Bookmarks", null, ["Bookmarks"], null, ""],
      [rail("Trash"), "Deleted entries", "All entries", ["Trash"], null, ""],
      ["type:hub", "Deleted entries", "All entries", ["Trash"], null, "hub"],
      // The header action shows view all and keeps the search text.
      [".qiro-header-action", "All entries", null, ["All entries"], null, "hub"],
      [rail("New entry"), "All entries", null, ["New entry"], "New entry", "hub"],
      ["key:Escape", "All entries", null, ["All entries"], null, "hub"],
      [rail("Settings"), "Settings", "Back to entries", ["Settings"], null, null],
      ["key:Escape", "All entries", null, ["All entries"], null, "hub"],
      [rail("Settings"), "Settings", "Back to entries", ["Settings"], null, null],
      [".qiro-header-action", "All entries", null, ["All entries"], null, "hub"],
      [rail("Settings"), "Settings", "Back to entries", ["Settings"], null, null],
      ["button:Import accounts", "Bring your codes", "Back to entries", [], null, null],
      ["key:Escape", "All entries", null, ["All entries"], null, "hub"],
      [rail("All entries"), "All entries", null, ["All entries"], null, ""],
    ];
    for (const [what, title, action, active, sidebar, query] of rows) {
      if (what.startsWith("key:")) await app.key(what.slice(4));
      else if (what.startsWith("type:")) await app.type(await app.find("input[aria-label='Search accounts']"), what.slice(5));
      else if (what.startsWith("button:")) await pressText(app, what.slice(7));
      else await press(app, what);
      s = await waitScreen(app, (x) => x.title === title && x.sidebar === sidebar && JSON.stringify(x.active) === JSON.stringify(active)
        && (query === null || x.query === query), `${what} → ${title}`);
      assert.equal(s.action, action, what);
      assert.equal(s.current, active[0] === "All entries" ? "All entries" : null, what);
    }

    // Closing the editor with Escape puts focus on New entry.
    await press(app, rail("New entry"));
    await waitScreen(app, (x) => x.sidebar === "New entry", "the editor");
    await app.key("Escape");
    await waitScreen(app, (x) => x.sidebar === null && x.focus === "New entry", "focus on New entry");
  }));

  test("the draft guard runs and is awaited; a failed guard keeps the draft and says why", () => step("draft-guard", async () => {
    await press(app, rail("New entry"));
    await waitScreen(app, (x) => x.sidebar === "New entry", "the editor");
    const runs = () => app.execute("return window.__qiroE2E.runs.join(',')");
    const stub = (fail, delayMs = 0) => app.execute("window.__qiroE2E.stubDraft(arguments[0])", [{ fail, delayMs }]);

    await stub("Enter a setup key");
    await press(app, rail("All entries"));
    let s = await waitScreen(app, (x) => x.alert !== "", "the guard's message");
    assert.deepEqual([s.alert, s.sidebar, s.active], ["Enter a setup key", "New entry", ["New entry"]]);

    await stub("");
    await press(app, rail("Settings"));
    s = await waitScreen(app, (x) => x.alert === "Save or cancel this draft first", "the fallback message");
    assert.equal(s.sidebar, "New entry");

    // New entry while in mode add: nothing at all, no guard.
    const before = await runs();
    await press(app, rail("New entry"));
    await sleep(300);
    assert.equal(await runs(), before);

    // A slow guard that passes: the mode changes only once it has finished.
    await stub(null, 1500);
    await press(app, rail("Settings"));
    await sleep(500);
    s = await screen(app);
    assert.equal(s.title, "All entries", "still waiting for the guard");
    assert.equal(s.sidebar, "New entry");
    s = await waitScreen(app, (x) => x.title === "Settings", "settings after the guard");
    assert.equal(s.alert, "", "a successful navigation clears the alert");
    assert.match(await runs(), /start,end$/);
    await app.key("Escape");
    await waitScreen(app, (x) => x.title === "All entries", "back on the list");
  }));

  test("focus mode hides the rail tools from keyboard and pointer", () => step("focus-mode", async () => {
    await press(app, ".qiro-focus-toggle");
    let s = await waitScreen(app, (x) => x.focus === "Exit focus mode", "focus on the toggle in focus mode");
    const rail = () => app.execute(`
      const tools = document.querySelector("#qiro-rail-tools");
      const toggle = document.querySelector(".qiro-focus-toggle");
      return { inert: tools.inert, hidden: tools.getAttribute("aria-hidden"), width: document.querySelector(".qiro-rail").getBoundingClientRect().width,
               expanded: toggle.getAttribute("aria-expanded"), controls: toggle.getAttribute("aria-controls"), title: toggle.title };`);
    await waitFor(async () => (await rail()).width === 0, { message: "the rail to collapse" });
    assert.deepEqual(await rail(), { inert: true, hidden: "true", width: 0, expanded: "false", controls: "qiro-rail-tools", title: "Exit focus mode" });
    await app.screenshot("shell-focus-mode");

    // Tab goes from the toggle straight into the canvas.
    await app.key("Tab");
    s = await screen(app);
    assert.equal(s.focus, "Search accounts");
    assert.equal(await app.execute("return !!document.activeElement.closest('#qiro-rail-tools')"), false);

    await app.key("ctrl+alt+shift+f");
    s = await waitScreen(app, (x) => x.focus === "Enter focus mode", "focus mode off by the shortcut");
    await waitFor(async () => (await rail()).width === 56, { message: "the rail to come back" });
    assert.equal((await rail()).expanded, "true");
  }));

  test("window widths: sidebar, canvas and rail follow the responsive rows", () => step("widths", async () => {
    const layout = () => app.execute(`
      const box = (s) => { const el = document.querySelector(s); if (!el) return null; const r = el.getBoundingClientRect(); return [Math.round(r.width), Math.round(r.left)]; };
      const canvas = document.querySelector(".qiro-canvas");
      const cs = getComputedStyle(canvas);
      const toolbar = getComputedStyle(document.querySelector(".qiro-toolbar")).flexDirection;
      return { rail: box(".qiro-rail")[0], sidebar: box(".qiro-sidebar"), canvasInert: canvas.inert, canvasVisible: cs.visibility,
               padding: [cs.paddingTop, cs.paddingLeft].join(" "), toolbar, width: innerWidth };`);
    // [width, editor open, rail, sidebar width, canvas inert, canvas padding, toolbar direction]
    const rows = [
      [1100, false, 56, null, false, "24px 24px", "row"],
      [1100, true, 56, 368, false, "24px 24px", "row"],
      [950, true, 56, 340, false, "20px 16px", "column"],
      [950, false, 56, null, false, "24px 24px", "row"],
      [780, false, 56, null, false, "24px 20px", "row"],
      [780, true, 56, 340, false, "20px 16px", "column"],
      [690, true, 56, 368, true, "20px 16px", "column"],
      [690, false, 56, null, false, "24px 20px", "row"],
      [470, false, 42, null, false, "20px 14px", "row"],
      [470, true, 42, 368, true, "20px 16px", "row"],
    ];
    for (const [width, editor, railWidth, sidebar, inert, padding, toolbar] of rows) {
      await resize(app, width);
      const open = (await screen(app)).sidebar !== null;
      if (open !== editor) {
        if (editor) await press(app, rail("New entry"));
        else await app.key("Escape");
        await waitScreen(app, (x) => (x.sidebar !== null) === editor, "the editor " + (editor ? "open" : "closed"));
      }
      await sleep(250);
      const l = await layout();
      const label = `${width} px, editor ${editor ? "open" : "closed"}`;
      assert.equal(l.width, width, label);
      assert.equal(l.rail, railWidth, label);
      assert.equal(l.sidebar?.[0] ?? null, sidebar, label);
      assert.equal(l.canvasInert, inert, label);
      assert.equal(l.canvasVisible, inert ? "hidden" : "visible", label);
      if (!inert) assert.equal(l.padding, padding, label);
      assert.equal(l.toolbar, toolbar, label);
      await app.screenshot(`shell-width-${width}-${editor ? "editor" : "list"}`);
    }
    await app.key("Escape");
    await resize(app, 1100);
  }));

  test("the sort menu: keys, choice, and placement inside the window", () => step("sort-menu", async () => {
    const trigger = ".qiro-toolbar .qiro-menu-trigger";
    const menu = () => app.execute(`
      const m = document.querySelector("[role=menu]");
      const t = document.querySelector(arguments[0]);
      if (!m) return { open: false, expanded: t.getAttribute("aria-expanded"), controls: t.getAttribute("aria-controls"), title: t.title };
      const r = m.getBoundingClientRect(), tr = t.getBoundingClientRect();
      return { open: true, label: m.getAttribute("aria-label"), controls: t.getAttribute("aria-controls") === m.id,
               items: [...m.querySelectorAll("[role=menuitemradio]")].map((i) => i.textContent + (i.getAttribute("aria-checked") === "true" ? " ✓" : "")),
               focus: document.activeElement.textContent, left: r.left, right: r.right, top: r.top, bottom: r.bottom,
               triggerTop: tr.top, triggerBottom: tr.bottom, width: innerWidth, height: innerHeight };`, [trigger]);
    let m = await menu();
    assert.deepEqual(m, { open: false, expanded: "false", controls: null, title: "Sort · issuer" });

    await press(app, trigger);
    m = await waitFor(async () => { const x = await menu(); return x.open && x.focus === "Service name" ? x : null; }, { message: "the open menu" });
    assert.deepEqual(m.items, ["Service name ✓", "Account name", "Recently used", "Frequently used", "Custom order"]);
    assert.equal(m.label, "Sort entries");
    assert.equal(m.controls, true);
    assert.ok(m.right <= m.width - 8 && m.left >= 8, `inside the window: ${JSON.stringify(m)}`);
    assert.equal(Math.round(m.top), Math.round(m.triggerBottom + 5));
    await app.screenshot("shell-sort-menu");

    // [key, focused item after]
    for (const [key, item] of [["Down", "Account name"], ["End", "Custom order"], ["Down", "Service name"], ["Up", "Custom order"], ["Home", "Service name"], ["Up", "Custom order"], ["Up", "Frequently used"]]) {
      await app.key(key);
      m = await menu();
      assert.equal(m.focus, item, key);
    }
    await app.key("Return");
    await waitFor(async () => (await menu()).title === "Sort · frequent", { message: "the stored sort in the tooltip" });
    let s = await screen(app);
    assert.equal(s.focus, "Sort entries", "focus back on the trigger");

    // Escape closes only the menu, even with the editor open.
    await press(app, rail("New entry"));
    await waitScreen(app, (x) => x.sidebar === "New entry", "the editor");
    await press(app, trigger);
    await waitScreen(app, (x) => x.menu, "the open menu");
    await app.key("Escape");
    s = await waitScreen(app, (x) => !x.menu, "the menu closed");
    assert.equal(s.sidebar, "New entry", "the window's Escape did not also close the editor");
    assert.equal(s.focus, "Sort entries");
    // ArrowDown on the trigger opens; pressing outside closes without moving focus back.
    await app.key("Down");
    await waitScreen(app, (x) => x.menu, "opened by ArrowDown");
    await press(app, ".qiro-page-header h1");
    await waitScreen(app, (x) => !x.menu, "closed by an outside press");
    await app.key("Escape");
    await waitScreen(app, (x) => x.sidebar === null, "the editor closed");

    // Near the bottom of a short window the menu opens above its trigger.
    await resize(app, 900, 520);
    await app.execute("window.__qiroE2E.notify(arguments[0])", ["A long notice. ".repeat(60)]);
    await app.execute(`
      const canvas = document.querySelector(".qiro-canvas");
      const t = document.querySelector(arguments[0]);
      canvas.scrollTop += t.getBoundingClientRect().bottom - (innerHeight - 30);`, [trigger]);
    await press(app, trigger);
    m = await waitFor(async () => { const x = await menu(); return x.open ? x : null; }, { message: "the menu near the bottom" });
    assert.ok(m.bottom <= m.triggerTop - 4 && m.top >= 8, `above the trigger: ${JSON.stringify(m)}`);
    await app.key("Escape");
    await waitScreen(app, (x) => !x.menu, "the menu closed");
    await app.execute("document.querySelector('.qiro-line-dismiss').click(); document.querySelector('.qiro-canvas').scrollTop = 0;");
    await waitScreen(app, (x) => x.notice === "", "the notice dismissed");
    await resize(app, 1100);
    // A window resize closes an open menu.
    await press(app, trigger);
    await waitScreen(app, (x) => x.menu, "the menu open again");
    await resize(app, 1000);
    await waitScreen(app, (x) => !x.menu, "closed by the resize");
    await resize(app, 1100);
    await app.execute(`document.querySelector(".qiro-toolbar .qiro-menu-trigger").click()`);
    await app.execute(`[...document.querySelectorAll("[role=menuitemradio]")].find((i) => i.textContent === "Service name").click()`);
    await waitFor(async () => (await menu()).title === "Sort · issuer", { message: "the sort back to issuer" });
  }));

  test("a notice stays until dismissed", () => step("notice", async () => {
    await app.execute("window.__qiroE2E.notify(arguments[0])", ["Code copied. Your clipboard may be visible to other apps."]);
    await sleep(10500);
    let s = await screen(app);
    assert.equal(s.notice, "Code copied. Your clipboard may be visible to other apps.");
    assert.equal(await app.execute("return document.querySelector('.qiro-line-dismiss').textContent"), "✕");
    await press(app, "[aria-label='Dismiss message']");
    s = await waitScreen(app, (x) => x.notice === "", "the notice gone");
  }));

  test("the command palette: open, type, move, open a result, close", () => step("palette", async () => {
    const palette = () => app.execute(`
      const d = document.querySelector("dialog.qiro-palette[open]");
      if (!d) return null;
      const input = d.querySelector("input");
      return { label: d.getAttribute("aria-label"), focus: document.activeElement === input, query: input.value,
               activedescendant: input.getAttribute("aria-activedescendant"),
               results: [...d.querySelectorAll("[role=option]")].map((o) => o.querySelector(".qiro-palette-title").textContent + (o.getAttribute("aria-selected") === "true" ? " *" : "")),
               count: d.querySelector(".qiro-palette-count").textContent, empty: d.querySelector(".qiro-palette-empty")?.innerText ?? null,
               pressed: [...d.querySelectorAll("[role=group] button")].filter((b) => b.getAttribute("aria-pressed") === "true").map((b) => b.textContent),
               error: d.querySelector("[role=alert]")?.textContent ?? "" };`);
    const waitPalette = (check, message) => waitFor(async () => { const p = await palette(); return p && check(p) ? p : null; }, { message });

    await press(app, rail("Search accounts and commands"));
    let p = await waitPalette((x) => x.focus, "the palette with focus in its field");
    assert.equal(p.label, "Search accounts and commands");
    assert.deepEqual(p.results, ["New entry *", "Settings", "All entries"]);
    assert.equal(p.count, "3 results");
    assert.deepEqual(p.pressed, ["All"]);
    await app.screenshot("shell-palette");
    await app.key("Escape");
    let s = await waitScreen(app, (x) => !x.palette, "the palette closed");
    assert.equal(s.focus, "Search accounts and commands", "focus back where it was");

    await app.key("ctrl+k");
    await waitPalette((x) => x.focus, "the palette by Ctrl+K");
    await app.xdotool("type", "--delay", "20", "zzq");
    p = await waitPalette((x) => x.query === "zzq", "the typed query");
    assert.deepEqual([p.results, p.count, p.activedescendant], [[], "0 results", null]);
    assert.equal(p.empty.trim().replace(/\s*\n\s*/g, "|"), "No matches|Try another word, or browse commands.");
    await app.key("End");
    await app.key("Return");
    assert.ok(await palette(), "Enter with no results does nothing");
    await app.screenshot("shell-palette-empty");

    await app.key("ctrl+a", "BackSpace");
    await app.xdotool("type", "--delay", "20", ">");
    p = await waitPalette((x) => x.query === ">", "the command query");
    assert.deepEqual(p.pressed, ["> Commands"]);
    await app.key("Up");
    p = await palette();
    assert.deepEqual([p.results, p.activedescendant], [["New entry", "Settings", "All entries *"], "qiro-result-2"]);
    await app.key("Down");
    await app.key("Down");
    p = await palette();
    assert.equal(p.activedescendant, "qiro-result-1");
    await app.key("Return");
    s = await waitScreen(app, (x) => !x.palette && x.title === "Settings", "Settings opened from the palette");

    // Ctrl+N reaches the window behind the open palette; a palette selection that cannot
    // leave the draft keeps the palette open with the guard's message.
    await app.key("ctrl+k");
    await waitPalette((x) => x.focus, "the palette again");
    await app.key("ctrl+n");
    s = await waitScreen(app, (x) => x.sidebar === "New entry", "a new entry behind the palette");
    assert.equal(s.palette, true);
    await app.execute("window.__qiroE2E.stubDraft(arguments[0])", [{ fail: "Enter a setup key", delayMs: 0 }]);
    await app.xdotool("type", "--delay", "20", "all");
    await waitPalette((x) => x.query === "all", "the query");
    await app.key("Return");
    p = await waitPalette((x) => x.error !== "", "the palette's error line");
    assert.equal(p.error, "Enter a setup key");
    await app.xdotool("type", "--delay", "20", " ");
    p = await waitPalette((x) => x.error === "", "typing clears the error");
    await app.key("Escape");
    await waitScreen(app, (x) => !x.palette, "the palette closed");
    await app.execute("window.__qiroE2E.stubDraft(arguments[0])", [{ fail: null, delayMs: 0 }]);
    await app.key("Escape");
    await waitScreen(app, (x) => x.sidebar === null && x.title === "All entries", "the editor closed");
  }));

  test("every screen passes the accessibility audit in both themes", () => step("axe", async () => {
    await auditBothThemes(app, "list");
    await press(app, rail("New entry"));
    await waitScreen(app, (x) => x.sidebar === "New entry", "the editor");
    await app.execute("window.__qiroE2E.notify(arguments[0])", ["Account saved on this device"]);
    await auditBothThemes(app, "editor");
    await app.key("Escape");
    await press(app, rail("Settings"));
    await waitScreen(app, (x) => x.title === "Settings", "settings");
    await auditBothThemes(app, "settings");
    await press(app, rail("Trash"));
    await waitScreen(app, (x) => x.title === "Deleted entries", "trash");
    await auditBothThemes(app, "trash");
    await auditBothThemes(app, "sort-menu", async () => {
      if (!(await screen(app)).menu) await press(app, ".qiro-toolbar .qiro-menu-trigger");
      await waitScreen(app, (x) => x.menu, "the sort menu");
    });
    await app.key("Escape");
    await app.key("ctrl+k");
    await waitScreen(app, (x) => x.palette, "the palette");
    await auditBothThemes(app, "palette");
    await app.key("Escape");
    await press(app, ".qiro-focus-toggle");
    await auditBothThemes(app, "focus-mode");
    await press(app, ".qiro-focus-toggle");
    await resize(app, 470);
    await auditBothThemes(app, "narrow");
    await resize(app, 1100);
    await setTheme(app, "light");
  }));

  test("Ctrl+K on the lock screen opens nothing and is still suppressed", () => step("lock-screen-ctrl-k", async () => {
    await press(app, rail("Lock vault"));
    await waitFor(() => app.execute(`const b = document.querySelector("form button[type=submit]"); return !!b && !b.disabled;`),
      { timeout: 20000, message: "the lock screen" });
    await app.execute(`window.addEventListener("keydown", (e) => { window.__lastKey = [e.key, e.defaultPrevented]; });`);
    await app.key("ctrl+k");
    await waitFor(() => app.execute("return window.__lastKey?.[0] === 'k'"), { message: "the key press" });
    assert.deepEqual(await app.execute("return window.__lastKey"), ["k", true]);
    assert.equal(await app.execute("return !!document.querySelector('dialog')"), false);
    await app.screenshot("shell-lock-screen-after-ctrl-k");
  }));
});
