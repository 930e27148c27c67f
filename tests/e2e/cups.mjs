// A private cupsd for one test file: its own folders and unix socket, and raw queues whose
// devices are TCP listeners of the test, as a network receipt printer would be.
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, chmodSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createConnection, createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { findProgram, skipWithout, until } from "./harness.mjs";

// Why a journey with a print server skips here, or false; see skipWithout.
export const cupsUnavailable = skipWithout(["cupsd"], "package cups");
const cupsdPath = findProgram("cupsd");

// A printer on the network: it keeps every byte it is sent.
async function listener() {
  const received = [];
  const server = createServer((socket) => {
    const chunks = [];
    socket.on("data", (c) => chunks.push(c));
    socket.on("end", () => received.push(Buffer.concat(chunks)));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { port: server.address().port, received, close: () => new Promise((r) => server.close(r)) };
}

// cupsd runs no backend as root: under root they run as nobody.
function runAs() {
  const user = process.getuid() === 0 ? "nobody" : execFileSync("id", ["-un"]).toString().trim();
  const group = execFileSync("id", ["-gn", user]).toString().trim();
  return { user, group };
}

const waitForSocket = async (path, child, log) => {
  const answers = () =>
    new Promise((resolve) => {
      const c = createConnection(path, () => {
        c.end();
        resolve(true);
      });
      c.on("error", () => resolve(false));
    });
  // Ends as soon as the socket answers or cupsd has exited.
  const up = await until("cupsd's socket answering", async () => (child.exitCode !== null ? "exited" : (await answers()) && "up"), {
    everyMs: 100,
  }).catch(() => "never");
  if (up !== "up") throw new Error(`cupsd did not come up: ${existsSync(log) ? readFileSync(log, "utf8") : ""}`);
};

// Queues by name; resolves once the server answers on its socket.
export async function startCups(queues) {
  const dir = mkdtempSync(join(tmpdir(), "talvik-e2e-cups-"));
  chmodSync(dir, 0o755);
  for (const sub of ["spool", "tmp", "cache", "state", "log"]) {
    mkdirSync(join(dir, sub));
    chmodSync(join(dir, sub), 0o755);
  }
  const printers = {};
  for (const q of queues) printers[q] = await listener();
  const socket = join(dir, "cups.sock");
  const { user, group } = runAs();
  writeFileSync(
    join(dir, "cupsd.conf"),
    `Listen ${socket}\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n` +
      `<Location />\n  Order allow,deny\n  Allow all\n</Location>\n` +
      `<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n`,
  );
  writeFileSync(
    join(dir, "cups-files.conf"),
    [
      `ServerRoot ${dir}`,
      `RequestRoot ${dir}/spool`,
      `TempDir ${dir}/tmp`,
      `CacheDir ${dir}/cache`,
      `StateDir ${dir}/state`,
      `ErrorLog ${dir}/log/error_log`,
      `AccessLog ${dir}/log/access_log`,
      `PageLog ${dir}/log/page_log`,
      `Printcap ${dir}/printcap`,
      `User ${user}`,
      `Group ${group}`,
      "SystemGroup root",
      "",
    ].join("\n"),
  );
  writeFileSync(
    join(dir, "printers.conf"),
    Object.entries(printers)
      .map(
        ([name, p]) =>
          `<Printer ${name}>\nDeviceURI socket://127.0.0.1:${p.port}\nState Idle\nAccepting Yes\nShared No\n</Printer>\n`,
      )
      .join(""),
  );
  const child = spawn(cupsdPath, ["-f", "-c", join(dir, "cupsd.conf"), "-s", join(dir, "cups-files.conf")], {
    stdio: "ignore",
  });
  await waitForSocket(socket, child, join(dir, "log", "error_log"));

  async function stop() {
    if (child.exitCode === null) {
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await exited;
    }
    for (const p of Object.values(printers)) await p.close();
    rmSync(dir, { recursive: true, force: true });
  }
  return { server: socket, printers, stop };
}
