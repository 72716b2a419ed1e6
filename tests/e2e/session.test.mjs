// The vault session in the real program: create, unlock, lock by hand, by shortcut, by
// inactivity and by minimising, the close handshake, and two programs on one store.
import assert from "node:assert/strict";
import { after, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { endDisplay, launch, makeProfile, removeProfile, waitFor, waitForState } from "./harness.mjs";

const PASS = "correct horse battery staple";
const OTHER = "a different long passphrase";
const CREATE = "Create encrypted vault";
const UNLOCK = "Unlock Auth";
const CONFLICT = "Another window changed this vault. Lock and unlock to reload it.";
const WRONG = "Could not unlock. Check your passphrase and backup.";

const profiles = [];
async function freshProfile() {
  const profile = await makeProfile();
  profiles.push(profile);
  return profile;
}
after(async () => {
  for (const p of profiles) await removeProfile(p);
  await endDisplay();
});

// --- page helpers ----------------------------------------------------------------------

function screen(app) {
  return app.execute(`
    const q = (s) => document.querySelector(s);
    return {
      button: q("form button[type=submit]")?.textContent ?? null,
      disabled: q("form button[type=submit]")?.disabled ?? null,
      error: q("form [role=alert]")?.textContent ?? "",
      confirmation: !!q("input[name=confirmation]"),
      passphrase: q("input[name=passphrase]")?.value ?? null,
      unlocked: !!q("[aria-label='Lock vault']"),
      cover: q(".qiro-lock-cover")?.textContent ?? null,
      theme: document.documentElement.getAttribute("data-theme"),
      marker: window.__qiroE2eMarker === true,
    };`);
}

const waitScreen = (app, check, message) => waitForState(() => screen(app), check, { timeout: 20000, message });

const lockForm = (app) => waitScreen(app, (s) => s.button !== null && s.disabled === false, "an enabled lock screen");
const unlockedScreen = (app) => waitScreen(app, (s) => s.unlocked && s.cover === null, "the unlocked screen");

// Typing goes through the page (WebDriver key input is not available for this web view);
// presses that must count as user input go through the X server.
function fill(app, passphrase, confirmation) {
  return app.execute(`
    const set = (name, value) => {
      const el = document.querySelector("input[name=" + name + "]");
      if (!el || value === null) return;
      el.value = value;
      el.dispatchEvent(new Event("input", { bubbles: true }));
    };
    set("passphrase", arguments[0]);
    set("confirmation", arguments[1]);`, [passphrase, confirmation ?? null]);
}

async function realClick(app, selector) {
  const box = await app.execute(`
    const r = document.querySelector(arguments[0])?.getBoundingClientRect();
    return r ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null;`, [selector]);
  assert.ok(box, `nothing matches ${selector}`);
  await app.activate();
  await app.pointer(Math.round(box.x), Math.round(box.y));
  await app.xdotool("click", "1");
}

const submit = (app) => realClick(app, "form button[type=submit]");
// With two programs open, pointer presses cannot be aimed at one window reliably (both have
// the same title); their forms are submitted from the page instead.
const submitInPage = (app) => app.execute(`document.querySelector("form").requestSubmit();`);

async function create(app, passphrase = PASS, press = submit) {
  await lockForm(app);
  await fill(app, passphrase, passphrase);
  await press(app);
  return unlockedScreen(app);
}

async function unlock(app, passphrase = PASS) {
  await lockForm(app);
  await fill(app, passphrase);
  await submit(app);
}

// A page restart drops this marker; a lock must restart the page.
const mark = (app) => app.execute("window.__qiroE2eMarker = true;");

// Runs a scenario; on failure every window leaves a screenshot behind.
async function scenario(name, apps, body) {
  try {
    await body();
  } catch (error) {
    for (const app of apps) await app.screenshot(`session-failed-${name}-${app.label}`).catch(() => {});
    throw error;
  } finally {
    for (const app of [...apps].reverse()) await app.close();
  }
}

// --- tests -----------------------------------------------------------------------------

describe("vault session", { concurrency: false }, () => {
  test("first start offers to create a vault, in the light theme", async () => {
    const app = await launch({ profile: await freshProfile() });
    await scenario("first-start", [app], async () => {
      const s = await lockForm(app);
      assert.equal(s.button, CREATE);
      assert.equal(s.confirmation, true);
      assert.equal(s.theme, null);
      assert.equal(s.error, "");
      const page = await app.execute(`
        const q = (sel) => document.querySelector(sel);
        const field = (name) => {
          const el = q("input[name=" + name + "]");
          return [el.type, el.required, el.minLength, el.maxLength, el.autocomplete, el.closest("label").textContent.trim()];
        };
        return {
          mark: [q(".qiro-lock-mark").getAttribute("src"), q(".qiro-lock-mark").getAttribute("alt")],
          eyebrow: q(".eyebrow").textContent,
          heading: q("h1").innerText,
          texts: [...document.querySelectorAll(".qiro-lock-card p")].map((p) => p.textContent),
          passphrase: field("passphrase"),
          confirmation: field("confirmation"),
          focused: document.activeElement?.name ?? null,
        };`);
      assert.deepEqual(page.mark, ["/brand/app-icon.png", ""]);
      assert.equal(page.eyebrow, "QIRO AUTH");
      assert.equal(page.heading.replace(/\s*\n\s*/g, "|"), "Your codes.|Just yours.");
      assert.deepEqual(page.texts.slice(1), [
        "A quiet, encrypted home for your two-factor codes. On this device, without an account.",
        "Use 14 or more characters. There is no passphrase reset. Create an encrypted backup after adding your accounts.",
        "Local only · No tracking · No sync",
      ]);
      assert.deepEqual(page.passphrase, ["password", true, 14, 1024, "new-password", "Vault passphrase"]);
      assert.deepEqual(page.confirmation, ["password", true, 14, -1, "new-password", "Confirm passphrase"]);
      assert.equal(page.focused, "passphrase");
      await app.screenshot("session-lock-screen-create");
    });
  });

  test("create refuses short and mismatched passphrases, then locks and unlocks", async () => {
    const app = await launch({ profile: await freshProfile() });
    await scenario("create-lock-unlock", [app], async () => {
      await lockForm(app);

      // Too short: the form does not submit at all.
      await fill(app, "short", "short");
      await submit(app);
      await sleep(500);
      let s = await screen(app);
      assert.equal(s.button, CREATE);
      assert.equal(s.error, "");

      await fill(app, PASS, PASS + "!");
      await submit(app);
      s = await waitScreen(app, (x) => x.error !== "", "the mismatch message");
      assert.equal(s.error, "Passphrases do not match");
      assert.equal(s.passphrase, "", "fields are emptied after every attempt");
      assert.equal(s.button, CREATE);

      await create(app);
      await app.screenshot("session-unlocked-light");

      await mark(app);
      await realClick(app, "[aria-label='Lock vault']");
      s = await waitScreen(app, (x) => x.button === UNLOCK && !x.marker, "the unlock form after a lock");
      assert.equal(s.confirmation, false);
      assert.equal(s.theme, null, "the page restarted in the light theme");
      assert.equal(await app.execute(`return document.querySelector("input[name=passphrase]").autocomplete`), "current-password");
      await app.screenshot("session-lock-screen-unlock");

      await unlock(app, OTHER);
      s = await waitScreen(app, (x) => x.error !== "", "the wrong-passphrase message");
      assert.equal(s.error, WRONG);
      assert.equal(s.passphrase, "");
      assert.equal(s.unlocked, false);

      await unlock(app, PASS);
      await unlockedScreen(app);
    });
  });

  test("the theme follows the vault and the lock shortcut locks", async () => {
    const app = await launch({ profile: await freshProfile() });
    await scenario("theme-shortcut", [app], async () => {
      await create(app);
      await realClick(app, "[aria-label='Toggle theme']");
      await waitScreen(app, (s) => s.theme === "dark", "the dark theme");
      await app.screenshot("session-unlocked-dark");

      await mark(app);
      await app.activate();
      await app.xdotool("key", "--clearmodifiers", "ctrl+shift+l");
      const s = await waitScreen(app, (x) => x.button === UNLOCK && !x.marker, "the lock screen after Ctrl+Shift+L");
      assert.equal(s.theme, null, "the lock screen is always light");

      await unlock(app);
      assert.equal((await unlockedScreen(app)).theme, "dark", "the stored preference comes back on unlock");
    });
  });

  test("locks itself after five seconds without a key or pointer press", async () => {
    const app = await launch({ profile: await freshProfile() });
    await scenario("auto-lock", [app], async () => {
      await create(app);
      const set = await app.invoke("auth_dispatch", { action: { type: "prefs", prefs: { autoLock: 5 } } });
      assert.equal(set.ok, true, set.error);
      // The page reads the period from the vault it opened: lock and unlock to load it.
      await realClick(app, "[aria-label='Lock vault']");
      await lockForm(app);
      await fill(app, PASS);
      const lastPress = Date.now();
      await submit(app);
      await unlockedScreen(app);
      await mark(app);

      // Keep moving the pointer: movement is not activity, so the lock still comes.
      let s = null;
      let i = 0;
      // Bounded generously: the point is that the lock comes, not how soon on this machine.
      while (Date.now() - lastPress < 60000) {
        s = await screen(app).catch(() => null);
        if (s && s.button === UNLOCK && !s.marker) break;
        await app.pointer(200 + (i % 10) * 30, 200 + (i % 7) * 20);
        i++;
        await sleep(250);
      }
      assert.equal(s?.button, UNLOCK, "the vault locked while only the pointer moved");
    });
  });

  test("minimising the window locks the vault", async () => {
    const app = await launch({ profile: await freshProfile() });
    await scenario("minimise", [app], async () => {
      await create(app);
      await mark(app);
      // The page's lock reaching the core: it has heard of the minimised window.
      const lock = await app.hold("auth_lock");
      await app.minimize();
      await waitFor(() => app.isMinimized(), { message: "the window to be minimised" });
      await lock.reached;
      await app.activate();
      await lock.release();
      const s = await waitScreen(app, (x) => x.button === UNLOCK && !x.marker, "the lock screen after a restore");
      assert.equal(s.passphrase, "");
      assert.equal(s.error, "");
    });
  });

  test("a close request saves and closes, also from the lock screen", async () => {
    const profile = await freshProfile();
    const unlocked = await launch({ profile, label: "unlocked" });
    await scenario("close-unlocked", [unlocked], async () => {
      await create(unlocked);
      await unlocked.requestClose();
      await waitFor(() => unlocked.hasExited(), { message: "the unlocked program to exit" });
    });
    const locked = await launch({ profile, label: "locked" });
    await scenario("close-locked", [locked], async () => {
      assert.equal((await lockForm(locked)).button, UNLOCK, "the vault was kept");
      await locked.requestClose();
      await waitFor(() => locked.hasExited(), { message: "the locked program to exit" });
    });
  });

  let secondCreateMessage = null;
  test("two programs on one new store: the second create meets the first's vault", async () => {
    const profile = await freshProfile();
    const first = await launch({ profile, label: "first" });
    const second = await launch({ profile, label: "second" });
    await scenario("two-programs", [first, second], async () => {
      assert.equal((await lockForm(first)).button, CREATE);
      assert.equal((await lockForm(second)).button, CREATE);
      await create(first, PASS, submitInPage);

      await fill(second, OTHER, OTHER);
      await submitInPage(second);
      const s = await waitScreen(second, (x) => x.error !== "", "the refusal of the second create");
      secondCreateMessage = s.error;
      assert.equal(s.button, CREATE, "a failed create stays on the create form");
      assert.equal(s.passphrase, "");

      // Submitting again with the first program's passphrase opens its vault.
      await fill(second, PASS, PASS);
      await submitInPage(second);
      await unlockedScreen(second);
    });
  });

  test("the second create is refused with the conflict message", () => {
    assert.equal(secondCreateMessage, CONFLICT);
  });
});
