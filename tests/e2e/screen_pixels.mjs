// The X screen's pixels as the window system shows them (Xvfb's screen file), cut to a
// rectangle: for checks where a fault would only be visible, never in the DOM.
import { readFile, writeFile, mkdir } from "node:fs/promises";
import path from "node:path";
import { deflateSync } from "node:zlib";
import { ARTIFACTS, screenFile } from "./harness.mjs";

/** The pixels of { x, y, width, height } on screen: { width, height, rgb } (3 bytes a pixel). */
export async function screenRegion({ x, y, width, height }) {
  const file = await readFile(screenFile());
  // XWD: a header of big-endian 32-bit fields, a colour map, then the rows.
  const field = (i) => file.readUInt32BE(4 * i);
  const [headerSize, screenWidth, screenHeight, lsbFirst, bitsPerPixel, bytesPerLine, colours] =
    [field(0), field(4), field(5), field(7) === 0, field(11), field(12), field(19)];
  if (bitsPerPixel !== 32) throw new Error(`a screen of ${bitsPerPixel} bits a pixel`);
  const start = headerSize + 12 * colours;
  const [x0, y0] = [Math.max(0, Math.round(x)), Math.max(0, Math.round(y))];
  const [w, h] = [Math.min(screenWidth - x0, Math.round(width)), Math.min(screenHeight - y0, Math.round(height))];
  const rgb = Buffer.alloc(w * h * 3);
  for (let row = 0; row < h; row++) {
    for (let col = 0; col < w; col++) {
      const p = start + (y0 + row) * bytesPerLine + 4 * (x0 + col);
      const o = 3 * (row * w + col);
      if (lsbFirst) [rgb[o], rgb[o + 1], rgb[o + 2]] = [file[p + 2], file[p + 1], file[p]];
      else [rgb[o], rgb[o + 1], rgb[o + 2]] = [file[p + 1], file[p + 2], file[p + 3]];
    }
  }
  return { width: w, height: h, rgb };
}

/**
 * The share of pixels that differ between rows [0, rows) of `a` and rows [shift, shift + rows)
 * of `b` (same width): 0 where `a` shows `b` moved up by `shift` rows.
 */
export function rowsDiffer(a, b, shift, rows = Math.min(a.height, b.height - shift)) {
  let differ = 0;
  const line = 3 * a.width;
  for (let row = 0; row < rows; row++) {
    for (let i = 0; i < line; i += 3) {
      const p = row * line + i;
      const q = (row + shift) * line + i;
      const d = Math.abs(a.rgb[p] - b.rgb[q]) + Math.abs(a.rgb[p + 1] - b.rgb[q + 1]) + Math.abs(a.rgb[p + 2] - b.rgb[q + 2]);
      if (d > 24) differ++;
    }
  }
  return differ / (rows * a.width);
}

/** Keeps a region as a PNG among the test's pictures. */
export async function savePng(region, name) {
  const { width, height, rgb } = region;
  const raw = Buffer.alloc((3 * width + 1) * height);
  for (let row = 0; row < height; row++) rgb.copy(raw, row * (3 * width + 1) + 1, row * 3 * width, (row + 1) * 3 * width);
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk("IHDR", header), chunk("IDAT", deflateSync(raw)), chunk("IEND", Buffer.alloc(0))]);
  await mkdir(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, `${name}.png`);
  await writeFile(file, png);
  return file;
}

function crc32(bytes) {
  let c = ~0;
  for (const byte of bytes) {
    c ^= byte;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}
