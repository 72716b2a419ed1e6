// The mouse wheel over the list, the settings and the editor's sidebar, checked in the X
// screen's pixels: a view whose scroll bar moves while its content stays put passes every
// DOM check. Run drawn without the compositor and with it, whatever this machine's GL.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { launch, waitFor } from "./harness.mjs";
import { base32, cleanUp, createVault, freshProfile, importLinks, link } from "./codes_support.mjs";
import { press, resize } from "./screens.mjs";
import { rowsDiffer, savePng, screenRegion } from "./screen_pixels.mjs";

after(cleanUp);

const ACCOUNTS = Array.from({ length: 40 }, (_, i) => {
  const secret = Buffer.alloc(10);
  secret.writeUInt32BE(0x5a5a0000 + i, 6);
  // A day's period: the codes stay put however long a loaded machine takes between pictures.
  return link({ issuer: `Service ${String(i).padStart(2, "0")}`, account: `user${i}@example.com`, secret: base32(secret), period: 86400 });
});
// Countdowns tick while the pictures are taken: a share of pixels this small may differ.
const TICKS = 0.03;

// Where a scrolling view's content shows on screen (its scroll bar, and a sticky `foot`,
// left out), how far it is scrolled, and where `landmark` (an element in it) shows.
async function viewOf(app, selector, { foot, landmark } = {}) {
  const [box, g] = await Promise.all([
    app.execute(`
      const [el, foot, mark] = [document.querySelector(arguments[0]), arguments[1] && document.querySelector(arguments[1]), arguments[2] && document.querySelector(arguments[2])];
      const r = el.getBoundingClientRect();
      const height = foot ? foot.getBoundingClientRect().top - r.top : el.clientHeight;
      const m = mark?.getBoundingClientRect();
      return { left: r.left, top: r.top, width: el.clientWidth, height, scrollTop: el.scrollTop, overflow: el.scrollHeight - el.clientHeight,
        mark: m ? { left: m.left, top: m.top, width: m.width, height: m.height } : null };`, [selector, foot ?? null, landmark ?? null]),
    app.geometry(),
  ]);
  const onScreen = (b) => b && { x: g.x + b.left, y: g.y + b.top, width: b.width, height: b.height };
  return { ...box, region: onScreen(box), landmark: onScreen(box.mark) };
}

// Whether a region shows anything but one colour (text, an outline).
function drawn({ rgb }) {
  let other = 0;
  for (let i = 0; i < rgb.length; i += 3) if (Math.abs(rgb[i] - rgb[0]) + Math.abs(rgb[i + 1] - rgb[1]) + Math.abs(rgb[i + 2] - rgb[2]) > 60) other++;
  return other > rgb.length / 3 / 50;
}

// The view's picture once the screen shows it: its landmark drawn, the pixels still over
// three looks in a row.
async function settledPicture(view, name) {
  let last = null;
  let still = 0;
  return waitFor(async () => {
    const now = await screenRegion(view.region);
    still = last && rowsDiffer(now, last, 0) < TICKS / 3 ? still + 1 : 0;
    last = now;
    return still >= 2 && drawn(await screenRegion(view.landmark)) ? now : null;
  }, { interval: 300, timeout: 60000, message: `${name}: the view on screen` });
}

// The view's scroll position once it has stopped moving (wheel scrolls may be animated).
async function restingScroll(app, selector, moved) {
  let last = null;
  return waitFor(async () => {
    const { scrollTop } = await viewOf(app, selector);
    const still = last === scrollTop && moved(scrollTop);
    last = scrollTop;
    return still ? { scrollTop } : null;
  }, { interval: 200, timeout: 15000, message: `${selector} to stop scrolling` });
}

// Wheel notches over the view; its pixels must show the content moved by what it scrolled,
// then back where it was.
async function wheelRepaints(app, selector, name, parts) {
  const view = await viewOf(app, selector, parts);
  assert.ok(view.overflow > 120, `${name}: ${view.overflow} px to scroll`);
  assert.equal(view.scrollTop, 0, name);
  assert.ok(view.landmark, `${name}: ${parts.landmark}`);
  // The pointer rests over the view before the first picture: it shows in every one alike.
  await app.activate();
  await app.pointer(view.left + view.width / 2, view.top + view.height / 2);
  const before = await settledPicture(view, name);
  await savePng(before, `${name}-before`);
  await app.xdotool("click", "--repeat", "3", "--delay", "60", "5");
  let { scrollTop: shift } = await restingScroll(app, selector, (top) => top > 0);
  let seen = {};
  try {
    await waitFor(async () => {
      // A starved machine can pause a smooth scroll past two looks: the offset is read again
      // beside each picture.
      ({ scrollTop: shift } = await viewOf(app, selector));
      const now = await screenRegion(view.region);
      seen = { moved: rowsDiffer(now, before, shift), still: rowsDiffer(now, before, 0), picture: now };
      // The content moved up by `shift`, and the picture changed where it did not move.
      return seen.moved < TICKS && seen.still > 2 * seen.moved;
    }, { interval: 100, timeout: 10000, message: "the scrolled pixels" });
  } catch (error) {
    if (seen.picture) await savePng(seen.picture, `${name}-after-failed`);
    throw new Error(`${name}: scrolled ${shift} px, but ${(100 * seen.moved).toFixed(1)} % of the pixels differ from the content moved up, ${(100 * seen.still).toFixed(1)} % from it unmoved`, { cause: error });
  }
  assert.ok(shift < view.height / 2, `${name}: scrolled ${shift} of ${view.height} px`);
  await savePng(seen.picture, `${name}-after`);
  await app.xdotool("click", "--repeat", "3", "--delay", "60", "4");
  await restingScroll(app, selector, (top) => top === 0);
  await waitFor(async () => rowsDiffer(await screenRegion(view.region), before, 0) < TICKS,
    { interval: 100, timeout: 10000, message: `${name}: the pixels back at the top` });
}

for (const drawing of ["plain", "composited"]) {
  test(`drawn ${drawing}: the wheel scrolls the list, the settings and the editor's sidebar on screen`, async () => {
    process.env.QIRO_TEST_DRAWING = drawing;
    const app = await launch({ profile: await freshProfile() });
    try {
      await createVault(app);
      await importLinks(app, ACCOUNTS);
      await app.waitFind(".qiro-card", 30000);
      await wheelRepaints(app, ".qiro-canvas", `wheel-${drawing}-list`, { landmark: ".qiro-card-title" });

      await press(app, ".qiro-rail-button[aria-label='Settings']");
      await app.waitFind(".qiro-settings");
      await wheelRepaints(app, ".qiro-canvas", `wheel-${drawing}-settings`, { landmark: ".qiro-settings-section h2" });

      // Short enough for the new entry's form to run past the sidebar's foot.
      await resize(app, 1100, 560);
      await press(app, ".qiro-rail-button[aria-label='New entry']");
      await app.waitFind(".qiro-sidebar input");
      await wheelRepaints(app, ".qiro-sidebar", `wheel-${drawing}-editor`, { foot: ".qiro-editor-actions", landmark: ".qiro-sidebar h2" });
    } finally {
      delete process.env.QIRO_TEST_DRAWING;
      await app.close();
    }
  });
}
