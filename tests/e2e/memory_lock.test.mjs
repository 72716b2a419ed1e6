// After a lock the program's own process holds no copy of the passphrase or of a setup key:
// a vault created with a typed passphrase, an account added with a typed key and opened again
// in the editor, the Lock button, then the program's writable memory read (as root in CI).
//
// What crosses between the page and the program passes through WebKit, which frees its copies
// without overwriting them; padded bodies (docs/bridge.md) keep them out of reused memory. Our
// own copies are overwritten before their memory goes back (docs/memory-after-lock.md): one
// left behind shows here, on a machine where freed memory stays as it was.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { endDisplay } from "./harness.mjs";
import { measure } from "./memory_after_lock.mjs";

after(endDisplay);

test("after a lock the program holds no copy of the passphrase or of a setup key", { timeout: 600000 }, async () => {
  const counts = await measure({ edit: true, quiet: true });
  assert.deepEqual(counts, { "passphrase utf8": 0, "passphrase utf16": 0, "secret utf8": 0, "secret utf16": 0 },
    "copies in the program after the lock");
});
