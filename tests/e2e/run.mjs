// Runs every browser journey, as many at once as the cores this process may use allow (at most
// four): each journey drives its own backend and a context of its own in one shared Chromium,
// and on a two-core machine four at once starve each other past their waits.
import { spawn } from "node:child_process";
import { readdirSync } from "node:fs";
import { availableParallelism } from "node:os";
import { BROWSER_ENDPOINT_VAR, WAIT_MS, chromium, launchOptions } from "./browser.mjs";

const concurrency = Math.max(1, Math.min(4, availableParallelism()));
const specs = readdirSync(new URL(".", import.meta.url))
  .filter((name) => name.endsWith(".spec.mjs"))
  .sort();
// A journey that waits forever fails by itself, under its own name, long before the run's
// limit: ten minutes is several times what the slowest one takes on a loaded two-core machine,
// and leaves a step that waits out the bound of one wait room to say what it waited for. The
// forced exit ends a file whose timed-out journey left its backend or browser behind.
const journeyLimitMs = Math.max(10 * 60_000, 3 * WAIT_MS);
const server = await chromium.launchServer(launchOptions);
let status;
try {
  const run = spawn(
    process.execPath,
    [
      "--test",
      `--test-concurrency=${concurrency}`,
      `--test-timeout=${journeyLimitMs}`,
      "--test-force-exit",
      "--test-reporter=spec",
      ...specs,
    ],
    {
      stdio: "inherit",
      cwd: new URL(".", import.meta.url),
      env: { ...process.env, [BROWSER_ENDPOINT_VAR]: server.wsEndpoint() },
    },
  );
  status = await new Promise((resolve, reject) => {
    run.on("error", reject);
    run.on("exit", (code) => resolve(code ?? 1));
  });
} finally {
  await server.close();
}
process.exit(status);
