// Runs every browser journey, as many at once as the cores this process may use allow (at most
// four): each journey drives its own backend and a context of its own in one shared Chromium,
// and on a two-core machine four at once starve each other past their waits.
import { spawn } from "node:child_process";
import { chmodSync, mkdtempSync, readdirSync, rmSync, statfsSync } from "node:fs";
import { availableParallelism } from "node:os";
import { BROWSER_ENDPOINT_VAR, WAIT_MS, chromium, launchOptions } from "./browser.mjs";

// The journeys' folders (each backend's data folder and file, the print server's and the
// fakes', the browser's profile) go to the memory file system when the machine has one with
// room, unless TMPDIR names a place. A journey checks the page and the backend, not the disk's
// pace, and on a machine whose disk is busy with a build each commit's flush there can take
// seconds: the journeys crawled, and a statement of a journey's own ran into the backend's
// write lock.
function memoryFolder() {
  if (process.env.TMPDIR) return null;
  try {
    const room = statfsSync("/dev/shm");
    const free = room.bavail * room.bsize;
    if (free < 2 * 1024 ** 3) {
      console.log(`The journeys' folders are on the disk: /dev/shm has ${Math.floor(free / 1024 ** 2)} MiB free`);
      return null;
    }
    const folder = mkdtempSync("/dev/shm/talvik-e2e-");
    // Open to every user as /tmp is: the print server's filters run as its own user.
    chmodSync(folder, 0o1777);
    return folder;
  } catch {
    return null;
  }
}
const memory = memoryFolder();
if (memory) {
  process.env.TMPDIR = memory;
  console.log(`The journeys' folders are in memory: ${memory}`);
}

// The cores the test run measured (scripts/run-tests.sh), where a machine shows more processors
// than it gives time to.
const cores = Number(process.env.TALVIK_CORES) || availableParallelism();
const concurrency = Math.max(1, Math.min(4, cores, availableParallelism()));
const specs = readdirSync(new URL(".", import.meta.url))
  .filter((name) => name.endsWith(".spec.mjs"))
  .sort();
// A journey that waits forever fails by itself, under its own name, long before the run's
// limit: ten minutes is several times what the slowest one takes on a loaded two-core machine,
// and leaves a step that waits out the bound of one wait room to say what it waited for. The
// forced exit ends a file whose timed-out journey left its backend or browser behind.
const journeyLimitMs = Math.max(10 * 60_000, 3 * WAIT_MS);
console.log(`The journeys run ${concurrency} files at once`);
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
  if (memory) rmSync(memory, { recursive: true, force: true });
}
process.exit(status);
