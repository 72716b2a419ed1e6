// A page function (as script text, to put before a script the page runs) that makes a video
// frame as a webcam hands it out: YUV at limited range (BT.601), its chroma averaged over 2 × 2
// pixels, from a picture's RGBA pixels. The mock camera and a canvas's stream give BGRA only.
//   webcamFrame(rgba, width, height, "I420" | "NV12") → { frame: VideoFrame, y: Uint8Array }
export const WEBCAM_FRAME = `
function webcamFrame(rgba, width, height, format) {
  const [cw, ch] = [(width + 1) >> 1, (height + 1) >> 1];
  const bytes = new Uint8Array(width * height + 2 * cw * ch);
  for (let i = 0; i < width * height; i++) {
    bytes[i] = Math.round(16 + (65.481 * rgba[4 * i] + 128.553 * rgba[4 * i + 1] + 24.966 * rgba[4 * i + 2]) / 255);
  }
  for (let cy = 0; cy < ch; cy++) for (let cx = 0; cx < cw; cx++) {
    let [r, g, b, n] = [0, 0, 0, 0];
    for (let y = 2 * cy; y < Math.min(height, 2 * cy + 2); y++) for (let x = 2 * cx; x < Math.min(width, 2 * cx + 2); x++) {
      const p = 4 * (y * width + x);
      [r, g, b, n] = [r + rgba[p], g + rgba[p + 1], b + rgba[p + 2], n + 1];
    }
    [r, g, b] = [r / n, g / n, b / n];
    const u = Math.round(128 + (-37.797 * r - 74.203 * g + 112 * b) / 255);
    const v = Math.round(128 + (112 * r - 93.786 * g - 18.214 * b) / 255);
    const c = cy * cw + cx;
    if (format === "NV12") [bytes[width * height + 2 * c], bytes[width * height + 2 * c + 1]] = [u, v];
    else [bytes[width * height + c], bytes[width * height + cw * ch + c]] = [u, v];
  }
  const colorSpace = { primaries: "bt470bg", transfer: "bt709", matrix: "bt470bg", fullRange: false };
  const frame = new VideoFrame(bytes, { format, codedWidth: width, codedHeight: height, timestamp: 0, colorSpace });
  return { frame, y: bytes.subarray(0, width * height) };
}
`;
