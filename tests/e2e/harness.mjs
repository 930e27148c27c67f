// Runs the real backend on the loopback bridge with a fresh data folder and drives the page in
// Debian's Chromium through playwright-core.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { randomUUID } from "node:crypto";
import { accessSync, constants, mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { after } from "node:test";
import { BROWSER_ENDPOINT_VAR, LOCALE, WAIT_MS, chromium, launchOptions } from "./browser.mjs";

export { LOCALE, WAIT_MS };
export const TIME_ZONE = "Africa/Cairo";

const talvik = process.env.TALVIK_BIN;
export const outDir = process.env.TALVIK_E2E_OUT || join(tmpdir(), "talvik-e2e");

if (!talvik) throw new Error("TALVIK_BIN must name the built talvik executable");

// Asks `test` again every `everyMs` until it answers something truthy, and returns that answer.
// The bound only turns a hang into a failure, naming `what` and, when given, what `explain()`
// says of the last look. It is the journeys' one bound: a caller's `timeoutMs` may lengthen it
// for a wait of its own, never shorten it.
export async function until(what, test, { timeoutMs = WAIT_MS, everyMs = 50, explain } = {}) {
  const end = Date.now() + Math.max(timeoutMs, WAIT_MS);
  for (;;) {
    const found = await test();
    if (found) return found;
    if (Date.now() > end) throw new Error(`${what}: never so${explain ? `; ${await explain()}` : ""}`);
    await new Promise((resolve) => setTimeout(resolve, everyMs));
  }
}

// The program's path in the first folder of PATH that holds it as an executable, else null.
export function findProgram(name) {
  for (const dir of (process.env.PATH ?? "/usr/bin:/bin").split(":")) {
    const path = join(dir || ".", name);
    try {
      accessSync(path, constants.X_OK);
      return path;
    } catch {
      // not in this folder
    }
  }
  return null;
}

// The `skip` of a journey that needs `programs`: why it cannot run, or false when all are on
// PATH. Under CI=true the run has installed every one of them, so a missing one is a fault of
// the run: the journey's file fails at once, naming the program.
export function skipWithout(programs, packages) {
  const missing = programs.filter((name) => findProgram(name) === null);
  if (missing.length === 0) return false;
  const why = `${missing.join(", ")} not installed (Debian ${packages})`;
  if (process.env.CI === "true") throw new Error(`${why}: under CI=true a missing program fails the run`);
  return why;
}

// `talvik --serve --port 0` in a data folder of its own; resolves once it prints its address.
// `env` adds variables, such as the print server to use.
export async function startBackend(env = {}) {
  const home = mkdtempSync(join(tmpdir(), "talvik-e2e-data-"));
  const environment = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_DOCUMENTS_DIR: join(home, "Documents"),
    TZ: TIME_ZONE,
    LANG: "C.UTF-8",
    LC_ALL: "C.UTF-8",
    ...env,
  };
  const child = spawn(talvik, ["--serve", "--port", "0"], { env: environment, stdio: ["ignore", "pipe", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`talvik did not start:\n${stderr}`)), WAIT_MS);
    const lines = createInterface({ input: child.stdout });
    lines.on("line", (line) => {
      const m = /^Serving on (http:\/\/127\.0\.0\.1:\d+\/)\?key=([0-9A-Za-z]+)$/.exec(line.trim());
      if (m) {
        clearTimeout(timer);
        resolve({ base: m[1], key: m[2] });
      }
    });
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`talvik exited (${code}) before serving:\n${stderr}`));
    });
  });
  const url = `${address.base}?key=${address.key}`;

  // A call that gets no answer fails within the journeys' one bound, naming the command, rather
  // than holding its file until the file's own limit.
  async function invoke(command, args = {}) {
    let response;
    let text;
    try {
      response = await fetch(`${address.base}invoke/${command}`, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Bridge-Key": address.key },
        body: JSON.stringify(args),
        signal: AbortSignal.timeout(WAIT_MS),
      });
      text = await response.text();
    } catch (e) {
      if (e.name === "TimeoutError") throw new Error(`${command}: no answer within ${WAIT_MS} ms`);
      throw e;
    }
    if (!response.ok) throw new Error(`${command}: HTTP ${response.status} ${text}`);
    const envelope = JSON.parse(text);
    if (!envelope.success) throw new Error(`${command}: ${envelope.error?.message}`);
    return envelope.data;
  }

  // Once more after the program has gone (a test that stopped it) finds it gone: a process
  // ended by a signal keeps a null exit code.
  async function stop() {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
      await exited;
      clearTimeout(timer);
    }
    rmSync(home, { recursive: true, force: true });
  }

  // The data folder's files, for tests that read what the backend wrote.
  const documents = join(home, "Documents");
  const dbPath = join(home, "data", "TALVIK", "Devu", "data.db");
  // For a state no command makes (an order from weeks ago): one statement straight on the
  // backend's database file, through the sqlite3 shell. The backend may be inside a write of
  // its own (a loaded machine's disk takes seconds to flush one), so the shell waits for the
  // file's lock within the journeys' one bound, as the backend's own connections do, instead
  // of failing at once with "database is locked".
  const sql = (statement) =>
    execFileSync("sqlite3", ["-cmd", `.timeout ${WAIT_MS}`, dbPath, statement], { encoding: "utf8" });

  // Another `talvik --serve` on the same folders, run until it exits by itself.
  function startAnother() {
    return new Promise((resolve, reject) => {
      const other = spawn(talvik, ["--serve", "--port", "0"], { env: environment, stdio: ["ignore", "pipe", "pipe"] });
      let out = "";
      let err = "";
      other.stdout.on("data", (chunk) => (out += chunk));
      other.stderr.on("data", (chunk) => (err += chunk));
      other.on("error", reject);
      other.on("close", (code) => resolve({ code, stdout: out, stderr: err }));
    });
  }

  return { url, invoke, stop, sql, documents, dbPath, startAnother };
}

// Commands the page already calls that the backend does not have yet. A call of one of these
// that fails with the router's "Command NAME not found" is let through; any other failed
// call fails the test. Take a name off once its command lands.
export const NOT_BUILT_YET = Object.freeze([]);

export const notFoundText = (command) => `Command ${command} not found`;

// What one call of the page came back with: the command's data, or the failure's text (an
// error envelope's message, a rejected call's body).
export async function callOutcome(response) {
  const command = commandOf(response.url());
  let text;
  try {
    text = await response.text();
  } catch {
    // The page went on (a reload) before the answer was read: it no longer waits for it.
    return { command, ok: true, data: undefined, unread: true };
  }
  if (!response.ok()) return { command, ok: false, message: text || `HTTP ${response.status()}` };
  try {
    const envelope = JSON.parse(text);
    if (envelope.success && envelope.data !== undefined) return { command, ok: true, data: envelope.data };
    return { command, ok: false, message: envelope.error?.message ?? `Command ${command} failed` };
  } catch {
    return { command, ok: false, message: `not an envelope: ${text}` };
  }
}

const isCall = (url) => new URL(url).pathname.startsWith("/invoke/");
const commandOf = (url) => decodeURIComponent(new URL(url).pathname.replace(/^\/invoke\//, ""));

// `promise`, or a failure naming `what` and what `explain()` says once the one bound has passed.
async function withinBound(what, promise, explain) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: not within ${WAIT_MS / 1000} s; ${explain()}`)), WAIT_MS);
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

// The name of the record the page's call layer keeps of its calls when the page finds it on
// the window (ui/src/shell/ipc.ts): every document of a journey's context gets an empty one.
const CALL_RECORD = "__talvikCalls";

// What the page's own record says: the commands still on their way, and its last few calls. A
// closed page has none on its way; a page between two documents (a reload) is null, to be asked
// again once the new one is there.
async function pageCalls(page) {
  if (page.isClosed()) return { open: [], last: [] };
  try {
    return await page.evaluate((name) => {
      const calls = Array.isArray(window[name]) ? window[name] : [];
      return { open: calls.filter((c) => !c.answered).map((c) => c.command), last: calls.slice(-5) };
    }, CALL_RECORD);
  } catch (e) {
    if (page.isClosed()) return { open: [], last: [] };
    if (/context was destroyed|navigat/i.test(e.message)) return null;
    throw e;
  }
}

// Until every call the page has made is answered (its answer read by the page), within the one
// bound; a page that never hears back fails the step, naming the calls still on their way.
export async function answered(page) {
  let open = [];
  await until(
    "the page's calls answered",
    async () => {
      const seen = await pageCalls(page);
      if (seen === null) return false;
      open = seen.open;
      return open.length === 0;
    },
    { explain: () => `still on their way: ${open.join(", ")}` },
  );
}

// A step that waits for the backend: for the page's calls to be answered, then for `state()`, a
// wait of the page for what the answers bring. A step that fails tells the whole of it: every
// call since the step began with what became of it, the notices and banners shown, and the page
// as it stood at the failure. A step begins where the page's last one ended.
export async function afterAnswers(page, state) {
  let found;
  try {
    await answered(page);
    found = await state();
  } catch (e) {
    throw new Error(`${e.message}\n${await stepRecord(page)}`, { cause: e });
  }
  stepEnded(page);
  return found;
}

// Marks the end of a step of the page: the record of the next one begins here.
const stepEnded = (page) => {
  page.stepStart = Date.now();
};

// The arguments a call sent, without the session's token, short enough for a line.
function argumentsOf(request) {
  try {
    const { sessionToken: _token, ...rest } = JSON.parse(request.postData() || "{}");
    const text = JSON.stringify(rest);
    return text.length > 160 ? `${text.slice(0, 160)}…` : text;
  } catch {
    return "(not JSON)";
  }
}

// Every call of the page since its step began, in the order sent, with what became of each, and
// each change of the notices and banners shown and each press of the mouse between them; calls
// in a row of one command with the same arguments, each answered, are one line (the display's
// polls).
async function stepRecord(page) {
  const since = page.stepStart ?? 0;
  const banners = page.isClosed()
    ? []
    : await withinBound("the page's notes", page.evaluate(() => window.__talvikSeen ?? []), () => "the page does not answer").catch(() => []);
  const at = (ms) => `+${ms - since} ms`;
  const events = [
    ...page.callLog
      .filter((c) => c.sentAt >= since || c.endAt === undefined || c.endAt >= since)
      .map((c) => ({ at: c.sentAt, call: c })),
    ...banners.filter((b) => b.at >= since).map((b) => ({ at: b.at, shown: b.shown, input: b.input })),
  ].sort((a, b) => a.at - b.at);
  const lines = [];
  let run = null;
  for (const e of events) {
    if (e.input) {
      run = null;
      lines.push(`  ${at(e.at)} ${e.input}`);
      continue;
    }
    if (e.shown) {
      run = null;
      lines.push(`  ${at(e.at)} shown: ${e.shown.length > 0 ? e.shown.join("; ") : "no notice or banner"}`);
      continue;
    }
    const c = e.call;
    const ordinary = c.outcome === "answered";
    if (ordinary && run && run.command === c.command && run.args === c.args) {
      run.count++;
      run.last = c.sentAt;
      lines[run.line] = `  ${at(run.first)}…${at(run.last)} ${c.command} ${c.args} ×${run.count}, each answered`;
      continue;
    }
    const ended = c.endAt === undefined ? "" : ` at ${at(c.endAt)}`;
    lines.push(`  ${at(c.sentAt)} ${c.command} ${c.args}: ${c.outcome}${ended}`);
    run = ordinary ? { command: c.command, args: c.args, count: 1, first: c.sentAt, last: c.sentAt, line: lines.length - 1 } : null;
  }
  const calls = lines.length > 0 ? lines.join("\n") : "  none";
  page.recordTold = true;
  return `the step's calls and banners, from its start (${new Date(since).toISOString()}):\n${calls}\n${await pageState(page)}`;
}

// In the page: what pageState tells of it.
function readPageState(name) {
  const words = (el) => (el?.textContent ?? "").replace(/\s+/g, " ").trim();
  const dialogs = [...document.querySelectorAll('[role="dialog"]')];
  const roots = dialogs.length > 0 ? dialogs : [document.body];
  const buttons = roots.flatMap((root) =>
    [...root.querySelectorAll("button")]
      .filter((b) => b.getClientRects().length > 0 && !b.closest("nav"))
      .map((b) => {
        let owner = b.parentElement;
        while (owner && owner !== root && Object.keys(owner.dataset).length === 0) owner = owner.parentElement;
        const of = owner && owner !== root ? `[${Object.entries(owner.dataset).map(([k, v]) => `${k}=${v}`).join(" ")}] ` : "";
        return `${of}${b.getAttribute("aria-label") || words(b)}${b.disabled ? " (disabled)" : ""}`;
      }),
  );
  return {
    screen: document.querySelector("main.main-area")?.dataset.tab ?? words(document.querySelector("h1, h2")),
    dialogs: dialogs.map((d) => words(document.getElementById(d.getAttribute("aria-labelledby"))) || d.getAttribute("aria-label")),
    open: (Array.isArray(window[name]) ? window[name] : []).filter((c) => !c.answered).map((c) => c.command),
    buttons,
  };
}

// The page as it stands: its address and screen, the dialogs open, the calls its own record
// has on their way, the buttons it shows but the navigation's (each under the record it belongs
// to, in a dialog's when one is open) and a picture.
async function pageState(page) {
  if (page.isClosed()) return "the page: closed";
  const picture = screenshotPath(`failed-step-${Date.now()}.png`);
  const pictured = await page.screenshot({ path: picture, fullPage: true }).then(
    () => picture,
    (e) => `none (${e.message.split("\n")[0]})`,
  );
  // A page that no longer answers (a renderer stuck) is told as such within the one bound.
  const seen = await withinBound("the page's state", page.evaluate(readPageState, CALL_RECORD), () => "the page does not answer").catch(
    (e) => ({ error: e.message.split("\n")[0] }),
  );
  if (seen.error) return `the page: ${page.url()}, not readable (${seen.error}); picture: ${pictured}`;
  return [
    `the page: ${page.url()}, screen ${seen.screen || "none"}`,
    `  dialogs open: ${seen.dialogs.join("; ") || "none"}`,
    `  calls on their way in its record: ${seen.open.join(", ") || "none"}`,
    `  buttons: ${seen.buttons.join(" | ") || "none"}`,
    `  picture: ${pictured}`,
  ].join("\n");
}

// Every page of the context records its uncaught errors and each backend call that failed
// without the test saying it would (`page.allowFailure`), in `page.problems`.
function watch(page) {
  const problems = [];
  const allowed = [];
  // What the test waits for before reading the failures, by the command each is for.
  const pending = new Map();
  const failures = [];
  const expected = ({ command, message }) =>
    (NOT_BUILT_YET.includes(command) && message === notFoundText(command)) ||
    allowed.some((a) => a.command === command && a.message === message);
  const failed = (failure) => {
    failures.push(failure);
    if (!expected(failure)) problems.push(`${failure.command} failed: ${failure.message}`);
  };
  // A call is pending from the moment it is sent until its answer has been read, or it has
  // failed: a step that waits for the page's calls waits for those still on their way too.
  const sent = new Map();
  const answered = (request) => {
    sent.get(request)?.();
    sent.delete(request);
  };
  // Every call with what became of it, for the record of a step that fails.
  const log = [];
  const logged = new Map();
  const ended = (request, outcome) => {
    const call = logged.get(request);
    if (!call) return;
    logged.delete(request);
    Object.assign(call, { outcome, endAt: Date.now() });
  };
  page.callLog = log;
  page.stepStart = Date.now();
  page.on("pageerror", (e) => problems.push(String(e)));
  // A renderer the machine ended (its memory taken by a build) leaves the page blank while every
  // wait of the step goes on to its bound: the record tells it.
  page.on("crash", () => {
    problems.push("the page's renderer crashed");
    log.push({ command: "(the page's renderer crashed)", args: "", sentAt: Date.now(), outcome: "every call on its way lost" });
  });
  // A closed page never hears of the calls it left on their way.
  page.on("close", () => [...sent.keys()].forEach(answered));
  page.on("request", (request) => {
    if (!isCall(request.url())) return;
    const call = { command: commandOf(request.url()), args: argumentsOf(request), sentAt: Date.now(), outcome: "on its way" };
    log.push(call);
    logged.set(request, call);
    const onItsWay = new Promise((resolve) => sent.set(request, resolve));
    pending.set(onItsWay, commandOf(request.url()));
    onItsWay.finally(() => pending.delete(onItsWay));
  });
  page.on("response", (response) => {
    if (!isCall(response.url())) return;
    const read = callOutcome(response).then((outcome) => {
      ended(response.request(), outcome.ok ? (outcome.unread ? "answered, unread: the page went on" : "answered") : `refused: ${outcome.message}`);
      return outcome.ok || failed(outcome);
    });
    pending.set(read, commandOf(response.url()));
    read.finally(() => {
      pending.delete(read);
      answered(response.request());
    });
  });
  page.on("requestfailed", (request) => {
    if (!isCall(request.url())) return;
    answered(request);
    const errorText = request.failure()?.errorText ?? "unknown";
    ended(request, `failed: ${errorText}`);
    // A reload or sign-out navigation cancels the calls still in flight: the page that made
    // them is gone and never sees an answer, so that is no failure of the backend. A backend
    // that dies or hangs up shows as a reset or an empty response instead.
    if (errorText === "net::ERR_ABORTED") return;
    failed({ command: commandOf(request.url()), message: `request failed: ${errorText}` });
  });
  page.problems = problems;
  // The failed calls seen so far, expected or not.
  page.failedCalls = failures;
  // The page's own record says when the page has its answers; the answers read here follow.
  page.settleCalls = async () => {
    await answered(page);
    await withinBound("the page's calls read", Promise.all([...pending.keys()]), () => `unread: ${[...new Set(pending.values())].join(", ")}`);
    stepEnded(page);
  };
  // A failure this test provokes on purpose: the command and its exact text. It is allowed
  // until `end()` of the answer, awaited after the step that expects it (the calls on their way
  // answer first).
  page.allowFailure = (command, message) => {
    if (typeof message !== "string" || message === "") throw new Error(`the allowed failure of ${command} names no text`);
    const allowance = { command, message };
    allowed.push(allowance);
    return {
      end: async () => {
        await page.settleCalls();
        allowed.splice(allowed.indexOf(allowance), 1);
      },
    };
  };
  return page;
}

// The answer to the page's next call of `command` (or of one of a list of commands) for which
// `test`, given the response, holds, within the one bound; a time-out names the command.
export function answerTo(page, command, test = () => true) {
  const commands = [command].flat();
  return page.waitForResponse((r) => isCall(r.url()) && commands.includes(commandOf(r.url())) && test(r)).catch((e) => {
    throw new Error(`no answer to ${commands.join(" or ")}: ${e.message}`, { cause: e });
  });
}

// Every command the page sends from now on, with the arguments it sent and whether its answer
// has arrived.
export function recordCalls(page) {
  const calls = [];
  const byRequest = new Map();
  page.on("request", (request) => {
    const m = /\/invoke\/([^/?]+)/.exec(new URL(request.url()).pathname);
    if (!m) return;
    const call = { command: decodeURIComponent(m[1]), args: JSON.parse(request.postData() || "{}"), done: false };
    calls.push(call);
    byRequest.set(request, call);
  });
  const finish = (request) => {
    const call = byRequest.get(request);
    if (call) call.done = true;
  };
  page.on("requestfinished", finish);
  page.on("requestfailed", finish);
  return calls;
}

// One Chromium serves the journeys: the one run.mjs started for the whole run, else one for this
// file, started on first use. Starting Chromium costs a journey seconds of a two-core machine.
let browserOnce = null;
function sharedBrowser() {
  const endpoint = process.env[BROWSER_ENDPOINT_VAR];
  browserOnce ??= endpoint ? chromium.connect(endpoint) : chromium.launch(launchOptions);
  return browserOnce;
}
// Hooked when a journey file loads it, so that it runs after the file's last journey.
after(async () => {
  if (browserOnce) await (await browserOnce).close();
});

// A fresh context each time: it shares no storage, cookies or cache with any other journey's.
export async function startBrowser({ viewport = { width: 1280, height: 800 } } = {}) {
  const browser = await sharedBrowser();
  const context = await browser.newContext({
    locale: LOCALE,
    timezoneId: TIME_ZONE,
    viewport,
  });
  // Every wait of Playwright's (a locator's, an action's, a page's load) under the one bound.
  context.setDefaultTimeout(WAIT_MS);
  context.setDefaultNavigationTimeout(WAIT_MS);
  await context.addInitScript(recordBrowserBubbles);
  await context.addInitScript(recordNoticesAndPresses);
  await context.addInitScript((name) => {
    window[name] = [];
  }, CALL_RECORD);
  const pages = [];
  for (const page of context.pages()) pages.push(watch(page));
  context.on("page", (page) => pages.push(watch(page)));
  // What went wrong on any page, once the calls on their way have answered.
  async function problems() {
    await Promise.all(pages.map((p) => p.recordKept));
    await Promise.all(pages.map((p) => p.settleCalls()));
    return pages.flatMap((p) => p.problems);
  }
  const close = () => context.close();
  return { context, problems, close };
}

// Both together for one test file; `t.after` fails the test on any problem of its pages and
// tears them down.
export async function setup(t, { env = {}, viewport } = {}) {
  const backend = await startBackend(env);
  const browser = await startBrowser({ viewport });
  t.after(async () => {
    // A journey that failed tells each page's record of its last step, where its failure did
    // not already, and the calls its pages still waited for as it ended.
    for (const page of browser.context.pages()) {
      if (t.passed === false && !page.recordTold) {
        for (const line of (await stepRecord(page).catch((e) => `no record: ${e.message}`)).split("\n")) t.diagnostic(line);
      }
      const seen = await pageCalls(page).catch(() => null);
      if (seen?.open.length > 0) t.diagnostic(`${page.url()}: calls on their way at the end: ${seen.open.join(", ")}`);
    }
    let problems;
    try {
      problems = await browser.problems();
    } finally {
      await browser.close();
      await backend.stop();
    }
    assert.deepEqual(problems, [], "the pages met errors or failed backend calls");
  });
  return { backend, browser };
}

export async function openPage(context, url) {
  const page = await context.newPage();
  // The context watches every page it opens (startBrowser).
  if (!page.problems) throw new Error("a page opened outside startBrowser's context");
  await page.goto(url);
  // Every page asks the backend something as it starts: a page whose record stays empty keeps
  // none, and every wait for its answers would pass at once. Looked at beside the journey, so
  // that opening a page waits for its load alone (a journey allows the first calls' refusals
  // right after); a page closed first is not looked at.
  page.recordKept = until(
    "the page keeping its record of calls",
    async () => page.isClosed() || (await pageCalls(page))?.last.length > 0,
  ).catch((e) => page.problems.push(e.message));
  return page;
}

export function screenshotPath(name) {
  mkdirSync(outDir, { recursive: true });
  return join(outDir, name);
}

// --- page steps -------------------------------------------------------------------------------

// Every page notes the browser's own validation bubbles: the browser checks a form that it was
// left to check, and says so in its language while no banner of the page speaks.
function recordBrowserBubbles() {
  window.__browserBubbles = [];
  document.addEventListener(
    "invalid",
    (e) => {
      if (document.querySelector(".banner-error")) return;
      const field = e.target;
      window.__browserBubbles.push(`${field.name || field.getAttribute("aria-label") || field.tagName}: ${field.validationMessage}`);
    },
    true,
  );
}

// Every page notes each change of the notices and red banners it shows, and where each press
// of the mouse went (the element under it, disabled or not, and whether a click followed), with
// its time, for the record of a step that fails: a notice replaced or never shown, a click that
// reached no button.
function recordNoticesAndPresses() {
  window.__talvikSeen = [];
  let last = "[]";
  const look = () => {
    const shown = [...document.querySelectorAll(".banner-notice, .banner-error")].map(
      (b) => `${b.classList.contains("banner-notice") ? "notice" : "banner"} «${(b.querySelector("span")?.textContent ?? "").replace(/\s+/g, " ").trim()}»`,
    );
    const now = JSON.stringify(shown);
    if (now === last) return;
    last = now;
    window.__talvikSeen.push({ at: Date.now(), shown });
  };
  new MutationObserver(look).observe(document, { subtree: true, childList: true, characterData: true });
  const named = (el) => {
    const target = el instanceof Element ? (el.closest("button, a, input, select, textarea, [role]") ?? el) : null;
    if (!target) return String(el?.nodeName ?? "nothing");
    const words = (target.getAttribute("aria-label") || target.textContent || "").replace(/\s+/g, " ").trim().slice(0, 40);
    return `${target.tagName.toLowerCase()} «${words}»${target.disabled ? " (disabled)" : ""}`;
  };
  for (const type of ["pointerdown", "pointerup", "click"])
    window.addEventListener(
      type,
      (e) => window.__talvikSeen.push({ at: Date.now(), input: `${type}${e.detail > 1 ? ` (half ${e.detail} of a double click)` : ""} on ${named(e.target)}` }),
      true,
    );
}

// The bubbles the browser showed on this page so far.
export const browserBubbles = (page) => page.evaluate(() => window.__browserBubbles ?? []);

// The green notice and the red banner with exactly this text; on a miss the banner's actual
// text is in the failure. A bubble of the browser in the banner's place fails the step at once.
// Both come with an answer of the backend: they are looked for once the page's calls have theirs.
export const notice = (page, text) =>
  afterAnswers(page, () => page.locator(".banner-notice").getByText(text, { exact: true }).waitFor());
export async function refusal(page, text) {
  const banner = page.locator(".banner-error");
  const outcome = await afterAnswers(page, async () => {
    try {
      const answer = await page.waitForFunction(
        (wanted) => {
          if (window.__browserBubbles?.length > 0) return { bubbles: window.__browserBubbles };
          const shown = document.querySelector(".banner-error > span");
          return shown?.textContent.replace(/\s+/g, " ").trim() === wanted && { shown: true };
        },
        `تنبيه: ${text}`,
      );
      return await answer.jsonValue();
    } catch (e) {
      throw new Error(`${e.message}\nthe banner reads: ${JSON.stringify(await banner.allInnerTexts())}`);
    }
  });
  if (outcome.bubbles) throw new Error(`the browser showed its own validation message: ${JSON.stringify(outcome.bubbles)}`);
}

// The box of the minus and the box of the digits after it, in the first text node under the
// locator that begins with a minus and holds `text`.
async function minusAndDigits(locator, text) {
  await locator.getByText(text, { exact: false }).first().waitFor();
  return locator.evaluate((root, wanted) => {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    let node = walker.nextNode();
    while (node && !(node.textContent.startsWith("-") && node.textContent.includes(wanted))) node = walker.nextNode();
    if (!node) return null;
    const box = (from, to) => {
      const range = document.createRange();
      range.setStart(node, from);
      range.setEnd(node, to);
      return range.getBoundingClientRect().toJSON();
    };
    return { text: node.textContent, minus: box(0, 1), digits: box(1, node.textContent.length) };
  }, text);
}

// A signed figure on the screen reads with its minus left of the digits, as a left-to-right
// figure is read inside the right-to-left page.
export async function readsMinusFirst(locator, text, what) {
  const found = await minusAndDigits(locator, text);
  assert.ok(found, `${what}: a figure beginning with a minus holds ${text}`);
  assert.equal(found.text, text, what);
  assert.ok(
    found.minus.right <= found.digits.left + 0.5,
    `${what}: the minus (${JSON.stringify(found.minus)}) is left of the digits (${JSON.stringify(found.digits)})`,
  );
}

// Until the control is there and can be pressed, without pressing it (a trial click would send
// the pointer's events to the page, blocked, and move the pointer there).
export async function enabled(target) {
  await target.waitFor();
  await until("the control enabled", () => target.isEnabled());
}

// A double click whose second half reaches the page only once `between()` holds: a person's
// double click on a page that answered before the hand came down again, or a driver the machine
// held between the two halves. The first half is an ordinary click, which leaves the pointer
// where it pressed; the second half is pressed there, so `between()` must not move the pointer.
export async function lateDoubleClick(page, target, between) {
  await target.click();
  await between();
  await page.mouse.down({ clickCount: 2 });
  await page.mouse.up({ clickCount: 2 });
}

// Closes the red banner and the green notice where either is shown.
export async function closeBanners(page) {
  for (const name of ["إغلاق التنبيه", "إغلاق الرسالة"])
    for (const button of await page.getByRole("button", { name }).all()) await button.click();
}

// One cash sale as the counter makes it, through a caller from asOwner or the like: the cart
// priced first, then paid in cash to the cent. `lines` are [product, quantity] pairs.
export async function cashSale(call, lines, { customerId = null } = {}) {
  const request = { items: lines.map(([p, quantity]) => ({ productId: p.id, quantity, modifiers: [] })), discountCents: 0 };
  const extras = { customerId, couponCode: null, redeemReward: false };
  const priced = await call("recalculate_cart", { request, extras });
  const total = priced.grandTotalCents;
  return call("complete_sale", {
    request: { ...request, payments: [{ paymentMethod: "CASH", amountCents: total }], expectedTotalCents: total, clientRequestId: randomUUID() },
    extras,
  });
}

export const OWNER = { username: "owner", fullName: "المالك", pin: "2468" };

export async function firstRun(page, { kind = "كافيه", pin = OWNER.pin } = {}) {
  await page.getByRole("heading", { name: "نوع المحل" }).waitFor();
  await page.getByRole("radio", { name: kind }).click();
  await page.getByRole("heading", { name: "حساب المالك" }).waitFor();
  await page.getByLabel("رمز الدخول (PIN)").fill(pin);
  await page.getByRole("button", { name: "إنشاء الحساب وبدء التشغيل" }).click();
  await afterAnswers(page, () => page.getByRole("navigation", { name: "الشاشات" }).waitFor());
  // The first screen's loads answer before the journey acts beside the page: a step that ends
  // the session (a new PIN, a restore) would otherwise fail the loads still on their way.
  await page.settleCalls();
}

export async function signIn(page, username, pin) {
  await page.getByRole("heading", { name: "تسجيل دخول نقطة البيع" }).waitFor();
  await page.getByLabel("اسم المستخدم").fill(username);
  await page.getByLabel("رمز الدخول (PIN)").fill(pin);
  await page.getByRole("button", { name: "دخول النظام" }).click();
}

// Signing out ends the session: the page's calls on their way answer first, since the backend
// refuses a call of an ended session.
export async function signOut(page) {
  await page.settleCalls();
  await page.getByRole("button", { name: "خروج" }).click();
  await afterAnswers(page, () => page.getByRole("heading", { name: "تسجيل دخول نقطة البيع" }).waitFor());
}

// Opens a shift from the header with the float typed in pounds.
export async function openShift(page, floatText) {
  await page.getByRole("button", { name: "فتح وردية جديدة" }).click();
  const dialog = page.getByRole("dialog", { name: "فتح وردية جديدة" });
  await dialog.getByLabel("عهدة البداية (ج.م)").fill(floatText);
  await dialog.getByRole("button", { name: "تأكيد الفتح" }).click();
  await afterAnswers(page, () => dialog.waitFor({ state: "detached" }));
}

// A tile's click reaches the cart only once the product's options come back from the backend, so
// a step that clicks a tile again, or acts on the cart, first sees the line at the quantity it made.
export async function addFromTile(page, name, quantity) {
  await page.locator(`.pos-tile[data-product="${name}"]`).click();
  await page.locator(`.pos-line[data-line="${name}"] .pos-line-qty`).getByText(String(quantity), { exact: true }).waitFor();
}

export async function openTab(page, key) {
  await page.locator(`nav .nav-item[data-tab="${key}"]`).click();
  await page.locator(`main.main-area[data-tab="${key}"]`).waitFor();
}

export async function navKeys(page) {
  return page.locator("nav .nav-item").evaluateAll((items) => items.map((i) => i.dataset.tab));
}

// A backend session for seeding: the owner's, made through the same commands the page uses.
export async function ownerToken(backend, pin = OWNER.pin) {
  const session = await backend.invoke("login", { input: { username: OWNER.username, pin } });
  return session.sessionToken;
}

// Seeding as the owner: `call` runs a command with the owner's token; `product` makes a
// product of a category at a price, with no cost and no stock kept.
export async function asOwner(backend) {
  const token = await ownerToken(backend);
  const call = (command, args = {}) => backend.invoke(command, { sessionToken: token, ...args });
  const product = (categoryId, name, sellingPriceCents) =>
    call("create_product", { input: { categoryId, name, costPriceCents: 0, sellingPriceCents, stock: 0, trackInventory: false } });
  return { token, call, product };
}

// A fresh till with two drinks on the menu (شاي 15.00, لاتيه 45.00), the owner signed in again
// so that the grid shows them.
export async function tillWithDrinks(t) {
  const { backend, browser } = await setup(t);
  const page = await openPage(browser.context, backend.url);
  await firstRun(page);
  const { call, product } = await asOwner(backend);
  const drinks = await call("create_category", { input: { name: "مشروبات" } });
  const tea = await product(drinks.id, "شاي", 1500);
  const latte = await product(drinks.id, "لاتيه", 4500);
  await page.reload();
  await signIn(page, OWNER.username, OWNER.pin);
  return { backend, browser, page, call, tea, latte };
}

// Clicks the close of a shift; the shift report the page then asks to print fails for want of
// a receipt printer, which the page lets pass in silence.
export async function closeWithoutPrinter(page, confirm) {
  const printed = answerTo(page, "print_shift_report");
  const noPrinter = page.allowFailure("print_shift_report", "No enabled printer configured for role 'RECEIPT'");
  await confirm.click();
  await printed;
  await noPrinter.end();
}

// Closes the open shift from the header with the counted cash left in the drawer; answers the
// reconciliation's rows by name. This till has no receipt printer for the shift report.
export async function closeShiftKeepingAll(page, countedText) {
  await page.locator(".shift-block").getByRole("button", { name: "إغلاق الوردية" }).click();
  const close = page.getByRole("dialog", { name: "إغلاق الوردية وترحيل الدرج" });
  await close.getByLabel("المبلغ الفعلي المعدود بالدرج (ج.م)").fill(countedText);
  await close.getByLabel("كلها هتفضل في الدرج", { exact: false }).check();
  await closeWithoutPrinter(page, close.getByRole("button", { name: "تأكيد إغلاق الوردية" }));
  return (name) => close.locator(`.recon-row[data-row="${name}"]`);
}
