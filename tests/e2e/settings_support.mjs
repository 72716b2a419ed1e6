// The settings panel as the end-to-end tests drive it: what it shows, real clicks and keys on
// its controls, and the vault as the core has it.
import assert from "node:assert/strict";
import { readdir } from "node:fs/promises";
import { waitFor, waitForState } from "./harness.mjs";


export function screen(app) {
  return app.execute(`
    const q = (s) => document.querySelector(s);
    const field = (name) => q("input[name=" + name + "]")?.value ?? null;
    const button = (text) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === text);
    return {
      locked: !q(".qiro-shell"),
      title: q(".qiro-page-header h1")?.textContent ?? null,
      alert: q(".qiro-canvas [role=alert]")?.textContent ?? "",
      notice: q(".qiro-canvas [role=status] span")?.textContent ?? "",
      theme: document.documentElement.getAttribute("data-theme"),
      fields: ["backup-passphrase", "restore-passphrase", "new-passphrase", "new-confirmation"].map(field),
      file: q(".qiro-file-name")?.textContent ?? null,
      replace: [...document.querySelectorAll("label.check")].find((l) => l.textContent.includes("Replace this vault"))?.querySelector("input").checked ?? null,
      understood: [...document.querySelectorAll("label.check")].find((l) => l.textContent.includes("unencrypted"))?.querySelector("input").checked ?? null,
      restoreEnabled: button("Restore backup") ? !button("Restore backup").disabled : null,
      last: [...document.querySelectorAll(".qiro-settings p")].map((p) => p.textContent).find((t) => t.startsWith("Last download")) ?? null,
    };`);
}
export const waitScreen = (app, check, message) => waitForState(() => screen(app), check, { message, timeout: 30000 });

// Marks the first element that matches `selector` and whose text is `text`, for a real click.
export async function mark(app, selector, text) {
  await waitFor(() => app.execute(`
    document.querySelector("[data-e2e-target]")?.removeAttribute("data-e2e-target");
    // "Caption\0": the trigger of the picker with that caption.
    const [selector, text] = arguments;
    const el = text?.endsWith("\u0000")
      ? [...document.querySelectorAll(selector)].find((e) => e.querySelector(".qiro-picker-caption")?.textContent === text.slice(0, -1))?.querySelector(".qiro-picker-trigger")
      : [...document.querySelectorAll(selector)].find((e) => text === null || e.textContent.trim() === text);
    el?.setAttribute("data-e2e-target", "");
    return !!el;`, [selector, text]), { message: `${selector} "${text}"` });
  return app.find("[data-e2e-target]");
}
export const pressText = async (app, text, selector = "button") => app.click(await mark(app, selector, text));
export const rail = (label) => `.qiro-rail-button[aria-label='${label}']`;

// Real keys into a field; the next step waits until they have all arrived.
export async function typeInto(app, name, text) {
  const field = await app.find(`input[name=${name}]`);
  await app.clear(field);
  await app.type(field, text);
  await waitFor(async () => (await app.property(field, "value")) === text, { message: `${name} typed` });
}

// Opens the picker captioned `picker` and chooses `option`, with the pointer.
export async function choose(app, picker, option) {
  await app.click(await mark(app, ".qiro-picker", picker + "\u0000"));
  await app.click(await mark(app, "[role=listbox] [role=option]", option));
}

export async function openSettings(app) {
  await app.click(await app.waitFind(rail("Settings")));
  await waitScreen(app, (s) => s.title === "Settings", "the settings");
}

// The vault's accounts as the core has them, secrets included, in a stable order; those in
// the Trash only when asked for.
export async function accounts(app, withTrash = false) {
  const view = await storedView(app);
  const rows = [];
  for (const e of view.entries.filter((x) => withTrash || !x.deleted)) {
    const secret = e.deleted ? null : (await app.invoke("auth_entry_secret", { id: e.id })).value;
    rows.push({ issuer: e.issuer, account: e.account, type: e.type, algorithm: e.algorithm, digits: e.digits, period: e.period, counter: e.counter, deleted: e.deleted, secret });
  }
  return rows.sort((x, y) => x.issuer.localeCompare(y.issuer));
}
// The stored vault's view.
export async function storedView(app) {
  const reply = await app.invoke("auth_view");
  assert.ok(reply.ok, reply.error);
  return reply.value;
}

export async function importText(app, text) {
  const preview = await app.invoke("auth_import_preview", { text });
  assert.ok(preview.ok, preview.error);
  const done = await app.invoke("auth_import", { revision: preview.value.revision });
  assert.ok(done.ok, done.error);
  return done.value;
}

export async function downloads(profile) {
  return (await readdir(profile.XDG_DOWNLOAD_DIR)).sort();
}
