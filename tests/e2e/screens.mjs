// Page helpers shared by the screen tests: buttons by their text, the theme, files chosen
// through WebDriver, the window's size, and the accessibility audit in both themes.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { createVault, endDisplay, launch, makeProfile, removeProfile, waitFor } from "./harness.mjs";

const axeSource = readFile(createRequire(import.meta.url).resolve("../../ui/node_modules/axe-core/axe.min.js"), "utf8");

export const press = async (app, selector) => app.click(await app.waitFind(selector));

// A button found by its text.
export async function pressText(app, text) {
  await waitFor(() => app.execute(`
    document.querySelector("[data-e2e-target]")?.removeAttribute("data-e2e-target");
    const b = [...document.querySelectorAll("button")].find((el) => el.textContent.trim() === arguments[0]);
    b?.setAttribute("data-e2e-target", "");
    return !!b;`, [text]), { message: `a button "${text}"` });
  await press(app, "[data-e2e-target]");
}

// A file chosen for a file input. Under WebDriver, WebKit hands a page's file chooser to the
// automation session instead of showing GTK's dialog; the session answers it with this file.
export async function chooseFile(app, selector, file) {
  const input = await app.waitFind(selector);
  await app.cmd("POST", `/element/${input}/value`, { text: file });
}

// Resizes the window and waits until the page has taken the new size. Without --sync: a
// window already at that size sends no configure event to wait for.
export async function resize(app, width, height = 760) {
  await app.xdotool("windowsize", await app.window(), String(width), String(height));
  await waitFor(async () => {
    const [w, h] = await app.execute("return [innerWidth, innerHeight]");
    return w === width && h === height;
  }, { message: `the page at ${width} × ${height}` });
  await app.settled();
}

// Fields fade to new colours, and an audit during a fade reads a mixed pair (the new text on
// the old background). Waiting the fade out proved unreliable on a busy machine, so a theme
// change under test is made with transitions off; the audit judges colours, not motion.
export async function withoutFades(app, change) {
  await app.execute(`
    const still = document.createElement("style");
    still.id = "e2e-still";
    still.textContent = "*, *::before, *::after { transition: none !important; }";
    document.head.append(still);`);
  try {
    await change();
  } finally {
    await app.execute(`
      // Styles are resolved before the rule goes, so its removal starts no transition.
      for (const el of document.querySelectorAll("*")) getComputedStyle(el).backgroundColor;
      document.getElementById("e2e-still")?.remove();`);
  }
}

export async function setTheme(app, theme) {
  const current = () => app.execute(`return document.documentElement.getAttribute("data-theme")`);
  if ((await current()) === theme) return;
  await withoutFades(app, async () => {
    await app.execute(`document.querySelector(".qiro-rail-button[aria-label='Toggle theme']").click();`);
    await waitFor(async () => (await current()) === theme, { message: `the ${theme} theme` });
  });
}

// Runs axe-core inside the page (as a plain script: the policy refuses eval); returns the
// violations, each with the first few targets.
export async function audit(app) {
  if (!(await app.execute("return typeof window.axe === 'object'"))) {
    await app.execute(`${await axeSource}\n;window.axe = axe;`);
  }
  return app.executeAsync(`
    const done = arguments[arguments.length - 1];
    axe.run(document, { resultTypes: ["violations"] }).then(
      (r) => done(r.violations.map((v) => ({ id: v.id, help: v.help, nodes: v.nodes.slice(0, 3).map((n) => n.target.join(" ") + " " + n.failureSummary) }))),
      (e) => done([{ id: "axe-error", help: String(e), nodes: [] }]));`);
}

// `prepare` runs after each theme change: a screenshot resizes the view, which closes menus.
export async function auditBothThemes(app, name, prepare = async () => {}) {
  for (const theme of ["light", "dark"]) {
    await setTheme(app, theme);
    await prepare();
    const violations = await audit(app);
    assert.deepEqual(violations, [], `${name} in the ${theme} theme`);
    await app.screenshot(`${name}-${theme}`);
  }
}

// A program on a fresh profile with a new vault; the profile is added to `profiles`.
export async function openVault(profiles, options = {}) {
  const profile = await makeProfile();
  profiles.push(profile);
  const app = await launch({ profile, ...options });
  await createVault(app);
  return app;
}

// Closes the program, removes the profiles and ends the file's display.
export async function closeAll(app, profiles) {
  await app?.close();
  for (const p of profiles) await removeProfile(p);
  await endDisplay();
}

// Runs a test's body; on failure, a picture of the moment named after it.
export async function step(app, name, body) {
  try {
    await body();
  } catch (error) {
    await app.screenshot(`${name}-failed`).catch(() => {});
    throw error;
  }
}
