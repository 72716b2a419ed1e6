// The camera scanner in the real program. The camera is WebKit's mock capture device (the
// test build turns it on under WebDriver), reached through the page's real getUserMedia and
// WebKit's permission path. The mock device draws its own test picture and cannot show a QR
// code, so where a code must be read the test wraps getUserMedia: the mock camera's stream is
// drawn into a canvas with the fixture's code over it, and the canvas's captureStream is what
// the scanner gets; stopping that track stops the camera's as well.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, test } from "node:test";
import { waitFor, waitForState } from "./harness.mjs";
import { auditBothThemes, closeAll, openVault, press, pressText, setTheme, step } from "./screens.mjs";
import { WEBCAM_FRAME } from "./webcam_frame.mjs";

const QR = fileURLToPath(new URL("../fixtures/qr", import.meta.url));
const NO_CAMERA = "No camera was found. Connect a camera or enter the setup key manually.";

// What a user sees of the scanner, and every camera track the page has been given.
function scanner(app) {
  return app.execute(`
    const root = document.querySelector("section[aria-label='Scan QR code']");
    const video = root?.querySelector("video[aria-label='QR camera preview']");
    const tracks = (window.__qiroTracks ?? []).map((t) => t.readyState);
    return root ? {
      open: true,
      opening: !!root.querySelector(".qiro-scanner-opening"),
      guide: !!root.querySelector(".qiro-scanner-guide"),
      viewShown: !root.querySelector(".qiro-scanner-view").hidden,
      playing: !!video && !video.paused && video.srcObject !== null,
      alert: root.querySelector("[role=alert]")?.textContent ?? "",
      tracks,
    } : { open: false, tracks };`);
}
const waitScanner = (app, check, message) => waitForState(() => scanner(app), check, { message, timeout: 30000 });

// Opens the scanner with a real click on its button. A click that lands while a loaded page
// is still laying the panel out can miss; the button is a toggle, so it is pressed again only
// when the scanner has not opened, and the test says so.
async function openScanner(app, label) {
  await pressText(app, label);
  try {
    await waitScanner(app, (s) => s.open, "the scanner");
  } catch {
    console.log(`# "${label}" did not open the scanner on the first click; clicking again`);
    await pressText(app, label);
  }
}

// Keeps every track getUserMedia hands out; with `code`, the stream shows that QR image.
async function watchCamera(app, code) {
  const image = code ? `data:image/png;base64,${(await readFile(path.join(QR, code))).toString("base64")}` : null;
  await app.execute(`
    const image = arguments[0];
    window.__qiroTracks = [];
    window.__qiroCameraErrors = [];
    const media = navigator.mediaDevices;
    const real = window.__qiroRealCamera ??= media.getUserMedia.bind(media);
    media.getUserMedia = async (constraints) => {
      let camera;
      try {
        camera = await real(constraints);
      } catch (error) {
        window.__qiroCameraErrors.push(error.name);
        throw error;
      }
      window.__qiroTracks.push(...camera.getTracks());
      if (!image) return camera;
      const video = document.createElement("video");
      video.muted = true;
      video.srcObject = camera;
      await video.play();
      const picture = new Image();
      picture.src = image;
      await picture.decode();
      const canvas = document.createElement("canvas");
      canvas.width = 960;
      canvas.height = 720;
      const g = canvas.getContext("2d");
      const draw = () => {
        g.drawImage(video, 0, 0, canvas.width, canvas.height);
        g.drawImage(picture, 300, 180, picture.width * 1.2, picture.height * 1.2);
      };
      draw();
      const timer = setInterval(draw, 50);
      const stream = canvas.captureStream(20);
      const [track] = stream.getVideoTracks();
      const stop = track.stop.bind(track);
      track.stop = () => {
        clearInterval(timer);
        stop();
        for (const t of camera.getTracks()) t.stop();
      };
      window.__qiroTracks.push(track);
      return stream;
    };`, [image]);
}

const field = (app, placeholder) => app.execute(`return document.querySelector("input[placeholder='${placeholder}']")?.value ?? null`);
const allEnded = (s) => s.tracks.length > 0 && s.tracks.every((t) => t === "ended");

const profiles = [];
let app;

before(async () => {
  app = await openVault(profiles);
});

after(() => closeAll(app, profiles));


describe("camera scanner", { concurrency: false }, () => {
  test("the mock camera plays behind the guide; closing releases it", () => step(app, "scanner-mock", async () => {
    await watchCamera(app, null);
    await press(app, ".qiro-rail-button[aria-label='New entry']");
    await openScanner(app, "Scan QR with camera");
    let s = await waitScanner(app, (x) => x.guide, "scanning");
    assert.deepEqual([s.opening, s.viewShown, s.playing, s.alert, s.tracks], [false, true, true, "", ["live"]]);
    await auditBothThemes(app, "scanner-scanning", () => app.execute(`document.querySelector("section[aria-label='Scan QR code']").scrollIntoView()`));
    await press(app, "button[aria-label='Close camera']");
    s = await waitScanner(app, (x) => !x.open, "the scanner to close");
    assert.deepEqual(s.tracks, ["ended"]);
  }));

  test("a setup QR in the camera's picture fills the editor", () => step(app, "scanner-editor", async () => {
    await watchCamera(app, "totp_transfer.png");
    await openScanner(app, "Scan QR with camera");
    await waitFor(async () => (await field(app, "Service name")) === "ACME Co", { timeout: 30000, message: "the scanned service" });
    assert.equal(await field(app, "Email or username"), "john.doe@example.com");
    const s = await scanner(app);
    assert.equal(s.open, false);
    assert.ok(allEnded(s), JSON.stringify(s.tracks));
    assert.equal(await app.execute(`return document.querySelector(".qiro-scanned")?.textContent.trim()`), "QR scanned. Review the details and save your entry.");
    await app.screenshot("scanner-editor-filled");
    await press(app, "button[aria-label='Close account editor']");
  }));

  // Real webcams hand out YUV frames; the mock camera and a canvas's stream give BGRA. So the
  // frames here are made from the fixture's picture as a webcam would and taken by the
  // scanner's own reader.
  test("a webcam's YUV frame is read through its Y plane, and decodes as its RGB picture does", () => step(app, "scanner-yuv", async () => {
    const png = `data:image/png;base64,${(await readFile(path.join(QR, "totp_transfer.png"))).toString("base64")}`;
    const expected = (await readFile(path.join(QR, "totp_transfer.txt"), "utf8")).trim();
    const results = await app.executeAsync(`${WEBCAM_FRAME}
      const [png, done] = [arguments[0], arguments[arguments.length - 1]];
      const picture = new Image();
      picture.src = png;
      function make(format, width, height) {
        const canvas = document.createElement("canvas");
        canvas.width = width;
        canvas.height = height;
        const g = canvas.getContext("2d");
        const fill = g.createLinearGradient(0, 0, width, height);
        fill.addColorStop(0, "#6a6a6a"); fill.addColorStop(1, "#d8d8d8");
        g.fillStyle = fill;
        g.fillRect(0, 0, width, height);
        g.drawImage(picture, width / 3, height / 4, picture.width * 1.2, picture.height * 1.2);
        if (format === "RGB") return { frame: new VideoFrame(canvas, { timestamp: 0 }), y: null };
        return webcamFrame(g.getImageData(0, 0, width, height).data, width, height, format);
      }
      (async () => {
        await picture.decode();
        const reader = new window.__qiroE2E.scanner.FrameReader();
        const results = [];
        // [format, frame width, height, decoded width, height]
        for (const [format, width, height, dw, dh] of [["I420", 960, 720, 960, 720], ["NV12", 960, 720, 960, 720], ["I420", 961, 721, 961, 721], ["RGB", 960, 720, 960, 720], ["I420", 1920, 1080, 1280, 720]]) {
          const { frame, y } = make(format, width, height);
          const shot = reader.capture(frame, dw, dh);
          frame.close();
          const grey = await reader.grey(shot);
          const yPlane = y !== null && grey.luma.length === y.length && grey.luma.every((v, i) => v === y[i]);
          const text = await window.__qiroE2E.bridge.invoke("auth_camera_frame", grey);
          results.push([format + " " + width + " × " + height, shot.kind, yPlane, text]);
        }
        reader.release();
        return results;
      })().then(done, (e) => done(String(e)));`, [png]);
    assert.deepEqual(results, [
      ["I420 960 × 720", "yuv", true, expected],
      ["NV12 960 × 720", "yuv", true, expected],
      ["I420 961 × 721", "yuv", true, expected],
      ["RGB 960 × 720", "video", false, expected],
      // Too wide to decode as it is: drawn scaled into the canvas.
      ["I420 1920 × 1080", "pixels", false, expected],
    ]);
  }));

  test("the command address answers a camera frame only of the size its query names", () => step(app, "scanner-frame-command", async () => {
    const answers = await app.executeAsync(`
      const done = arguments[arguments.length - 1];
      const at = (query, init) => fetch("norvo://localhost/invoke" + query, init)
        .then(async (r) => r.status + " " + await r.text(), (e) => e.name);
      const frame = (size, init) => at("?cmd=auth_camera_frame" + size, init);
      const post = (body) => ({ method: "POST", body });
      const violations = new Set();
      const seen = (e) => violations.add(e.effectiveDirective);
      document.addEventListener("securitypolicyviolation", seen);
      (async () => done({
        blank: await frame("&width=64&height=48", post(new Uint8Array(64 * 48).fill(128))),
        get: await frame("&width=64&height=48"),
        noSize: await frame("", post(new Uint8Array(1))),
        noHeight: await frame("&width=64", post(new Uint8Array(64))),
        wide: await frame("&width=1281&height=1", post(new Uint8Array(1281))),
        tall: await frame("&width=1&height=8193", post(new Uint8Array(8193))),
        short: await frame("&width=64&height=48", post(new Uint8Array(64 * 48 - 1))),
        long: await frame("&width=64&height=48", post(new Uint8Array(64 * 48 + 1))),
        rgba: await frame("&width=64&height=48", post(new Uint8Array(64 * 48 * 4))),
        empty: await frame("&width=64&height=48", { method: "POST" }),
        // Not the frame command's query, its name in a JSON body, the old frame address.
        otherQuery: await at("?cmd=auth_qr_image&width=64&height=48", post(new Uint8Array(64 * 48))),
        asJson: await at("", post(JSON.stringify({ cmd: "auth_camera_frame", args: { width: 1, height: 1 } }))),
        oldAddress: await fetch("norvo://localhost/qr-frame?width=1&height=1", post(new Uint8Array(1))).then(() => "fetched", (e) => e.name),
        // No other address of the origin may be fetched.
        page: await fetch("/index.html").then(() => "fetched", (e) => e.name),
        violations: [...violations],
      }))().finally(() => document.removeEventListener("securitypolicyviolation", seen));`);
    assert.deepEqual(answers, {
      blank: "200 null",
      get: "405 Method Not Allowed",
      noSize: "400 Frame size missing or out of range",
      noHeight: "400 Frame size missing or out of range",
      wide: "400 Frame size missing or out of range",
      tall: "400 Frame size missing or out of range",
      short: "400 Frame smaller than its size",
      long: "413 Frame larger than its size",
      rgba: "413 Frame larger than its size",
      empty: "400 Frame smaller than its size",
      otherQuery: "404 Not Found",
      asJson: "422 ",
      oldAddress: "TypeError",
      page: "TypeError",
      violations: ["connect-src"],
    });
  }));

  test("the import panel adds a scanned code once, however often it is scanned", () => step(app, "scanner-import", async () => {
    await press(app, ".qiro-rail-button[aria-label='Settings']");
    await pressText(app, "Import accounts");
    const text = () => app.execute(`return document.querySelector("section[aria-label='Import accounts'] textarea").value`);
    const expected = (await readFile(path.join(QR, "totp_transfer.txt"), "utf8")).trim();
    for (let round = 0; round < 2; round++) {
      await watchCamera(app, "totp_transfer.png");
      await pressText(app, "Scan QR");
      await waitScanner(app, (x) => x.open, "the scanner");
      const s = await waitScanner(app, (x) => !x.open && allEnded(x), "the read code");
      assert.equal(s.tracks.length, 2);
      assert.equal(await text(), expected);
    }
    await waitFor(() => app.execute(`return document.querySelector(".qiro-import-preview strong")?.textContent === "1 accounts ready · 0 duplicates skipped"`),
      { timeout: 30000, message: "the preview of the scanned code" });
  }));

  test("minimising while scanning closes the scanner and ends its tracks before the lock", () => step(app, "scanner-minimise", async () => {
    await watchCamera(app, null);
    await openScanner(app, "Scan QR");
    await waitScanner(app, (x) => x.guide, "scanning");
    await recordCameraOn(app, "visibilitychange");
    // Nothing is asked of the page while the window is minimised (a hidden page paints
    // nothing): the page's lock reaching the core says that it has heard of the hidden window.
    const lock = await app.hold("auth_lock");
    await app.minimize();
    await lock.reached;
    await app.activate();
    await lock.release();
    // The scanner's own listener ran first: by the time the page heard of the hidden window,
    // the scanner was gone and its camera released.
    assert.deepEqual(await cameraAtLock(app), { open: false, tracks: ["ended"] });
    await unlock(app);
  }));

  test("Ctrl+Shift+L while scanning: the scanner closes and its camera is released before the lock", () => step(app, "scanner-lock", async () => {
    await watchCamera(app, null);
    await press(app, ".qiro-rail-button[aria-label='New entry']");
    await openScanner(app, "Scan QR with camera");
    await waitScanner(app, (x) => x.guide, "scanning");
    await recordCameraOn(app, "pagehide");
    await app.key("ctrl+shift+l");
    assert.deepEqual(await cameraAtLock(app), { open: false, tracks: ["ended"] });
    await unlock(app);
  }));
});

// The page starts afresh when the vault locks: whether the scanner was open, and its tracks'
// states, when `event` told the page it was going (hidden, or unloaded) are kept in the
// tab's session storage.
function recordCameraOn(app, event) {
  return app.execute(`
    sessionStorage.removeItem("qiro-e2e-camera");
    const record = () => {
      const open = !!document.querySelector("section[aria-label='Scan QR code']");
      sessionStorage.setItem("qiro-e2e-camera", JSON.stringify({ open, tracks: window.__qiroTracks.map((t) => t.readyState) }));
    };
    if (arguments[0] === "visibilitychange") document.addEventListener("visibilitychange", () => document.hidden && record());
    else addEventListener(arguments[0], record);`, [event]);
}

// Waits for the lock screen (without a scanner) and returns what was recorded on the way.
async function cameraAtLock(app) {
  await waitFor(() => app.execute(`return !!document.querySelector("input[name=passphrase]") && !document.querySelector("section[aria-label='Scan QR code']")`),
    { timeout: 30000, message: "the lock screen without a scanner" });
  return JSON.parse(await app.execute(`return sessionStorage.getItem("qiro-e2e-camera")`));
}

// The vault is still there after the lock: unlock it.
async function unlock(app) {
  await app.execute(`
    const el = document.querySelector("input[name=passphrase]");
    el.value = "correct horse battery staple";
    el.dispatchEvent(new Event("input", { bubbles: true }));
    document.querySelector("form").requestSubmit();`);
  await waitFor(() => app.execute(`return !!document.querySelector(".qiro-shell") && !document.querySelector(".qiro-lock-cover")`),
    { timeout: 30000, message: "the main screen" });
}

describe("without any camera", { concurrency: false }, () => {
  test("the request fails at once with the no-camera message and nothing runs", async () => {
    // One window on the display: real clicks cannot land on the other program.
    await app?.close();
    app = null;
    const bare = await openVault(profiles, { args: ["--no-mock-camera"], label: "bare" });
    try {
      await step(bare, "scanner-no-camera", async () => {
        await watchCamera(bare, null);
        await press(bare, ".qiro-rail-button[aria-label='New entry']");
        await openScanner(bare, "Scan QR with camera");
        const s = await waitScanner(bare, (x) => x.open && x.alert !== "", "the failure");
        // No capture device listed: the camera is not even asked for.
        const errors = await bare.execute("return window.__qiroCameraErrors ?? null");
        assert.deepEqual([s.alert, s.viewShown, s.playing, s.tracks, errors], [NO_CAMERA, false, false, [], []]);
        await auditBothThemes(bare, "scanner-no-camera");
        await setTheme(bare, "light");
      });
    } finally {
      await bare.close();
    }
  });
});
