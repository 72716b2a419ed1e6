// Measures the copies of the passphrase and of a setup secret left in the program's memory
// after a lock (scripts/memory-after-lock.sh runs it as root): a vault created with a typed
// passphrase, an account added through the editor with a typed setup key, the Lock button,
// then every present page of each process's writable memory is read.
//
// The texts reach the program only as X key presses: sent through WebDriver they would sit in
// the automation protocol's messages as well. The page's fields are checked by SHA-256.
//
// With --edit the account is then opened in the editor, whose masked field the core fills with
// its setup key (`auth_entry_secret`), and the editor is closed before the lock. With
// --as-test the program is not scanned before the lock, so the lock follows at once, as in
// e2e_memory_lock.
//
//   QIRO_AUTH_BINARY=build/test/qiro-auth node tests/e2e/memory_after_lock.mjs [--runs N] [--verbose] [--edit] [--as-test]
import { createHash, randomInt } from "node:crypto";
import { readdir, readFile } from "node:fs/promises";
import { setTimeout as sleep } from "node:timers/promises";
import { pathToFileURL } from "node:url";
import { endDisplay, launch, removeProfile, waitFor } from "./harness.mjs";
import { menuItem } from "./codes_support.mjs";
import { countHits, scanProcess } from "./memory_scan.mjs";

// Run as a script (not imported by a test): its options.
const script = process.argv[1] !== undefined && import.meta.url === pathToFileURL(process.argv[1]).href;
const option = (name) => script && process.argv.includes(name);
const number = (name, fallback) => (script ? Number(process.argv[process.argv.indexOf(name) + 1] || fallback) || fallback : fallback);
const runs = number("--runs", 1);
const verbose = option("--verbose");
// Keeps the locked program running this many seconds after the scan, for a debugger.
const hold = number("--hold", 0);

const randomText = (alphabet, length) => Array.from({ length }, () => alphabet[randomInt(alphabet.length)]).join("");
const sha256 = (text) => createHash("sha256").update(text, "utf8").digest("hex");

/**
 * Types text into the field with real keys and waits until the page holds exactly it. On a
 * loaded machine an X key press is now and then lost; the field is then emptied and typed
 * again (each attempt may leave copies of its own, which the figures then include).
 */
async function typeInto(app, selector, text) {
  for (let attempt = 1; ; attempt++) {
    await app.click(await app.waitFind(selector));
    await app.key("ctrl+a", "BackSpace");
    await app.xdotool("type", "--delay", "8", "--", text);
    try {
      // A busy web process may still be receiving keys after xdotool has returned.
      return await waitFor(() => holds(app, selector, text), { timeout: 10000, message: `${selector} to hold the typed text` });
    } catch (error) {
      if (attempt === 3) throw error;
      console.log(`  ${selector}: typed again`);
    }
  }
}

/** Whether the field holds `text`, compared by SHA-256 so the text never crosses WebDriver. */
const holds = (app, selector, text) => app.executeAsync(`
  const done = arguments[arguments.length - 1];
  const value = document.querySelector(arguments[0])?.value ?? "";
  crypto.subtle.digest("SHA-256", new TextEncoder().encode(value))
    .then((d) => done([...new Uint8Array(d)].map((b) => b.toString(16).padStart(2, "0")).join("") === arguments[1]));`,
[selector, sha256(text)]);

/** The program's helper processes (web, network) by name. */
async function children(pid) {
  const found = {};
  for (const entry of await readdir("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = await readFile(`/proc/${entry}/stat`, "utf8").catch(() => "");
    const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    if (ppid !== pid) continue;
    const name = (await readFile(`/proc/${entry}/comm`, "utf8").catch(() => "")).trim();
    // comm is cut at 15 characters: "WebKitWebProces", "WebKitNetworkPr".
    if (/^WebKit(Web|Network)/.test(name)) found[name.startsWith("WebKitWeb") ? "web process" : "network process"] = Number(entry);
  }
  return found;
}

async function report(label, pid, texts, quiet = false) {
  const hits = await scanProcess(pid, texts);
  const c = countHits(texts, hits);
  if (!quiet) console.log(`${label.padEnd(26)} passphrase ${c["passphrase utf8"]} / ${c["passphrase utf16"]}   secret ${c["secret utf8"]} / ${c["secret utf16"]}`);
  if (verbose) {
    for (const hit of hits) {
      console.log(`  ${hit.name} ${hit.encoding} 0x${hit.address.toString(16)} ${hit.mapping} ${hit.range}  ${hit.context}`);
      console.log(`    before: ${hit.before}`);
    }
  }
  return c;
}

/**
 * One whole run; the counts of the program process after the lock. `edit`: the account is
 * opened in the editor before the lock.
 */
export async function measure({ edit = option("--edit"), quiet = false, unlockedScan = !option("--as-test") } = {}) {
  const texts = {
    passphrase: randomText("abcdefghijklmnopqrstuvwxyz", 28),
    secret: randomText("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567", 32),
  };
  const app = await launch({ label: "memory" });
  try {
    await waitFor(() => app.execute(`return !!document.querySelector("input[name=confirmation]");`), { timeout: 20000, message: "the create form" });
    await typeInto(app, "input[name=passphrase]", texts.passphrase);
    await typeInto(app, "input[name=confirmation]", texts.passphrase);
    await app.key("Return");
    await app.waitFind("[aria-label='Lock vault']", 30000);

    await app.click(await app.find(".qiro-rail [aria-label='New entry']"));
    await typeInto(app, ".qiro-editor input[placeholder='Service name']", "Memory");
    await typeInto(app, ".qiro-editor input[type=password]", texts.secret);
    await app.click(await app.find(".qiro-editor button[type=submit]"));
    await waitFor(() => app.execute(`return !document.querySelector(".qiro-editor");`), { timeout: 20000, message: "the editor to close" });

    if (edit) {
      await app.waitFind(`[aria-label="Actions for Memory"]`, 20000);
      await menuItem(app, "Memory", "Edit");
      await waitFor(() => holds(app, ".qiro-editor input[type=password]", texts.secret), { timeout: 20000, message: "the stored key in the editor" });
      await app.key("Escape");
      await waitFor(() => app.execute(`return !document.querySelector(".qiro-editor");`), { timeout: 20000, message: "the editor to close" });
    }

    const pid = await app.pid();
    if (!quiet && unlockedScan) await report("program, unlocked", pid, texts);
    await app.click(await app.find("[aria-label='Lock vault']"));
    await app.waitFind("input[name=passphrase]", 30000);
    await sleep(2000);
    const result = await report("program, after lock", pid, texts, quiet);
    if (!quiet) {
      for (const [name, helper] of Object.entries(await children(pid))) await report(`${name}, after lock`, helper, texts);
    }
    if (hold) {
      console.log(`holding program ${pid} for ${hold} s`);
      await sleep(hold * 1000);
    }
    return result;
  } finally {
    await app.close();
    await removeProfile(app.profile);
  }
}

if (script) {
  try {
    for (let i = 1; i <= runs; i++) {
      console.log(`run ${i}`);
      await measure();
    }
  } finally {
    await endDisplay();
  }
}
