// What the backup journeys share: the backend with the opener stand-in first on its PATH.
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { asOwner, firstRun, openPage, setup } from "./harness.mjs";

// The backend with the opener stand-in (tests/e2e/bin/xdg-open) first on its PATH, writing each
// call's arguments to a file of its own.
export async function backupSetup(t, env = {}) {
  const standIn = fileURLToPath(new URL("./bin/", import.meta.url));
  const logDir = mkdtempSync(join(tmpdir(), "talvik-e2e-opener-"));
  const openerLog = join(logDir, "calls.log");
  t.after(() => rmSync(logDir, { recursive: true, force: true }));
  const { backend, browser } = await setup(t, {
    env: { PATH: `${standIn}:${process.env.PATH}`, TALVIK_XDG_OPEN_LOG: openerLog, ...env },
  });
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const owner = await asOwner(backend);
  const openerCalls = () => (existsSync(openerLog) ? readFileSync(openerLog, "utf8").split("\n").filter(Boolean).map((l) => JSON.parse(l)) : []);
  return { backend, browser, page, openerCalls, ...owner };
}

