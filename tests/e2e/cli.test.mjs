// qiro-auth-cli beside a running window of the real program on one store: what the terminal
// saves is never overwritten by the window, which is told to reload instead.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { after, test } from "node:test";
import { endDisplay, launch, makeProfile, removeProfile, waitFor, waitForState } from "./harness.mjs";

const CLI = process.env.QIRO_CLI_BINARY ?? "";
const PASS = "correct horse battery staple";
const CONFLICT = "Another window changed this vault. Lock and unlock to reload it.";
const LINKS = [
  "otpauth://totp/GitHub:alice?secret=JBSWY3DPEHPK3PXP&issuer=GitHub",
  "otpauth://hotp/Example%20Bank:carol?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&issuer=Example%20Bank",
].join("\n");

// Runs the terminal program on the profile's store; passphrases go through descriptor 3.
function cli(profile, args, passphrases = [PASS]) {
  return new Promise((resolve, reject) => {
    const child = spawn(CLI, [...args, "--passphrase-fd", "3"], {
      env: { PATH: process.env.PATH, ...profile },
      stdio: ["ignore", "pipe", "pipe", "pipe"],
    });
    let out = "";
    let err = "";
    child.stdout.on("data", (d) => { out += d; });
    child.stderr.on("data", (d) => { err += d; });
    child.on("error", reject);
    child.on("close", (status) => resolve({ status, out, err }));
    child.stdio[3].end(passphrases.map((p) => p + "\n").join(""));
  });
}

function screen(app) {
  return app.execute(`
    return {
      form: !!document.querySelector("form input[name=passphrase]"),
      unlocked: !!document.querySelector("[aria-label='Lock vault']") && !document.querySelector(".qiro-lock-cover"),
      cards: [...document.querySelectorAll("[aria-label^='Copy code for']")].map((b) => b.getAttribute("aria-label")),
      bookmarked: [...document.querySelectorAll("[aria-label='Remove bookmark']")].length,
      // The alert line and the notice line, where the list reports a failed save.
      messages: [...document.querySelectorAll(".qiro-line:is([role=alert], [role=status])")].map((el) => (el.querySelector("span") ?? el).textContent),
    };`);
}

async function unlock(app) {
  await waitForState(() => screen(app), (s) => s.form, { timeout: 20000, message: "the unlock form" });
  await app.execute(`
    const el = document.querySelector("input[name=passphrase]");
    el.value = arguments[0];
    el.dispatchEvent(new Event("input", { bubbles: true }));
    document.querySelector("form").requestSubmit();`, [PASS]);
  return waitForState(() => screen(app), (s) => s.unlocked && s.cards.length === 2, { timeout: 30000, message: "the unlocked list" });
}

const profiles = [];
after(async () => {
  for (const p of profiles) await removeProfile(p);
  await endDisplay();
});

test("a window that saves after the terminal did is refused and reloads the terminal's change", async () => {
  const profile = await makeProfile();
  profiles.push(profile);
  const links = `${profile.HOME}/links.txt`;
  await (await import("node:fs/promises")).writeFile(links, LINKS);
  assert.equal((await cli(profile, ["create"], [PASS, PASS])).status, 0);
  const imported = await cli(profile, ["import", links]);
  assert.deepEqual([imported.status, imported.err], [0, "Accounts imported on this device\n"]);

  const app = await launch({ profile, label: "window" });
  try {
    await unlock(app);
    // The window holds the vault; the terminal saves a use of the HOTP code and an advance.
    const code = await cli(profile, ["code", "bank", "--advance"]);
    assert.deepEqual([code.status, code.out, code.err], [0, "287082  Counter 1\n", ""]);

    await app.click(await app.waitFind("[aria-label='Bookmark entry']"));
    const refused = await waitForState(() => screen(app), (s) => s.messages.length > 0, { message: "the window's refusal" });
    assert.deepEqual(refused.messages, [CONFLICT]);
    assert.equal(refused.bookmarked, 0, "the refused bookmark is not shown");

    // The store holds the terminal's save, untouched by the window.
    const listed = JSON.parse((await cli(profile, ["list", "--json"])).out);
    const bank = listed.find((e) => e.issuer === "Example Bank");
    assert.deepEqual([bank.counter, bank.used, listed.some((e) => e.favorite)], [1, 1, false]);

    // Lock and unlock: the window reads the terminal's version and saves again.
    await app.click(await app.waitFind("[aria-label='Lock vault']"));
    await unlock(app);
    assert.match((await screen(app)).cards.join("|"), /Example Bank/);
    await app.click(await app.waitFind("[aria-label='Bookmark entry']"));
    await waitFor(async () => (await screen(app)).bookmarked === 1, { message: "the bookmark after reloading" });
    const after = JSON.parse((await cli(profile, ["list", "--json"])).out);
    assert.equal(after.filter((e) => e.favorite).length, 1);
    assert.equal(after.find((e) => e.issuer === "Example Bank").counter, 1);

    // What the window moves to the Trash leaves the terminal's list, and --all shows it.
    const github = after.find((e) => e.issuer === "GitHub");
    assert.ok((await app.invoke("auth_dispatch", { action: { type: "delete", id: github.id } })).ok);
    assert.equal((await cli(profile, ["list"])).out, "Example Bank carol · HOTP\n");
    assert.equal((await cli(profile, ["list", "--all"])).out, "Example Bank carol · HOTP\nGitHub alice · TOTP · Trash\n");
    const trashed = await cli(profile, ["code", "github"]);
    assert.deepEqual([trashed.status, trashed.err], [1, "No matching accounts.\n"]);
  } finally {
    await app.close();
  }
});
