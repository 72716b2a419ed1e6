// Counts copies of given texts in a process's memory, in UTF-8 and UTF-16LE (needs root, or
// the same user with ptrace rights).
//
//   const hits = await scanProcess(pid, { passphrase: "…", secret: "…" });
//   // [{ name: "passphrase", encoding: "utf8", address: 0x…, mapping: "[heap]", context: "…",
//   //    before: "hex of the 64 bytes before" }, …]
//
// Only writable mappings that hold memory are read, and in them only the pages the kernel
// reports present: JavaScriptCore reserves tens of gigabytes of writable address space, and
// reading it all would take hours and make the kernel hand out zero pages for every hole.
import { open } from "node:fs/promises";
import { readProcFile } from "./proc_file.mjs";

// Positions go to read() as Numbers (user addresses fit in 47 bits): Node 20's FileHandle.read
// quietly reads from the file's current offset when given a BigInt.

const PAGE = 4096;
const CHUNK = 16 * 1024 * 1024;

/** The writable mappings with resident pages: [{ start, end, name }]. */
export async function writableMappings(pid) {
  const text = await readProcFile(`/proc/${pid}/smaps`);
  const mappings = [];
  let current = null;
  for (const line of text.split("\n")) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) (\S{4}) \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      current = head[3][1] === "w"
        ? { start: BigInt(`0x${head[1]}`), end: BigInt(`0x${head[2]}`), name: head[4] || "[anon]", rss: 0 }
        : null;
      if (current) mappings.push(current);
    } else if (current && line.startsWith("Rss:")) {
      current.rss = Number(line.split(/\s+/)[1]);
    }
  }
  return mappings.filter((m) => m.rss > 0);
}

/** The runs of present pages of a mapping: [[start, end), …] as BigInts. */
async function presentRuns(pagemap, { start, end }) {
  const runs = [];
  const pages = Number((end - start) / BigInt(PAGE));
  const first = start / BigInt(PAGE);
  const entries = Buffer.alloc(Math.min(pages, 65536) * 8);
  let runStart = null;
  for (let done = 0; done < pages;) {
    const count = Math.min(pages - done, entries.length / 8);
    const { bytesRead } = await pagemap.read(entries, 0, count * 8, Number((first + BigInt(done)) * 8n));
    const got = bytesRead / 8;
    for (let i = 0; i < got; i++) {
      const present = (entries[i * 8 + 7] & 0x80) !== 0;
      const address = start + BigInt(done + i) * BigInt(PAGE);
      if (present && runStart === null) runStart = address;
      if (!present && runStart !== null) { runs.push([runStart, address]); runStart = null; }
    }
    if (got === 0) break;
    done += got;
  }
  if (runStart !== null) runs.push([runStart, end]);
  return runs;
}

function encodings(texts) {
  const needles = [];
  for (const [name, text] of Object.entries(texts)) {
    needles.push({ name, encoding: "utf8", bytes: Buffer.from(text, "utf8") });
    needles.push({ name, encoding: "utf16", bytes: Buffer.from(text, "utf16le") });
  }
  return needles;
}

// Printable surroundings of a hit, for telling whose buffer it is, and the 64 bytes before
// it in hex (a block's header, a string's length and flags).
function contextOf(buffer, at, length) {
  const around = buffer.subarray(Math.max(0, at - 48), Math.min(buffer.length, at + length + 48));
  return around.toString("latin1").replace(/[^\x20-\x7e]/g, ".");
}
const bytesBefore = (buffer, at) => buffer.subarray(Math.max(0, at - 64), at).toString("hex").replace(/(.{16})/g, "$1 ").trim();

/** Every copy of every text in the process's writable memory. */
export async function scanProcess(pid, texts) {
  const needles = encodings(texts);
  const overlap = Math.max(...needles.map((n) => n.bytes.length)) - 1;
  const hits = [];
  const memory = await open(`/proc/${pid}/mem`, "r");
  const pagemap = await open(`/proc/${pid}/pagemap`, "r");
  const buffer = Buffer.alloc(CHUNK + overlap);
  try {
    for (const mapping of await writableMappings(pid)) {
      for (const [runStart, runEnd] of await presentRuns(pagemap, mapping)) {
        // Chunks overlap by a needle's length, so a copy across a chunk's edge is seen once.
        for (let at = runStart; at < runEnd; at += BigInt(CHUNK)) {
          const length = Number(runEnd - at < BigInt(CHUNK + overlap) ? runEnd - at : BigInt(CHUNK + overlap));
          let bytesRead = 0;
          try {
            ({ bytesRead } = await memory.read(buffer, 0, length, Number(at)));
          } catch {
            continue; // a page unmapped or guarded since smaps was read
          }
          const view = buffer.subarray(0, bytesRead);
          for (const needle of needles) {
            for (let i = view.indexOf(needle.bytes); i !== -1; i = view.indexOf(needle.bytes, i + 1)) {
              if (i >= CHUNK) break; // the next chunk finds it
              hits.push({
                name: needle.name, encoding: needle.encoding, address: at + BigInt(i), mapping: mapping.name,
                range: `${mapping.start.toString(16)}-${mapping.end.toString(16)}`,
                context: contextOf(view, i, needle.bytes.length), before: bytesBefore(view, i),
              });
            }
          }
        }
      }
    }
  } finally {
    await memory.close();
    await pagemap.close();
  }
  return hits;
}

/** Hits counted as { "passphrase utf8": n, … } with every text and encoding present. */
export function countHits(texts, hits) {
  const counts = {};
  for (const name of Object.keys(texts)) for (const encoding of ["utf8", "utf16"]) counts[`${name} ${encoding}`] = 0;
  for (const hit of hits) counts[`${hit.name} ${hit.encoding}`]++;
  return counts;
}
