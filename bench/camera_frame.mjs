// One camera frame's whole way in the real web view, as the scanner takes it: drawn from the
// camera's video (WebKit's mock camera, 1280 × 720) at the scanner's size, read back, greyed,
// sent over the bridge and decoded on the core's QR lane; against the core's decode of the
// same frame alone (bench/tools/qr_frame_decode, from the release build of the benchmarks).
// The mock picture holds no code, so both decoder passes run, as while the user aims.
// Prints `goal camera_frame RATIO (bound 1.5)`.
//
//   QIRO_AUTH_BINARY=build/test/src/qiro-auth QIRO_FRAME_DECODER=build/bench/bench/qr_frame_decode \
//     node bench/camera_frame.mjs
import { execFile } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { createVault, launch, removeProfile } from "../tests/e2e/harness.mjs";

const decoder = process.env.QIRO_FRAME_DECODER ?? "build/bench/bench/qr_frame_decode";
const ROUNDS = 7;
const FRAMES = 15;
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

const app = await launch();
const scratch = await mkdtemp(path.join(tmpdir(), "qiro-camera-frame-"));
try {
  await createVault(app);
  await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const { scaledFrameSize, decodeFrame, frameLuma, base64Bytes } = window.__qiroE2E.camera;
    const video = document.createElement("video");
    video.muted = true;
    navigator.mediaDevices.getUserMedia({ audio: false, video: { facingMode: { ideal: "environment" }, width: { ideal: 1280 } } })
      .then(async (stream) => {
        video.srcObject = stream;
        await video.play();
        while (video.videoWidth === 0) await new Promise((r) => setTimeout(r, 20));
        const canvas = document.createElement("canvas");
        const g = canvas.getContext("2d", { willReadFrequently: true });
        const capture = () => {
          const size = scaledFrameSize(video.videoWidth, video.videoHeight);
          canvas.width = size.width;
          canvas.height = size.height;
          g.drawImage(video, 0, 0, size.width, size.height);
          return g.getImageData(0, 0, size.width, size.height);
        };
        window.__bench = {
          // Frames one after another, as the scanner's steps run, without its pause.
          async roundTrips(n) {
            const times = [];
            for (let i = 0; i < n; i++) {
              const t0 = performance.now();
              if ((await decodeFrame(capture())) !== null) throw new Error("a code in the mock picture");
              times.push(performance.now() - t0);
            }
            return times;
          },
          frame() {
            const image = capture();
            return { width: image.width, height: image.height, luma: base64Bytes(frameLuma(image)) };
          },
        };
        done(true);
      }, (e) => done(String(e)));`);
  const frame = await app.execute("return window.__bench.frame()");
  const file = path.join(scratch, "frame.grey");
  await writeFile(file, Buffer.from(frame.luma, "base64"));
  const alone = async () => {
    const { stdout } = await promisify(execFile)(decoder, [file, String(frame.width), String(frame.height), String(FRAMES)]);
    return Number(stdout.trim());
  };
  const page = async () => median(await app.execute(`return window.__bench.roundTrips(arguments[0])`, [FRAMES]));
  await page();
  await alone();
  const whole = [];
  const core = [];
  for (let round = 0; round < ROUNDS; round++) {
    // Alternate the order so neither side always runs on a warmer machine.
    if (round % 2) { whole.push(await page()); core.push(await alone()); } else { core.push(await alone()); whole.push(await page()); }
  }
  const a = median(whole);
  const b = median(core);
  console.log(`camera_frame: ${a.toFixed(2)} ms per frame from the video to the decoder's answer, the core's decode alone ${b.toFixed(2)} ms (${frame.width} × ${frame.height})`);
  console.log(`goal camera_frame ${(a / b).toFixed(2)} (bound 1.5)`);
} finally {
  const profile = app.profile;
  await app.close();
  await removeProfile(profile);
  await rm(scratch, { recursive: true, force: true });
  process.exit(0);
}
