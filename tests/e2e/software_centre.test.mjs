// What a software centre shows of the program, and vaults of the first builds: a vault in the
// folder of the former application id opens under the current one and that folder is gone;
// the list (light and dark), the editor and an import's preview of a fixed demo vault are the
// pictures of the metadata. QIRO_REFRESH_SCREENSHOTS=1 writes them into data/screenshots/.
import assert from "node:assert/strict";
import { copyFile, readFile, readdir, rename, stat } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, describe, test } from "node:test";
import { APP_ID, FORMER_APP_ID, launch, waitFor } from "./harness.mjs";
import { cards, cleanUp, createVault, freshProfile, importLinks, menuItem, unlockVault } from "./codes_support.mjs";
import { pressText, setTheme, withoutFades } from "./screens.mjs";

const SOURCE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const SCREENSHOTS = path.join(SOURCE, "data", "screenshots");
const LIMIT = { timeout: 300000 };
const DEMO = (await readFile(path.join(SOURCE, "tests", "fixtures", "demo_vault.txt"), "utf8")).trim().split("\n");
const metainfo = await readFile(path.join(SOURCE, "data", "metainfo.xml.in"), "utf8");
const TITLES = DEMO.map((link) => new URL(link).searchParams.get("issuer"));

let app;
after(async () => {
  await app?.close();
  await cleanUp();
});

const exists = (file) => stat(file).then(() => true, () => false);
// A PNG's width and height, from its header chunk.
async function size(file) {
  const png = await readFile(file);
  return [png.readUInt32BE(16), png.readUInt32BE(20)];
}

describe("software centre", { concurrency: false }, () => {
  test("a vault in the former id's folder opens under the current id, and that folder is gone", LIMIT, async () => {
    assert.ok(APP_ID && FORMER_APP_ID && APP_ID !== FORMER_APP_ID, "the build names both ids");
    const profile = await freshProfile();
    app = await launch({ profile });
    await createVault(app);
    await importLinks(app, DEMO);
    await app.close();
    // As the first builds left it.
    for (const root of [profile.XDG_DATA_HOME, profile.XDG_CACHE_HOME]) {
      if (await exists(path.join(root, APP_ID))) await rename(path.join(root, APP_ID), path.join(root, FORMER_APP_ID));
    }
    assert.ok(await exists(path.join(profile.XDG_DATA_HOME, FORMER_APP_ID, "norvo-auth-v1.sqlite3")));

    app = await launch({ profile });
    await unlockVault(app);
    await waitFor(async () => (await cards(app)).length === DEMO.length, { message: "the demo accounts" });
    assert.deepEqual((await cards(app)).map((c) => c.title).sort(), [...TITLES].sort());
    for (const root of [profile.XDG_DATA_HOME, profile.XDG_CACHE_HOME]) {
      assert.equal(await exists(path.join(root, FORMER_APP_ID)), false, `${FORMER_APP_ID} under ${root}`);
    }
    assert.ok(await exists(path.join(profile.XDG_DATA_HOME, APP_ID, "norvo-auth-v1.sqlite3")));
  });

  test("the metadata's pictures: the list in both themes, the editor, an import's preview", LIMIT, async () => {
    assert.ok(app, "the demo vault is open");
    // A pointer resting on a card or a focus ring left by a click would be in the pictures.
    const picture = async (name, { keepFocus = false } = {}) => {
      await app.pointer(0, 0);
      if (!keepFocus) await app.execute("document.activeElement?.blur()");
      const file = await app.screenshot(`software-centre-${name}`);
      const kept = path.join(SCREENSHOTS, `${name}.png`);
      if (process.env.QIRO_REFRESH_SCREENSHOTS === "1") await copyFile(file, kept);
      assert.deepEqual(await size(kept), await size(file), `data/screenshots/${name}.png has the size of a fresh one`);
      const listed = metainfo.match(new RegExp(`width="(\\d+)" height="(\\d+)">[^<]*/${name}\\.png<`));
      assert.ok(listed, `the metadata lists ${name}.png`);
      assert.deepEqual(listed.slice(1).map(Number), await size(file), `the metadata's size of ${name}.png`);
    };
    await setTheme(app, "light");
    await picture("list-light");
    await setTheme(app, "dark");
    await picture("list-dark");
    await setTheme(app, "light");

    await menuItem(app, TITLES[0], "Edit");
    await app.waitFind(".qiro-editor input[type=password]");
    await picture("editor", { keepFocus: true });
    await app.key("Escape");
    await waitFor(async () => !(await app.execute(`return !!document.querySelector(".qiro-editor");`)), { message: "the editor closed" });

    await app.click(await app.waitFind(".qiro-rail-button[aria-label='Settings']"));
    await pressText(app, "Import accounts");
    await app.waitFind("section[aria-label='Import accounts'] textarea");
    await withoutFades(app, async () => {
      await app.execute(`
        const area = document.querySelector("section[aria-label='Import accounts'] textarea");
        area.value = arguments[0];
        area.dispatchEvent(new Event("input", { bubbles: true }));`, [[
        "otpauth://totp/Woodgrove%20Shop:robin%40example.com?secret=MFRGGZDFMZTWQ2LK&issuer=Woodgrove%20Shop",
        "otpauth://totp/Litware%20Notes:robin?secret=GEZDGNBVGY3TQOJQ&issuer=Litware%20Notes",
      ].join("\n")]);
      await app.waitFind("section[aria-label='Import accounts'] .qiro-import-preview li");
    });
    await picture("import-preview");

    const named = (await readdir(SCREENSHOTS)).filter((f) => f.endsWith(".png")).sort();
    assert.deepEqual(named, ["editor.png", "import-preview.png", "list-dark.png", "list-light.png"]);
  });
});
