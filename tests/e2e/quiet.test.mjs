// Nothing on the error output during normal use: start, create a vault, add an account by
// typing, the scanner on a machine without a camera, an import, the lock and the close. The
// only lines allowed are the two the README explains for a bare X server.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { endDisplay, launch, makeProfile, removeProfile, waitFor } from "./harness.mjs";
import { fill } from "./codes_support.mjs";
import { press, pressText } from "./screens.mjs";

const PASS = "correct horse battery staple";
// No session bus (GTK) and no accessibility bus (WebKit): see the README.
const EXPLAINED = [/Unable to acquire session bus/, /Can't connect to a11y bus/];

const profiles = [];
after(async () => {
  for (const p of profiles) await removeProfile(p);
  await endDisplay();
});

const gone = (app, selector) => waitFor(() => app.execute("return !document.querySelector(arguments[0])", [selector]),
  { timeout: 30000, message: `${selector} gone` });

test("normal use prints nothing on the error output", { timeout: 300000 }, async () => {
  const profile = await makeProfile();
  profiles.push(profile);
  const app = await launch({ profile, args: ["--no-mock-camera"], label: "quiet" });
  try {
    await app.waitFind("form button[type=submit]:not([disabled])", 20000);
    await fill(app, "input[name=passphrase]", PASS);
    await fill(app, "input[name=confirmation]", PASS);
    await app.key("Return");
    await app.waitFind("[aria-label='Lock vault']", 30000);

    await press(app, ".qiro-rail [aria-label='New entry']");
    await fill(app, ".qiro-editor input[placeholder='Service name']", "Quiet");
    await fill(app, ".qiro-editor input[type=password]", "JBSWY3DPEHPK3PXP");
    await pressText(app, "Scan QR with camera");
    await app.waitFind(".qiro-scanner [role=alert]", 30000);
    await app.click(await app.find(".qiro-editor button[type=submit]"));
    await gone(app, ".qiro-editor");

    await press(app, ".qiro-rail-button[aria-label='Settings']");
    await pressText(app, "Import accounts");
    await app.type(await app.waitFind("section[aria-label='Import accounts'] textarea"), "otpauth://totp/Acme:me?secret=MFRGGZDFMZTWQ2LK");
    await waitFor(() => app.execute(`return document.querySelector(".qiro-import-preview strong")?.textContent === "1 accounts ready · 0 duplicates skipped"`),
      { timeout: 30000, message: "the preview" });
    await pressText(app, "Import 1 accounts");
    await gone(app, "section[aria-label='Import accounts']");

    await press(app, "[aria-label='Lock vault']");
    await app.waitFind("input[name=passphrase]", 30000);
    await app.requestClose();
    await waitFor(() => app.hasExited(), { timeout: 30000, message: "the program to end" });
  } catch (error) {
    await app.screenshot("quiet-failed").catch(() => {});
    throw error;
  } finally {
    await app.close();
  }
  const lines = app.stderr().split("\n").filter((line) => line.trim() !== "" && !EXPLAINED.some((e) => e.test(line)));
  assert.deepEqual(lines, []);
});
