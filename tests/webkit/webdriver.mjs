// The page in the engine the product's own window is built on: Debian's WebKitGTK, driven over
// W3C WebDriver by WebKitWebDriver with the engine's MiniBrowser, on a private X server.
import { spawn } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { createServer } from "node:net";
import { WAIT_MS, findProgram, until } from "../e2e/harness.mjs";

// The programs this run needs and the Debian packages that bring them.
export const PROGRAMS = { Xvfb: "xvfb", WebKitWebDriver: "webkit2gtk-driver", tesseract: "tesseract-ocr" };

// The engine's own browser, shipped beside the engine's library.
export function miniBrowser() {
  const paths = readdirSync("/usr/lib").map((arch) => `/usr/lib/${arch}/webkit2gtk-4.1/MiniBrowser`);
  return paths.find((path) => existsSync(path)) ?? null;
}

// A port nobody listens on now, for the driver, which names none of its own.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// An X server of its own: it writes the display it took once it is ready.
function startX(width, height) {
  const x = spawn(findProgram("Xvfb"), ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  let stderr = "";
  x.stderr.on("data", (chunk) => (stderr += chunk));
  const display = new Promise((resolve, reject) => {
    let out = "";
    x.stdio[3].on("data", (chunk) => {
      out += chunk;
      if (out.includes("\n")) resolve(`:${out.trim()}`);
    });
    x.once("exit", (code) => reject(new Error(`Xvfb exited (${code}):\n${stderr}`)));
  });
  return { x, display };
}

async function stopChild(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
  await exited;
  clearTimeout(timer);
}

export class WebDriverError extends Error {}

// One browser window of WebKitGTK; every step is a WebDriver command.
export async function startWebKit({ width = 1280, height = 800 } = {}) {
  // The screen leaves room around the window for its frame.
  const { x, display } = startX(width + 200, height + 200);
  const children = [x];
  const close = async () => {
    for (const child of children.reverse()) await stopChild(child);
  };
  try {
    const port = await freePort();
    const driver = spawn(findProgram("WebKitWebDriver"), [`--port=${port}`], {
      env: { ...process.env, DISPLAY: await display, LANG: "C.UTF-8", LC_ALL: "C.UTF-8", TZ: "Africa/Cairo" },
      stdio: ["ignore", "ignore", "pipe"],
    });
    children.push(driver);
    let driverErr = "";
    driver.stderr.on("data", (chunk) => (driverErr += chunk));
    const base = `http://127.0.0.1:${port}`;
    const send = async (method, path, body) => {
      let response;
      try {
        response = await fetch(`${base}${path}`, {
          method,
          headers: body === undefined ? {} : { "Content-Type": "application/json" },
          body: body === undefined ? undefined : JSON.stringify(body),
          signal: AbortSignal.timeout(WAIT_MS),
        });
      } catch (e) {
        throw new WebDriverError(`${method} ${path}: ${e.message}${driverErr ? `\n${driverErr}` : ""}`);
      }
      const answer = await response.json();
      if (!response.ok) throw new WebDriverError(`${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
      return answer.value;
    };
    await until("WebKitWebDriver answering", () => send("GET", "/status").then((s) => s.ready, () => false), {
      explain: () => driverErr,
    });
    const session = await send("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          browserName: "MiniBrowser",
          "webkitgtk:browserOptions": { binary: miniBrowser(), args: ["--automation"] },
          timeouts: { script: WAIT_MS, pageLoad: WAIT_MS, implicit: 0 },
        },
      },
    });
    const at = (path) => `/session/${session.sessionId}${path}`;
    const cmd = (method, path, body) => send(method, at(path), body);
    // The window's frame and bars take their share: the page gets the size asked for.
    await cmd("POST", "/window/rect", { width, height });
    const inner = await cmd("POST", "/execute/sync", { script: "return [innerWidth, innerHeight]", args: [] });
    await cmd("POST", "/window/rect", { width: 2 * width - inner[0], height: 2 * height - inner[1] });
    const done = close;
    const closeAll = async () => {
      await cmd("DELETE", "").catch(() => undefined);
      await done();
    };
    return { cmd, close: closeAll, engine: session.capabilities.browserVersion };
  } catch (e) {
    await close();
    throw e;
  }
}

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

// The steps a journey takes on the page, each waiting for the state it needs, never for a time.
export function pageSteps(cmd) {
  const run = (script, ...args) => cmd("POST", "/execute/sync", { script, args });
  const runAsync = (script, ...args) => cmd("POST", "/execute/async", { script, args });
  const find = async (css) => {
    const found = await cmd("POST", "/elements", { using: "css selector", value: css });
    return found.length > 0 ? found[0][ELEMENT] : null;
  };
  // The first element of `css` whose text, trimmed, is `text` (any when none is given) and that
  // is drawn, or null.
  const findShown = async (css, text = null) => {
    const index = await run(
      `const [css, text] = arguments;
       return [...document.querySelectorAll(css)].findIndex((e) =>
         (text === null || e.textContent.trim() === text) && e.getClientRects().length > 0);`,
      css,
      text,
    );
    if (index < 0) return null;
    const all = await cmd("POST", "/elements", { using: "css selector", value: css });
    return all[index]?.[ELEMENT] ?? null;
  };
  // The same, once there is one.
  const waitFor = (css, text = null) =>
    until(`${css}${text === null ? "" : ` «${text}»`}`, () => findShown(css, text));
  const click = async (css, text) => {
    const id = await waitFor(css, text);
    await cmd("POST", `/element/${id}/click`, {});
    return id;
  };
  const type = async (css, value) => {
    const id = await waitFor(css);
    await cmd("POST", `/element/${id}/clear`, {});
    await cmd("POST", `/element/${id}/value`, { text: value });
    return id;
  };
  // Presses `css` until `state` is on the page: a press that lands while the page still moves
  // (a banner going, a list scrolled into view) reaches nothing, and is pressed again.
  const pressUntil = (css, state, text = null) =>
    until(`${state.what ?? "the state"} after pressing ${css}${text === null ? "" : ` «${text}»`}`, async () => {
      if (await state()) return true;
      const id = await findShown(css, text);
      if (id) await cmd("POST", `/element/${id}/click`, {}).catch(() => undefined);
      return false;
    });
  const shown = (css) => Object.assign(() => find(css), { what: `${css} shown` });
  const gone = (css) => Object.assign(async () => (await find(css)) === null, { what: `${css} gone` });
  // Every call the page has made has been answered (the page notes them, see the call layer).
  const settled = () =>
    until("the page's calls answered", () =>
      run(`const calls = window.__talvikCalls; return Array.isArray(calls) && calls.every((c) => c.answered);`),
    );
  const screenshot = async (id = null) =>
    Buffer.from(await cmd("GET", id === null ? "/screenshot" : `/element/${id}/screenshot`), "base64");
  return { run, runAsync, find, waitFor, click, pressUntil, shown, gone, type, settled, screenshot };
}
