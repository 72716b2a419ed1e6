// After a lock the program's own process holds no copy of the passphrase or of a setup key:
// a vault created with a typed passphrase, an account added with a typed key and opened again
// in the editor, the Lock button, then the program's writable memory read (as root in CI).
//
// What crosses between the page and the program passes through WebKit, which frees its copies
// without overwriting them; padded bodies (docs/bridge.md) keep them out of reused memory, and
// in the measured runs none was left (docs/memory-after-lock.md). A copy that WebKit's
// allocator happens to keep is still not impossible, so one more whole run is allowed, said
// out loud; a copy left by the program's own code shows in every run.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { endDisplay } from "./harness.mjs";
import { measure } from "./memory_after_lock.mjs";

after(endDisplay);

const left = (counts) => Object.values(counts).reduce((a, b) => a + b, 0);

test("after a lock the program holds no copy of the passphrase or of a setup key", { timeout: 600000 }, async () => {
  const first = await measure({ edit: true, quiet: true });
  if (left(first) === 0) return;
  console.log(`# copies in the program after the lock, first run: ${JSON.stringify(first)}; running once more`);
  const second = await measure({ edit: true, quiet: true });
  assert.equal(left(second), 0, `copies in the program after the lock, second run too: ${JSON.stringify(second)}`);
});
