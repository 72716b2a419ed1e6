// The memory scanner that measures what a lock leaves behind (memory_after_lock.mjs), read
// against a process holding a known text: found in both encodings, and an absent text not at all.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { once } from "node:events";
import { test } from "node:test";
import { countHits, scanProcess } from "./memory_scan.mjs";

// The held text arrives on stdin, so it is in the child's memory only as the child keeps it.
const HOLDER = `
  let text = "";
  process.stdin.on("data", (chunk) => { text += chunk; });
  process.stdin.on("end", () => {
    globalThis.held = [Buffer.from(text, "utf8"), Buffer.from(text, "utf16le")];
    process.stdout.write("ready\\n");
    setInterval(() => {}, 1000);
  });`;

test("finds a held text in UTF-8 and UTF-16LE, and never a text the process has not seen", async () => {
  const held = `held-${randomBytes(12).toString("hex")}`;
  const absent = `absent-${randomBytes(12).toString("hex")}`;
  const child = spawn(process.execPath, ["-e", HOLDER], { stdio: ["pipe", "pipe", "inherit"] });
  try {
    child.stdin.end(held);
    await once(child.stdout, "data");
    const counts = countHits({ held, absent }, await scanProcess(child.pid, { held, absent }));
    assert.ok(counts["held utf8"] >= 1, JSON.stringify(counts));
    assert.ok(counts["held utf16"] >= 1, JSON.stringify(counts));
    assert.equal(counts["absent utf8"] + counts["absent utf16"], 0);
  } finally {
    child.kill("SIGKILL");
  }
});
