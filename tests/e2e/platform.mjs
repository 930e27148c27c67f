// The online platform's side of a journey: a private session bus with gnome-keyring's Secret
// Service (where the backend keeps the platform's tokens) and the fake platform program,
// driven line by line on its standard input.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { createInterface } from "node:readline";
import { skipWithout, until } from "./harness.mjs";

const fakeBin =
  process.env.TALVIK_FAKE_PLATFORM_BIN || join(dirname(process.env.TALVIK_BIN ?? "."), "talvik_fake_platform");

// Why the journeys of the platform's side skip here, or false when they run. Under CI=true the
// script has built the fake and installed every program: a missing one fails (see skipWithout).
export const platformUnavailable =
  skipWithout(["dbus-daemon", "dbus-send", "gnome-keyring-daemon"], "packages dbus, gnome-keyring") ||
  (!existsSync(fakeBin) && process.env.CI !== "true" ? `the fake platform is not built (${fakeBin})` : false);

// A loaded machine can take several seconds over gnome-keyring's start: only a service that
// never comes up (within the journeys' one bound) fails the journey.
const cameUp = (what, test) => until(`${what} coming up`, test);

function nameOwned(address, name) {
  const r = spawnSync(
    "dbus-send",
    [`--bus=${address}`, "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
      "org.freedesktop.DBus.NameHasOwner", `string:${name}`],
    { encoding: "utf8" },
  );
  return r.status === 0 && /boolean true/.test(r.stdout);
}

function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  return exited;
}

// Resolves with the bus address to hand to the backend as DBUS_SESSION_BUS_ADDRESS.
export async function startKeyring() {
  if (platformUnavailable) throw new Error(platformUnavailable);
  const dir = mkdtempSync(join(tmpdir(), "talvik-e2e-keyring-"));
  const socket = join(dir, "bus");
  writeFileSync(
    join(dir, "bus.conf"),
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN" ` +
      `"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n` +
      `<busconfig><type>session</type><listen>unix:path=${socket}</listen><auth>EXTERNAL</auth>` +
      `<policy context="default"><allow send_destination="*"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n`,
  );
  const children = [];
  const stop = async () => {
    for (const child of children.reverse()) await stopChild(child);
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    children.push(spawn("dbus-daemon", ["--nofork", `--config-file=${join(dir, "bus.conf")}`], { stdio: "ignore" }));
    const address = `unix:path=${socket}`;
    await cameUp("the session bus", () => existsSync(socket) && nameOwned(address, "org.freedesktop.DBus"));
    const home = join(dir, "home");
    const runtime = join(dir, "run");
    mkdirSync(join(home, "data"), { recursive: true });
    mkdirSync(runtime, { mode: 0o700 });
    const keyring = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
      env: {
        PATH: process.env.PATH,
        DBUS_SESSION_BUS_ADDRESS: address,
        HOME: home,
        XDG_DATA_HOME: join(home, "data"),
        XDG_RUNTIME_DIR: runtime,
      },
      stdio: ["pipe", "ignore", "ignore"],
    });
    children.push(keyring);
    // The login keyring's password, read from standard input until it ends.
    keyring.stdin.end("talvik-e2e");
    await cameUp("the Secret Service", () => nameOwned(address, "org.freedesktop.secrets"));
    return { address, stop };
  } catch (e) {
    await stop();
    throw e;
  }
}

// The fake platform program. `base` is its address ("http://127.0.0.1:PORT/api/devu");
// `send` writes one command line; `requests` reads what it has seen so far.
export async function startFakePlatform() {
  const child = spawn(fakeBin, [], { stdio: ["pipe", "pipe", "inherit"] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  const queued = [];
  lines.on("line", (line) => {
    const next = waiting.shift();
    if (next) next(line);
    else queued.push(line);
  });
  const nextLine = () =>
    new Promise((resolve, reject) => {
      if (queued.length > 0) return resolve(queued.shift());
      if (child.exitCode !== null) return reject(new Error("the fake platform has ended"));
      waiting.push(resolve);
    });
  const first = await Promise.race([
    nextLine(),
    new Promise((_, reject) => child.once("exit", (code) => reject(new Error(`the fake platform exited (${code})`)))),
  ]);
  const m = /^Fake platform on (http:\/\/127\.0\.0\.1:\d+\/api\/devu)\/$/.exec(first.trim());
  if (!m) throw new Error(`the fake platform said: ${first}`);

  const send = (line) => child.stdin.write(`${line}\n`);
  // The JSON lines one command prints, up to its "end".
  async function listed(command) {
    send(command);
    const seen = [];
    for (;;) {
      const line = await nextLine();
      if (line === "end") return seen;
      seen.push(JSON.parse(line));
    }
  }
  const requests = () => listed("log");
  // The requests that broke the protocol (kept from before a stop, which a journey may use to
  // take the platform away).
  let violationsAtStop;
  const violations = () => (violationsAtStop !== undefined ? Promise.resolve(violationsAtStop) : listed("violations"));
  // Ends the program: its port closes, so the backend's next call meets no platform.
  const stop = async () => {
    if (child.exitCode !== null) return;
    violationsAtStop = await listed("violations");
    const exited = new Promise((resolve) => child.once("exit", resolve));
    child.stdin.end();
    await exited;
  };
  return { base: m[1], send, requests, violations, stop, nextLine };
}

// Both, and a backend environment that reaches the vault; torn down after the test.
export async function startPlatform(t) {
  const keyring = await startKeyring();
  const fake = await startFakePlatform().catch(async (e) => {
    await keyring.stop();
    throw e;
  });
  // Every request the real worker and the commands made keeps to the platform's protocol.
  t.after(async () => {
    let broken;
    try {
      await fake.stop();
      broken = await fake.violations();
    } finally {
      await keyring.stop();
    }
    assert.deepEqual(broken, [], "requests to the platform outside its protocol");
  });
  return { fake, env: { DBUS_SESSION_BUS_ADDRESS: keyring.address } };
}
