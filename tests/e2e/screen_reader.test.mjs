// What a screen reader gets: on every screen the tree WebKit exposes over AT-SPI (read from a
// private session bus and accessibility bus, as Orca would), the focus events Tab raises, the
// announcements of the alert and notice lines, and an axe-core audit at 480 and 1000 px in
// both themes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFile } from "node:child_process";
import { fileURLToPath } from "node:url";
import path from "node:path";
import { promisify } from "node:util";
import { createVault, display, launch, makeProfile, waitFor } from "./harness.mjs";
import { COPIED, importLinks, link, menuItem, PASS as PASSPHRASE, unlockVault } from "./codes_support.mjs";
import { audit, closeAll, pressText, resize, setTheme, withoutFades } from "./screens.mjs";

const run = promisify(execFile);
const READER = path.join(path.dirname(fileURLToPath(import.meta.url)), "atspi_reader.py");
// Debian's own interpreter: the one the AT-SPI bindings are installed for.
const PYTHON = "/usr/bin/python3";
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// WebKitGTK 2.50 exposes <summary> without a role; its <details> carries the expanded state.
const ROLELESS = new Set(["unknown", "invalid", "filler", "section", "panel"]);
const isSummary = (node) => node.attributes.tag === "summary";
// WebKit gives an ARIA alert the role of a notification.
const ALERT_ROLES = new Set(["alert", "notification"]);

const profiles = [];
let app;
let env;
let events;
const stops = [];

// --- the buses and the reader ---------------------------------------------------------

async function startBuses() {
  const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { stdio: ["ignore", "pipe", "ignore"] });
  stops.push(() => bus.kill());
  const address = await new Promise((resolve, reject) => {
    bus.stdout.once("data", (chunk) => resolve(chunk.toString().trim()));
    bus.once("exit", (code) => reject(new Error(`dbus-daemon exited (${code})`)));
  });
  // NO_AT_BRIDGE would keep the program off the accessibility bus.
  env = { DBUS_SESSION_BUS_ADDRESS: address, NO_AT_BRIDGE: undefined };
  const launcher = spawn("/usr/libexec/at-spi-bus-launcher", ["--launch-immediately"], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address, DISPLAY: await display() }, stdio: "ignore",
  });
  stops.push(() => launcher.kill());
  await waitFor(async () => (await run("dbus-send", ["--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
    { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address } })).stdout.includes("unix:"), { message: "the accessibility bus" });
}

class Events {
  constructor() {
    this.lines = [];
    const reader = spawn(PYTHON, [READER, "events"], { env: { ...process.env, ...env }, stdio: ["ignore", "pipe", "inherit"] });
    stops.push(() => reader.kill());
    let rest = "";
    reader.stdout.on("data", (chunk) => {
      const parts = (rest + chunk).split("\n");
      rest = parts.pop();
      this.lines.push(...parts.filter(Boolean).map((line) => JSON.parse(line)));
    });
  }
  ready() { return waitFor(() => this.lines.some((e) => e.type === "ready"), { message: "the event reader" }); }
  mark() { return this.lines.length; }
  since(mark) { return this.lines.slice(mark); }
}

async function tree() {
  const document = await waitFor(async () => {
    const { stdout } = await run(PYTHON, [READER, "tree"], { env: { ...process.env, ...env }, maxBuffer: 1 << 26 });
    return JSON.parse(stdout);
  }, { message: "the page's accessible tree" });
  const nodes = [];
  const walk = (node) => { nodes.push(node); node.children.forEach(walk); };
  walk(document);
  return nodes;
}

// Controls a reader lands on; the document and a dialog are the containers that hold them.
const focusable = (nodes) => nodes.filter((n) => n.states.includes("focusable") && !["document web", "dialog"].includes(n.role));

// --- the page's side --------------------------------------------------------------------

// The controls the page offers: enabled, drawn, and not inside anything inert or hidden from
// assistive technology. Each is marked for WebDriver to ask its computed name.
async function pageControls() {
  const count = await app.execute(`
    document.querySelectorAll("[data-a11y]").forEach((el) => el.removeAttribute("data-a11y"));
    // A modal dialog leaves everything outside it inert.
    const scope = [...document.querySelectorAll("dialog[open]")].find((d) => d.matches(":modal")) ?? document;
    const controls = [...scope.querySelectorAll("button, input, select, textarea, summary, a[href], [tabindex]")].filter((el) =>
      !el.disabled && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== "hidden" &&
      !el.closest("details:not([open])")?.contains(el.closest("details:not([open]) > :not(summary)")) &&
      !el.closest("[inert], [aria-hidden=true]") && !(el.closest("dialog") && !el.closest("dialog[open]")));
    controls.forEach((el, i) => el.setAttribute("data-a11y", String(i)));
    return controls.length;`);
  const out = [];
  for (let i = 0; i < count; i++) {
    const id = await app.find(`[data-a11y="${i}"]`);
    const [name, facts] = await Promise.all([
      app.cmd("GET", `/element/${id}/computedlabel`),
      app.execute(`const el = arguments[0]; return { pressed: el.getAttribute("aria-pressed"), expanded: el.getAttribute("aria-expanded"), popup: el.getAttribute("aria-haspopup"),
        tabbable: el.tabIndex >= 0, tag: el.tagName.toLowerCase(), open: el.tagName === "SUMMARY" ? el.parentElement.open : null };`, [{ [ELEMENT]: id }]),
    ]);
    out.push({ name, ...facts });
  }
  return out;
}

const sorted = (list) => [...list].sort();

/**
 * One screen as a screen reader meets it: every control named and with a role, toggles with
 * their state, nothing hidden in the tree, the names `expected` there, and Tab's focus events
 * following the page's focus through every control.
 */
async function checkScreen(name, expected = []) {
  const [nodes, controls] = await Promise.all([tree(), pageControls()]);
  const exposed = focusable(nodes);
  for (const node of exposed) {
    assert.ok(node.name.trim() !== "", `${name}: a ${node.role} without a name (${JSON.stringify(node.attributes)})`);
    assert.ok(!ROLELESS.has(node.role) || isSummary(node), `${name}: "${node.name}" has no role (${node.role})`);
  }
  // The same controls on both sides: nothing hidden leaks into the tree, nothing shown is missing.
  assert.deepEqual(sorted(exposed.map((n) => n.name)), sorted(controls.map((c) => c.name)), `${name}: the tree's controls`);
  for (const want of expected) {
    const [role, label] = Array.isArray(want) ? want : [null, want];
    assert.ok(exposed.some((n) => n.name === label && (!role || n.role === role)), `${name}: no ${role ?? "control"} "${label}" in the tree (${JSON.stringify(exposed.map((n) => [n.role, n.name]))})`);
  }
  // Toggles report their state: pressed buttons, expanded menus, disclosures and modes.
  const stateOf = (node) => ({
    pressed: node.states.includes("pressed") || (node.role === "toggle button" && node.states.includes("checked")),
    expanded: node.states.includes("expandable") ? node.states.includes("expanded") : null,
  });
  const summaries = nodes.filter((n) => n.children.some(isSummary));
  const treeToggles = [
    ...exposed.filter((n) => n.role === "toggle button" || n.states.includes("expandable")).map((n) => `${n.name} ${JSON.stringify(stateOf(n))}`),
    ...summaries.map((d) => `${d.children.find(isSummary).name} ${JSON.stringify({ pressed: false, expanded: d.states.includes("expanded") })}`),
  ];
  // WebKitGTK 2.50 drops the expanded state of a button that opens a menu; such a trigger is
  // checked for announcing its menu instead.
  for (const trigger of controls.filter((c) => c.popup === "menu")) {
    assert.ok(exposed.some((n) => n.name === trigger.name && n.role === "combo box" && n.attributes.haspopup === "menu"), `${name}: "${trigger.name}" announces its menu`);
  }
  const pageToggles = controls.filter((c) => c.popup !== "menu" && (c.pressed !== null || c.expanded !== null || c.tag === "summary")).map((c) =>
    `${c.name} ${JSON.stringify({ pressed: c.pressed === "true", expanded: c.tag === "summary" ? c.open : c.expanded === null ? null : c.expanded === "true" })}`);
  assert.deepEqual(sorted(treeToggles), sorted(pageToggles), `${name}: toggle states`);
  await followTab(name, controls.filter((c) => c.tabbable).length);
  return nodes;
}

// Each Tab raises a focus event naming the control the page's focus moved to.
async function followTab(name, count) {
  // With one control, focus already on it has nowhere to go: no event to follow.
  if (count < 2) return;
  for (let i = 0; i < count; i++) {
    const mark = events.mark();
    await app.key("Tab");
    const label = await waitFor(async () => {
      const active = await app.cmd("POST", "/execute/sync", { script: "return document.activeElement", args: [] });
      return active?.[ELEMENT] ? app.cmd("GET", `/element/${active[ELEMENT]}/computedlabel`) : null;
    }, { message: `${name}: the focus after Tab ${i + 1}` });
    await waitFor(() => events.since(mark).some((e) => e.type === "object:state-changed:focused" && e.detail1 === 1 && e.name === label),
      { message: `${name}: a focus event for "${label}" after Tab ${i + 1} (got ${JSON.stringify(events.since(mark).filter((e) => e.type.includes("focused")).map((e) => [e.detail1, e.role, e.name]))})` });
  }
}

// axe-core at the two widths, in both themes; `reopen` brings back what a resize closes.
async function auditScreen(name, reopen = async () => {}) {
  for (const width of [1000, 480]) {
    await resize(app, width);
    for (const theme of ["light", "dark"]) {
      await showTheme(theme);
      await reopen();
      const violations = await audit(app);
      assert.deepEqual(violations, [], `${name} at ${width} px, ${theme}: ${JSON.stringify(violations, null, 1)}`);
      await app.screenshot(`reader-${name}-${width}-${theme}`);
    }
  }
  await resize(app, 1000);
  await showTheme("light");
  await reopen();
}

// The lock screens have no theme switch; they show the theme the vault last stored.
async function showTheme(theme) {
  if (await app.execute(`return !!document.querySelector(".qiro-rail-button[aria-label='Toggle theme']")`)) return setTheme(app, theme);
  await withoutFades(app, () => app.execute(`document.documentElement.setAttribute("data-theme", arguments[0])`, [theme]));
}

const notice = () => app.execute(`return document.querySelector(".qiro-canvas [role=status] span")?.textContent ?? "";`);
const menuOpen = () => app.execute(`return !!document.querySelector(".qiro-menu")`);
const dialogOpen = (label) => app.execute(`return !!document.querySelector(\`dialog[open][aria-label="${label}"]\`)`);

async function openMenu(name) {
  if (await menuOpen()) return;
  await app.click(await app.find(`[aria-label="Actions for ${name}"]`));
  await waitFor(menuOpen, { message: `the menu of ${name}` });
}

async function closeWithEscape(check) {
  await app.key("Escape");
  await waitFor(async () => !(await check()), { message: "closed by Escape" });
}

before(async () => {
  await startBuses();
  const profile = await makeProfile();
  profiles.push(profile);
  app = await launch({ profile, env });
  events = new Events();
  await events.ready();
});

after(async () => {
  for (const stop of stops.reverse()) stop();
  await closeAll(app, profiles);
});

test("the lock screens: named fields, and the alert announced", async () => {
  await app.waitFind("form button[type=submit]");
  await checkScreen("create", [["password text", "Vault passphrase"]]);
  await auditScreen("create");
  await createVault(app, PASSPHRASE);
  await importLinks(app, [
    link({ issuer: "Alpha", account: "a@example.com", secret: "JBSWY3DPEHPK3PXP" }),
    link({ issuer: "Beta", account: "b@example.com", secret: "GEZDGNBVGY3TQOJQ", type: "hotp", counter: 3 }),
  ]);
  await app.click(await app.find("[aria-label='Lock vault']"));
  await app.waitFind("form button[type=submit]:not([disabled])", 30000);
  await checkScreen("unlock", [["password text", "Vault passphrase"]]);

  const mark = events.mark();
  await app.execute(`
    const el = document.querySelector("input[name=passphrase]");
    el.value = "not the passphrase at all";
    el.dispatchEvent(new Event("input", { bubbles: true }));
    document.querySelector("form").requestSubmit();`);
  const alert = await waitFor(() => app.execute(`return document.querySelector("[role=alert]")?.textContent ?? ""`), { timeout: 30000, message: "the alert" });
  // An alert that appears is announced from the event of its arrival, its text read from it.
  await waitFor(() => events.since(mark).some((e) => e.type === "object:children-changed:add" && ALERT_ROLES.has(e.child?.role) && e.child.text.includes(alert)),
    { message: `the alert "${alert}" announced (${JSON.stringify(events.since(mark).filter((e) => e.type.startsWith("object:children")))})` });
  await auditScreen("unlock-error");

  await unlockVault(app);
});

test("the list: codes named with their account and read with their code, the notice announced", async () => {
  await waitFor(() => app.execute(`return document.querySelectorAll(".qiro-card").length === 2`), { message: "two cards" });
  const nodes = await checkScreen("list", [
    "Application tools", "New entry", "All entries", "Bookmarks", "Trash", "Settings", "Lock vault",
    ["entry", "Search accounts"], "Sort entries", "Actions for Alpha", "Reorder Alpha", ["toggle button", "Bookmark entry"], "Next code",
  ].filter((label) => label !== "Application tools"));
  assert.ok(nodes.some((n) => n.role === "landmark" && n.name === "Application tools"), "the rail is a named navigation region");
  const code = nodes.find((n) => n.name === "Copy code for Alpha a@example.com");
  assert.ok(code, "the code button's name");
  assert.equal(code.role, "push button");
  const shown = await app.execute(`return document.querySelector("[aria-label='Copy code for Alpha a@example.com']").textContent`);
  assert.match(code.description, /^\d{3} \d{3}$/);
  assert.ok([shown, code.description].every((c) => /^\d{3} \d{3}$/.test(c)), "the description is the shown code");
  const bar = nodes.find((n) => n.role === "progress bar");
  assert.equal(bar?.name, "Seconds until code changes");

  // A copy's notice arrives inside a polite live region.
  const mark = events.mark();
  await app.click(await app.find("[aria-label='Copy code for Alpha a@example.com']"));
  await waitFor(async () => (await notice()) === COPIED, { message: "the copy notice" });
  await waitFor(() => events.since(mark).some((e) => e.live === "polite" && /children-changed:add|text-changed:insert/.test(e.type)),
    { message: "an event inside the polite notice line" });
  const status = (await tree()).find((n) => n.role === "status bar");
  assert.ok(status && status.attributes["container-live"] === "polite", "the notice line is a polite live region");
  await auditScreen("list");
});

test("a card's menu, the transfer dialog and the delete dialog", async () => {
  await openMenu("Alpha");
  await checkScreen("menu", [["menu item", "Transfer"], ["menu item", "Trash"]]);
  await auditScreen("menu", () => openMenu("Alpha"));
  await closeWithEscape(menuOpen);

  const openTransfer = async () => {
    if (await dialogOpen("Transfer account")) return;
    await menuItem(app, "Alpha", "Transfer");
    await waitFor(() => dialogOpen("Transfer account"), { message: "the transfer dialog" });
  };
  await openTransfer();
  const inDialog = await checkScreen("transfer", ["Done"]);
  assert.ok(inDialog.some((n) => n.role === "dialog" && n.name === "Transfer account"), "the dialog is named");
  assert.ok(!focusable(inDialog).some((n) => n.name === "Lock vault"), "the list behind the dialog is out of the tree");
  await auditScreen("transfer", openTransfer);
  await closeWithEscape(() => dialogOpen("Transfer account"));

  await menuItem(app, "Alpha", "Trash");
  await app.click(await app.find(".qiro-rail [aria-label='Trash']"));
  await app.waitFind("[aria-label='Actions for Alpha']");
  const openDelete = async () => {
    if (await dialogOpen("Permanently delete account")) return;
    await menuItem(app, "Alpha", "Delete permanently");
    await waitFor(() => dialogOpen("Permanently delete account"), { message: "the delete dialog" });
  };
  await openDelete();
  await checkScreen("delete", ["Cancel", "Delete forever"]);
  await auditScreen("delete", openDelete);
  await pressText(app, "Cancel");
  await waitFor(async () => !(await dialogOpen("Permanently delete account")), { message: "the delete dialog closed" });
  await menuItem(app, "Alpha", "Restore");
  await app.click(await app.find(".qiro-rail [aria-label='All entries']"));
  await app.waitFind("[aria-label='Actions for Alpha']");
});

test("the editor, the palette, the settings and the import preview", async () => {
  await app.click(await app.find(".qiro-rail [aria-label='New entry']"));
  await app.waitFind("section[aria-label='Add account']");
  await checkScreen("editor", ["Close account editor"]);
  await auditScreen("editor");
  // Narrow, the editor is all there is: the list behind it leaves the tree.
  await resize(app, 480);
  const narrow = await checkScreen("editor-narrow", ["Close account editor"]);
  assert.ok(!focusable(narrow).some((n) => n.name === "Search accounts"), "the hidden list is out of the tree");
  assert.ok(narrow.some((n) => n.role === "landmark" && n.attributes["xml-roles"] === "main" && n.name === "New entry"), "the editor is the main landmark");
  await resize(app, 1000);
  await app.click(await app.find("[aria-label='Close account editor']"));
  await waitFor(async () => !(await app.execute(`return !!document.querySelector("section[aria-label='Add account']")`)), { message: "the editor closed" });

  const paletteOpen = () => app.execute(`return !!document.querySelector("[aria-label='Search results']")`);
  const openPalette = async () => {
    if (await paletteOpen()) return;
    await app.key("ctrl+k");
    await waitFor(paletteOpen, { message: "the palette" });
  };
  await openPalette();
  await checkScreen("palette", ["Search accounts and commands", "Close search", "All", "> Commands"]);
  await auditScreen("palette", openPalette);
  await closeWithEscape(paletteOpen);

  await app.click(await app.find(".qiro-rail [aria-label='Settings']"));
  await waitFor(() => app.execute(`return [...document.querySelectorAll("h1")].some((h) => h.textContent === "Settings")`), { message: "the settings" });
  await checkScreen("settings", ["Colour theme", "Import accounts"]);
  await auditScreen("settings");

  await pressText(app, "Import accounts");
  await app.waitFind("section[aria-label='Import accounts'] textarea");
  await app.execute(`
    const area = document.querySelector("section[aria-label='Import accounts'] textarea");
    area.value = arguments[0];
    area.dispatchEvent(new Event("input", { bubbles: true }));`, [link({ issuer: "Gamma", account: "g@example.com", secret: "MFRGGZDFMZTWQ2LK" })]);
  await waitFor(() => app.execute(`return document.querySelector("section[aria-label='Import accounts']").textContent.includes("Gamma")`), { message: "the preview" });
  const imported = await checkScreen("import", ["Setup links or export", "Close import"]);
  await auditScreen("import");
});
