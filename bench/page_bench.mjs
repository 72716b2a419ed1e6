// What every page benchmark shares: it fails loudly. A benchmark that throws, or ends without
// printing its `goal` line, exits with status 1 and says why on the error output.
import { waitFor } from "../tests/e2e/harness.mjs";

export async function runBench(name, body) {
  const goals = [];
  const print = console.log;
  console.log = (...args) => {
    if (String(args[0]).startsWith("goal ")) goals.push(args[0]);
    print(...args);
  };
  let failure = null;
  try {
    await body();
  } catch (error) {
    failure = error;
  }
  if (!failure && goals.length === 0) failure = new Error("no goal line was printed");
  if (failure) {
    console.error(`${name}: ${failure.stack ?? failure}`);
    process.exit(1);
  }
  process.exit(0);
}

/** The test build's page hooks, which come with the main screen's first render. */
export const pageHooks = (app) =>
  waitFor(() => app.execute("return !!window.__qiroE2E"), { timeout: 30000, message: "the page's test hooks" });
