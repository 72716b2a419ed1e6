// The bridge's round trips in the real web view against the core's own time for the same
// work, call by call: the program (test build) writes the core's time of each timed command
// to a file (`--core-times=`), and the page times the whole call around it.
//   goal auth_codes: `auth_codes` (with next codes) for 10000 accounts;
//   goal copy_use:   a copy of one code among 10000 accounts (`auth_copy`, then `use` stored
//                    and its change sent back) against the core's storing of the use alone;
//   goal camera_frame_empty, camera_frame_code: one 1280 × 720 camera frame as the scanner
//                    takes it: the current frame of a playing video, taken by the scanner's
//                    own reader (the video frame copied, or drawn into its canvas and read
//                    back), greyed, sent to the host's frame address and decoded on the QR
//                    lane; without a code and with one, against zxing-wasm decoding the same
//                    frames in a bare page of the same web view (bench/paint/zxing_page.mjs),
//                    bounds 1.0 and 1.5. The core's decode alone, and the same picture as an
//                    I420 frame (what webcams give; the mock camera and a canvas's stream give
//                    BGRA), are printed beside.
//
//   QIRO_AUTH_BINARY=build/test/src/qiro-auth node bench/bridge.mjs   (a test build)
import { randomBytes } from "node:crypto";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { createVault, launch, makeProfile, removeProfile, waitFor, x11 } from "../tests/e2e/harness.mjs";
import { WEBCAM_FRAME } from "../tests/e2e/webcam_frame.mjs";
import { pageHooks, runBench } from "./page_bench.mjs";
import { bareWindow } from "./paint/sides.mjs";
import { writeZxingPage } from "./paint/zxing_page.mjs";

const ACCOUNTS = 10000;
const TURNS = Number(process.env.QIRO_BENCH_TURNS ?? 21);
const CALLS = 10;
const BASE32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};

function links() {
  const lines = [];
  for (let i = 0; i < ACCOUNTS; i++) {
    const secret = [...randomBytes(20)].map((b) => BASE32[b & 31]).join("");
    lines.push(`otpauth://totp/Service%20${i}:user${i}%40example.com?secret=${secret}&issuer=Service%20${i}`);
  }
  return lines.join("\n");
}

// The core's times written since `seen` lines, for `command`.
async function coreTimes(file, command, seen) {
  const lines = (await readFile(file, "utf8").catch(() => "")).split("\n").filter(Boolean);
  return { seen: lines.length, times: lines.slice(seen).filter((l) => l.startsWith(command + " ")).map((l) => Number(l.split(" ")[1]) * 1000) };
}

// Runs `call` TURNS times after a few for warming up; each call times CALLS round trips in
// the page (its clock has 1 ms steps) and gives the mean, paired with the mean of the core's
// times of the same calls.
async function sideBySide(file, command, call, calls = CALLS) {
  for (let i = 0; i < 3; i++) await call();
  let { seen } = await coreTimes(file, command, 0);
  const page = [], core = [];
  for (let i = 0; i < TURNS; i++) {
    const ms = await call();
    if (ms < 0) throw new Error(`${command}: a wrong reply`);
    const read = await coreTimes(file, command, seen);
    seen = read.seen;
    if (read.times.length !== calls) throw new Error(`${command}: ${read.times.length} core times for ${calls} calls`);
    page.push(ms);
    core.push(read.times.reduce((a, b) => a + b, 0) / calls);
  }
  return { page: median(page), core: median(core) };
}

await runBench("bridge", async () => {
  const profile = await makeProfile();
  const file = path.join(profile.HOME, "core-times.txt");
  const app = await launch({ profile, args: [`--core-times=${file}`] });
  try {
    // The page's own create form; the accounts come in behind the page's back, so its list
    // stays empty and asks for no codes of its own meanwhile.
    await createVault(app);
    await pageHooks(app);
    const preview = await app.invoke("auth_import_preview", { text: links() });
    if (!preview.ok) throw new Error(preview.error);
    const imported = await app.invoke("auth_import", { revision: preview.value.revision });
    if (!imported.ok) throw new Error(imported.error);
    const ids = imported.value.entries.map((e) => e.id);
    if (ids.length !== ACCOUNTS) throw new Error(`${ids.length} accounts imported`);

    const codes = await sideBySide(file, "auth_codes", () => app.executeAsync(`
      const [ids, calls, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
      (async () => {
        const replies = [];
        const t0 = performance.now();
        for (let i = 0; i < calls; i++) replies.push(await window.__qiroE2E.bridge.invoke("auth_codes", { ids, at: Date.now(), next: true }));
        // The round trips end with the replies in hand; checking them is this benchmark's own work.
        const ms = (performance.now() - t0) / calls;
        done(replies.every((r) => r.codes.length === ids.length && r.next.every((c) => /^[0-9]{6}$/.test(c))) ? ms : -1);
      })().catch(() => done(-1));`, [ids, CALLS]));
    console.log(`auth_codes: ${ACCOUNTS} accounts with next codes ${codes.page.toFixed(2)} ms through the bridge, core ${codes.core.toFixed(2)} ms (${TURNS} turns of ${CALLS} calls)`);
    console.log(`goal auth_codes ${(codes.page / codes.core).toFixed(2)} (bound 3)`);

    // A copy as the list makes it: the code onto the clipboard, then its use stored and the
    // change told to the page. The core's side is storing the use (apply, check, seal, write).
    const copy = await sideBySide(file, "vault_change", () => app.executeAsync(`
      const [id, calls, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
      const { invoke } = window.__qiroE2E.bridge;
      (async () => {
        const t0 = performance.now();
        for (let i = 0; i < calls; i++) {
          await invoke("auth_copy", { id, next: false });
          await invoke("auth_dispatch", { action: { type: "use", id, at: Date.now() } });
        }
        done((performance.now() - t0) / calls);
      })().catch(() => done(-1));`, [ids[ACCOUNTS >> 1], CALLS]));
    console.log(`copy: ${ACCOUNTS} accounts, a copy and its use ${copy.page.toFixed(2)} ms through the bridge, the core's save ${copy.core.toFixed(2)} ms, the bridge's own ${(copy.page - copy.core).toFixed(2)} ms (${TURNS} turns of ${CALLS} copies)`);
    console.log(`goal copy_use ${(copy.page / copy.core).toFixed(2)} (bound 1.5)`);

    // Unlocking answers with the whole view: at 10000 accounts the largest reply there is.
    const UNLOCKS = 2;
    const unlock = await sideBySide(file, "auth_submit", () => app.executeAsync(`
      const [calls, count, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
      const { invoke } = window.__qiroE2E.bridge;
      (async () => {
        let ms = 0;
        for (let i = 0; i < calls; i++) {
          await invoke("auth_lock", {});
          await invoke("auth_start", {});
          const t0 = performance.now();
          const view = await invoke("auth_submit", { passphrase: "correct horse battery staple" });
          ms += performance.now() - t0;
          if (view.entries.length !== count) return done(-1);
        }
        done(ms / calls);
      })().catch(() => done(-1));`, [UNLOCKS, ACCOUNTS]), UNLOCKS);
    console.log(`unlock: ${ACCOUNTS} accounts ${unlock.page.toFixed(2)} ms through the bridge, the core's ${unlock.core.toFixed(2)} ms, the bridge's own ${(unlock.page - unlock.core).toFixed(2)} ms (${TURNS} turns of ${UNLOCKS} unlocks)`);

    // A frame as the camera would give it: a soft gradient with the account's transfer code.
    const transfer = await app.invoke("auth_transfer_qr", { id: ids[0] });
    if (!transfer.ok) throw new Error(transfer.error);
    // Each frame plays in a video, as the camera's would: a canvas's stream, shown by a video
    // element the page never attaches.
    const ready = await app.executeAsync(`${WEBCAM_FRAME}
      const [png, done] = [arguments[0], arguments[arguments.length - 1]];
      const image = new Image();
      image.onerror = () => done("the code's image did not load");
      image.onload = async () => {
        const frames = {};
        for (const which of ["empty", "code"]) {
          const canvas = document.createElement("canvas");
          canvas.width = 1280; canvas.height = 720;
          const video = document.createElement("video");
          video.muted = true;
          video.srcObject = canvas.captureStream();
          const g = canvas.getContext("2d");
          const paint = () => {
            const fill = g.createLinearGradient(0, 0, 1280, 720);
            fill.addColorStop(0, "#5a5a5a"); fill.addColorStop(1, "#d2d2d2");
            g.fillStyle = fill; g.fillRect(0, 0, 1280, 720);
            if (which === "code") g.drawImage(image, 500, 200);
          };
          paint();
          await video.play();
          for (let i = 0; i < 100 && video.videoWidth !== 1280; i++) {
            paint();
            await new Promise((r) => setTimeout(r, 50));
          }
          if (video.videoWidth !== 1280 || video.videoHeight !== 720) return done(which + ": the video did not play");
          frames[which] = video;
        }
        const reader = new window.__qiroE2E.scanner.FrameReader();
        const shot = reader.capture(frames.empty, 1280, 720);
        await reader.grey(shot);
        const picture = document.createElement("canvas");
        picture.width = 1280; picture.height = 720;
        picture.getContext("2d").drawImage(frames.empty, 0, 0);
        frames.yuv = webcamFrame(picture.getContext("2d").getImageData(0, 0, 1280, 720).data, 1280, 720, "I420").frame;
        const yuvShot = reader.capture(frames.yuv, 1280, 720);
        await reader.grey(yuvShot);
        if (yuvShot.kind !== "yuv") return done("the I420 frame was not read by its Y plane");
        window.__benchFrames = { ...frames, reader };
        done(shot.kind);
      };
      image.src = png;`, [transfer.value.png]);
    if (ready !== "video" && ready !== "pixels") throw new Error(ready);
    const decode = (which, found) => sideBySide(file, "qr_frame", () => app.executeAsync(`
      const [which, found, calls, done] = [arguments[0], arguments[1], arguments[2], arguments[arguments.length - 1]];
      const { reader, [which]: video } = window.__benchFrames;
      (async () => {
        const texts = [];
        const t0 = performance.now();
        for (let i = 0; i < calls; i++) texts.push(await window.__qiroE2E.bridge.decodeFrame(await reader.grey(reader.capture(video, 1280, 720))));
        const ms = (performance.now() - t0) / calls;
        done(texts.every((text) => found ? typeof text === "string" && text.startsWith("otpauth://") : text === null) ? ms : -1);
      })().catch(() => done(-1));`, [which, found, CALLS]));
    const empty = await decode("empty", false);
    const code = await decode("code", true);
    // The same picture as a webcam gives it (I420), whose Y plane the reader takes as it is.
    const yuv = await decode("yuv", false);
    console.log(`camera_frame: the same frame in I420 ${yuv.page.toFixed(2)} ms captured and through the bridge, core decode ${yuv.core.toFixed(2)} ms (${(yuv.page / yuv.core).toFixed(2)})`);
    console.log(`camera_frame: the scanner's reader took the ${ready === "video" ? "video frame's own pixels" : "canvas's read-back"}`);
    console.log(`camera_frame: 1280 × 720 frame without a code ${empty.page.toFixed(2)} ms captured and through the bridge, core decode ${empty.core.toFixed(2)} ms; with a code ${code.page.toFixed(2)} ms, core ${code.core.toFixed(2)} ms (${TURNS} turns of ${CALLS} frames each)`);

    // The same frames decoded by zxing-wasm in a bare page of the same web view.
    const page = path.join(profile.HOME, "zxing.html");
    await writeZxingPage(page, transfer.value.png, TURNS);
    const bare = await bareWindow(page);
    try {
      const title = await waitFor(async () => {
        const name = (await x11(bare.display, "xdotool", ["getwindowname", bare.window])).trim();
        return name.startsWith("zxing ") ? name : null;
      }, { timeout: 240000, interval: 500, message: "zxing-wasm's figures" });
      if (title.startsWith("zxing failed")) throw new Error(title);
      const [zxingEmpty, zxingCode] = title.split(" ").slice(1).map(Number);
      console.log(`camera_frame: zxing-wasm in a bare page ${zxingEmpty.toFixed(2)} ms a frame without a code, ${zxingCode.toFixed(2)} ms with one (read from its canvas and decoded)`);
      console.log(`goal camera_frame_empty ${(empty.page / zxingEmpty).toFixed(2)} (bound 1.0)`);
      console.log(`goal camera_frame_code ${(code.page / zxingCode).toFixed(2)} (bound 1.5)`);
    } finally {
      bare.close();
    }
  } finally {
    await app.close();
    await removeProfile(profile);
  }
});
