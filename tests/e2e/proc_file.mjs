// Reads a file of /proc whole. The kernel reports its size as 0 (or 4096), and Node 18's
// promise readFile trusts that size and stops after its first read, a few KiB in.
import { open } from "node:fs/promises";

export async function readProcFile(file) {
  const handle = await open(file, "r");
  try {
    const chunks = [];
    for (;;) {
      const chunk = Buffer.alloc(65536);
      const { bytesRead } = await handle.read(chunk, 0, chunk.length, null);
      if (bytesRead === 0) return Buffer.concat(chunks).toString("utf8");
      chunks.push(chunk.subarray(0, bytesRead));
    }
  } finally {
    await handle.close();
  }
}
