// Shared by the code list and editor end-to-end tests: a vault to start from, codes computed
// by the test itself (RFC 4226/6238), reading cards, filling fields with real keys.
import assert from "node:assert/strict";
import { createHmac } from "node:crypto";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { createVault, endDisplay, launch, makeProfile, removeProfile, waitFor, waitForState } from "./harness.mjs";
import { audit } from "./screens.mjs";

export { createVault };

export const PASS = "correct horse battery staple";
export const COPIED = "Code copied. Your clipboard may be visible to other apps.";

const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

export function base32(bytes) {
  let bits = 0;
  let value = 0;
  let out = "";
  for (const byte of bytes) {
    value = (value << 8) | byte;
    bits += 8;
    while (bits >= 5) {
      out += ALPHABET[(value >>> (bits - 5)) & 31];
      bits -= 5;
    }
  }
  if (bits > 0) out += ALPHABET[(value << (5 - bits)) & 31];
  return out;
}

function unbase32(text) {
  const bytes = [];
  let bits = 0;
  let value = 0;
  for (const c of text) {
    value = (value << 5) | ALPHABET.indexOf(c);
    bits += 5;
    if (bits >= 8) {
      bytes.push((value >>> (bits - 8)) & 255);
      bits -= 8;
    }
  }
  return Buffer.from(bytes);
}

const STEAM = "23456789BCDFGHJKMNPQRTVWXY";

/** The code of a base32 secret at a counter value. */
export function hotp(secret, counter, { digits = 6, algorithm = "sha1", steam = false } = {}) {
  const msg = Buffer.alloc(8);
  msg.writeBigUInt64BE(BigInt(counter));
  const mac = createHmac(algorithm, unbase32(secret)).update(msg).digest();
  const offset = mac[mac.length - 1] & 15;
  let n = mac.readUInt32BE(offset) & 0x7fffffff;
  if (steam) {
    let out = "";
    for (let i = 0; i < 5; i++) {
      out += STEAM[n % 26];
      n = Math.floor(n / 26);
    }
    return out;
  }
  return String(n % 10 ** digits).padStart(digits, "0");
}

export function totp(secret, ms, options = {}) {
  return hotp(secret, Math.floor(ms / 1000 / (options.period ?? 30)), options);
}

// --- profiles and the vault -------------------------------------------------------------

const profiles = [];
export async function freshProfile() {
  const profile = await makeProfile();
  profiles.push(profile);
  return profile;
}

/** Runs a test body on a fresh program; a failure leaves a screenshot named after the test. */
export async function scenario(name, body) {
  const app = await launch({ profile: await freshProfile() });
  try {
    await body(app);
  } catch (error) {
    await app.screenshot(`${name}-failed`).catch(() => {});
    throw error;
  } finally {
    await app.close();
  }
}

/** For `after`: removes the profiles and ends the display this test file started. */
export async function cleanUp() {
  for (const p of profiles) await removeProfile(p);
  await endDisplay();
}

export async function unlockVault(app) {
  await app.waitFind("form button[type=submit]:not([disabled])", 20000);
  await app.execute(`
    const el = document.querySelector("input[name=passphrase]");
    el.value = arguments[0];
    el.dispatchEvent(new Event("input", { bubbles: true }));
    document.querySelector("form").requestSubmit();`, [PASS]);
  await app.waitFind("[aria-label='Lock vault']", 30000);
}

/** Locks by the rail's button and unlocks again: the page starts afresh from the stored vault. */
export async function lockAndUnlock(app) {
  await app.click(await app.find("[aria-label='Lock vault']"));
  await app.waitFind("input[name=passphrase]", 30000);
  await unlockVault(app);
}

/**
 * Replaces a field's text with real keys: a click into it, select all, the new text. xdotool
 * returns once the keys are sent, not once the web view has handled them, so this waits
 * until the field holds the text; focus moved meanwhile would send the rest elsewhere.
 */
export async function fill(app, selector, text) {
  await app.click(await app.find(selector));
  await app.key("ctrl+a", "BackSpace");
  if (text !== "") await app.xdotool("type", "--delay", "8", "--", text);
  await waitForState(() => app.execute(`return { value: document.querySelector(arguments[0])?.value ?? null };`, [selector]),
    (field) => field.value === text, { message: `${selector} to hold ${JSON.stringify(text)}` });
}

/** Calls a bridge command and fails the test when it fails. */
export async function call(app, cmd, args = {}) {
  const result = await app.invoke(cmd, args);
  assert.ok(result.ok, `${cmd} failed: ${result.error}`);
  return result.value;
}

export function link({ issuer, account, secret, type = "totp", digits, period, counter, algorithm }) {
  const params = new URLSearchParams({ secret, issuer });
  if (digits) params.set("digits", String(digits));
  if (period) params.set("period", String(period));
  if (algorithm) params.set("algorithm", algorithm);
  if (type === "hotp") params.set("counter", String(counter ?? 0));
  return `otpauth://${type}/${encodeURIComponent(issuer)}:${encodeURIComponent(account)}?${params}`;
}

/** Adds accounts through the core's import and reloads the vault into the page. */
export async function importLinks(app, links) {
  const { revision } = await call(app, "auth_import_preview", { text: links.join("\n") });
  await call(app, "auth_import", { revision });
  await lockAndUnlock(app);
}

// --- the list ---------------------------------------------------------------------------

/** Every drawn card: title, shown code, countdown and next line. */
export function cards(app) {
  return app.execute(`
    return [...document.querySelectorAll(".qiro-card")].map((c) => ({
      id: c.dataset.card,
      title: c.querySelector(".qiro-card-title")?.textContent ?? "",
      meta: c.querySelector(".qiro-card-meta")?.textContent ?? "",
      code: c.querySelector(".qiro-code")?.textContent ?? null,
      countdown: c.querySelector(".qiro-countdown")?.textContent ?? null,
      next: c.querySelector(".qiro-next")?.textContent ?? null,
      bar: !!c.querySelector("progress"),
      at: Date.now(),
    }));`);
}

export async function card(app, title) {
  return waitFor(async () => (await cards(app)).find((c) => c.title === title), { message: `the card ${title}` });
}

/** The notice line of the canvas (the title bar has a status line of its own). */
export const notice = (app) => app.execute(`return document.querySelector(".qiro-canvas [role=status] span")?.textContent ?? "";`);

/** The X clipboard's text, or what it offers under `target` (e.g. "TARGETS"). */
export async function clipboard(app, target) {
  const args = ["-o", "-selection", "clipboard", ...(target ? ["-t", target] : [])];
  const { stdout } = await promisify(execFile)("xclip", args, { env: { ...process.env, DISPLAY: app.display }, timeout: 5000 });
  return stdout;
}

/** Clicks the menu item of a card's action menu. */
export async function menuItem(app, name, item) {
  const trigger = `[aria-label="Actions for ${name}"]`;
  await app.click(await app.find(trigger));
  // Once in a loaded run the menu was not open after the click (the trigger not expanded);
  // the retry is said out loud, so a menu that keeps failing to open still fails the test.
  const opened = await waitFor(() => app.execute(`return !!document.querySelector(".qiro-menu [role^=menuitem]");`), { timeout: 5000 })
    .catch(() => false);
  if (!opened) {
    const state = await app.execute(`return { expanded: document.querySelector(arguments[0])?.getAttribute("aria-expanded"), active: document.activeElement?.outerHTML.slice(0, 120) };`, [trigger]);
    console.log(`menu of ${name} not open after a click (${JSON.stringify(state)}); clicking again`);
    await app.click(await app.find(trigger));
  }
  const button = await app.waitFind(`.qiro-menu [role^=menuitem]`);
  const id = await app.execute(`
    const b = [...document.querySelectorAll(".qiro-menu [role^=menuitem]")].find((b) => b.textContent.trim() === arguments[0]);
    if (!b) return null;
    b.setAttribute("data-e2e", "item");
    return true;`, [item]);
  assert.ok(id && button, `no menu item ${item}`);
  await app.click(await app.find("[data-e2e=item]"));
}

// --- accessibility ----------------------------------------------------------------------

export { resize, setTheme } from "./screens.mjs";

/** axe-core inside the real web view: no violations. */
export async function assertAccessible(app, what) {
  const violations = await audit(app);
  assert.deepEqual(violations, [], `${what}: ${JSON.stringify(violations, null, 1)}`);
}
