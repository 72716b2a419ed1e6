// The bare side of the camera frame goals: a page for the bare window (bench/startup/bare.c)
// that decodes 1280 × 720 frames with zxing-wasm (ZXing-cpp compiled to WebAssembly, a
// bench-only package of ui/), the same frames as the program's path is timed on. Each frame
// is read from its canvas and decoded, ten to a timed turn; the page shows its medians in its
// title: "zxing EMPTY_MS CODE_MS", or "zxing failed: WHY".
import { readFile, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";

const require = createRequire(import.meta.url);
const zxing = path.dirname(require.resolve("../../ui/node_modules/zxing-wasm/package.json"));

/** Writes the page to `file`; `png` is the code's picture as a data address. */
export async function writeZxingPage(file, png, turns) {
  const script = await readFile(path.join(zxing, "dist/iife/reader/index.js"), "utf8");
  const wasm = (await readFile(path.join(zxing, "dist/reader/zxing_reader.wasm"))).toString("base64");
  const page = `<!doctype html><meta charset="utf-8"><body>
<script>${script.replace(/<\/script/gi, "<\\/script")}</script>
<script>
(async () => {
  const wasm = Uint8Array.from(atob(${JSON.stringify(wasm)}), (c) => c.charCodeAt(0));
  await ZXingWASM.prepareZXingModule({ overrides: { wasmBinary: wasm.buffer }, fireImmediately: true });
  const image = new Image();
  image.src = ${JSON.stringify(png)};
  await image.decode();
  const canvas = document.createElement("canvas");
  canvas.width = 1280; canvas.height = 720;
  const g = canvas.getContext("2d", { willReadFrequently: true });
  const paint = (code) => {
    const fill = g.createLinearGradient(0, 0, 1280, 720);
    fill.addColorStop(0, "#5a5a5a"); fill.addColorStop(1, "#d2d2d2");
    g.fillStyle = fill; g.fillRect(0, 0, 1280, 720);
    if (code) g.drawImage(image, 500, 200);
  };
  const options = { formats: ["QRCode"], maxNumberOfSymbols: 1 };
  const turn = async (code) => {
    paint(code);
    const found = [];
    const t0 = performance.now();
    for (let i = 0; i < 10; i++) found.push(await ZXingWASM.readBarcodes(g.getImageData(0, 0, 1280, 720), options));
    const ms = (performance.now() - t0) / 10;
    const right = found.every((r) => code ? r.length === 1 && r[0].text.startsWith("otpauth://") : r.every((x) => !x.isValid));
    if (!right) throw new Error(code ? "the code was not read" : "a code was read in an empty frame");
    return ms;
  };
  for (let i = 0; i < 3; i++) { await turn(false); await turn(true); }
  const times = { empty: [], code: [] };
  for (let i = 0; i < ${turns}; i++) {
    if (i % 2) { times.empty.push(await turn(false)); times.code.push(await turn(true)); }
    else { times.code.push(await turn(true)); times.empty.push(await turn(false)); }
  }
  const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
  document.title = "zxing " + median(times.empty).toFixed(3) + " " + median(times.code).toFixed(3);
})().catch((e) => { document.title = "zxing failed: " + e; });
</script>`;
  await writeFile(file, page);
}
