// The point of the host's lanes, in the real window: reads of the vault answer while a slow
// change runs, changes are applied in the order they were sent, and a copied code reaches the
// X clipboard marked as a secret.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { after, describe, test } from "node:test";
import { promisify } from "node:util";
import { endDisplay, launch, makeProfile, removeProfile, waitFor, HOST_CALL } from "./harness.mjs";

const run = promisify(execFile);
const PASS = "correct horse battery staple";

const profiles = [];
after(async () => {
  for (const p of profiles) await removeProfile(p);
  await endDisplay();
});

async function unlockedApp() {
  const profile = await makeProfile();
  profiles.push(profile);
  const app = await launch({ profile });
  const start = await app.invoke("auth_start");
  assert.equal(start.ok, true);
  const created = await app.invoke("auth_submit", { passphrase: PASS, confirmation: PASS });
  assert.equal(created.ok, true, created.error);
  const saved = await app.invoke("auth_save_entry", {
    mode: "add",
    draft: { issuer: "Example", account: "ada@example.com", type: "totp", algorithm: "SHA1", digits: 6,
             period: 30, counter: 0, note: "", favorite: false },
    secretText: "JBSWY3DPEHPK3PXP",
    tagsText: "",
    touched: { counter: false, favorite: false },
  });
  assert.equal(saved.ok, true, saved.error);
  return { app, id: saved.value.entries[0].id };
}

async function clipboard(app, target) {
  const args = ["-o", "-selection", "clipboard"];
  if (target) args.push("-t", target);
  const { stdout } = await run("xclip", args, { env: { ...process.env, DISPLAY: app.display }, timeout: 5000 });
  return stdout;
}

describe("lanes", () => {
  test("a code refresh answers while a backup runs", async () => {
    const { app, id } = await unlockedApp();
    try {
      // The backup stays on the vault lane until the codes have answered, on any machine.
      const backup = await app.hold("auth_backup");
      await app.execute(`
        const id = arguments[0];
        ${HOST_CALL}
        const call = hostCall;
        window.__order = [];
        call("auth_backup", { passphrase: "a separate backup passphrase" })
          .then(() => __order.push("backup"), (e) => __order.push("backup failed: " + e.message));
        for (let i = 0; i < 3; i++) {
          call("auth_codes", { ids: [id], at: Date.now(), next: true })
            .then((r) => __order.push(/^[0-9]{6},$/.test(r.codes) ? "codes" : "bad codes"));
        }`, [id]);
      await backup.reached;
      const order = () => app.execute("return window.__order");
      await waitFor(async () => (await order()).length === 3, { message: "the codes' answers" });
      assert.deepEqual(await order(), ["codes", "codes", "codes"]);
      await backup.release();
      await waitFor(async () => (await order()).length === 4, { timeout: 30000, message: "the backup's answer" });
      assert.deepEqual(await order(), ["codes", "codes", "codes", "backup"]);
    } finally {
      await app.close();
    }
  });

  test("the page's changes, sent as requests all at once, are applied in the order it sent them", async () => {
    const { app } = await unlockedApp();
    try {
      const orders = await app.executeAsync(`
        const done = arguments[arguments.length - 1];
        // As the page sends its commands: requests to the host's command address.
        const invoke = (cmd, args) => fetch("norvo://localhost/invoke", { method: "POST", body: JSON.stringify({ cmd, args }) })
          .then((r) => r.json());
        (async () => {
          const orders = [];
          for (let round = 0; round < 5; round++) {
            const views = await Promise.all(Array.from({ length: 40 }, (_, i) =>
              invoke("auth_dispatch", { action: { type: "prefs", prefs: { autoLock: 100 + i } } })));
            orders.push(views.map((v) => v.prefs.autoLock - 100));
          }
          done(orders);
        })();`);
      const sent = Array.from({ length: 40 }, (_, i) => i);
      for (const order of orders) assert.deepEqual(order, sent);
    } finally {
      await app.close();
    }
  });

  test("copy puts the real code on the X clipboard with the secret hint", async () => {
    const { app, id } = await unlockedApp();
    try {
      const copied = await app.invoke("auth_copy", { id, next: false });
      assert.equal(copied.ok, true, copied.error);
      assert.equal(copied.value, null);
      const text = await clipboard(app);
      const codes = await app.invoke("auth_codes", { ids: [id], at: Date.now(), next: false });
      // The step may have turned between the copy and the check.
      const earlier = await app.invoke("auth_codes", { ids: [id], at: Date.now() - 30000, next: false });
      assert.match(text, /^[0-9]{6}$/);
      // A test's own call gets the reply as it crosses: each list packed in one text.
      assert.ok([codes.value.codes, earlier.value.codes].includes(`${text},`), `${text} is not the code`);
      const targets = (await clipboard(app, "TARGETS")).split("\n");
      assert.ok(targets.includes("x-kde-passwordManagerHint"), targets.join(","));

      const gone = await app.invoke("auth_copy", { id: "00000000-0000-4000-8000-000000000000", next: false });
      assert.deepEqual(gone, { ok: false, error: "Account no longer exists" });
    } finally {
      await app.close();
    }
  });
});
