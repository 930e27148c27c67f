// Runs the real backend on the loopback bridge with a fresh data folder and drives the page in
// Debian's Chromium through playwright-core.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

export const TIME_ZONE = "Africa/Cairo";
export const LOCALE = "ar-EG";

const talvik = process.env.TALVIK_BIN;
const browserPath = process.env.CHROMIUM_BIN || "/usr/bin/chromium";
export const outDir = process.env.TALVIK_E2E_OUT || join(tmpdir(), "talvik-e2e");

if (!talvik) throw new Error("TALVIK_BIN must name the built talvik executable");

// `talvik --serve --port 0` in a data folder of its own; resolves once it prints its address.
// `env` adds variables, such as the print server to use.
export async function startBackend(env = {}) {
  const home = mkdtempSync(join(tmpdir(), "talvik-e2e-data-"));
  const child = spawn(talvik, ["--serve", "--port", "0"], {
    env: {
      PATH: process.env.PATH,
      HOME: home,
      XDG_DATA_HOME: join(home, "data"),
      XDG_DOCUMENTS_DIR: join(home, "Documents"),
      TZ: TIME_ZONE,
      LANG: "C.UTF-8",
      LC_ALL: "C.UTF-8",
      ...env,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const address = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`talvik did not start:\n${stderr}`)), 30_000);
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

  async function invoke(command, args = {}) {
    const response = await fetch(`${address.base}invoke/${command}`, {
      method: "POST",
      headers: { "Content-Type": "application/json", "X-Bridge-Key": address.key },
      body: JSON.stringify(args),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${command}: HTTP ${response.status} ${text}`);
    const envelope = JSON.parse(text);
    if (!envelope.success) throw new Error(`${command}: ${envelope.error?.message}`);
    return envelope.data;
  }

  async function stop() {
    if (child.exitCode === null) {
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      const timer = setTimeout(() => child.kill("SIGKILL"), 5_000);
      await exited;
      clearTimeout(timer);
    }
    rmSync(home, { recursive: true, force: true });
  }

  return { url, invoke, stop };
}

// A fresh browser profile each time, so no storage survives from one run to the next.
export async function startBrowser() {
  const profile = mkdtempSync(join(tmpdir(), "talvik-e2e-profile-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: browserPath,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      `--lang=${LOCALE}`,
    ],
    locale: LOCALE,
    timezoneId: TIME_ZONE,
    viewport: { width: 1280, height: 800 },
  });
  context.setDefaultTimeout(15_000);
  async function close() {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  }
  return { context, close };
}

// Both together for one test file; `t.after` tears them down.
export async function setup(t, { env = {} } = {}) {
  const backend = await startBackend(env);
  const browser = await startBrowser();
  t.after(async () => {
    await browser.close();
    await backend.stop();
  });
  return { backend, browser };
}

export async function openPage(context, url) {
  const page = await context.newPage();
  const problems = [];
  page.on("pageerror", (e) => problems.push(String(e)));
  await page.goto(url);
  page.problems = problems;
  return page;
}

export function screenshotPath(name) {
  mkdirSync(outDir, { recursive: true });
  return join(outDir, name);
}

// --- page steps -------------------------------------------------------------------------------

export const OWNER = { username: "owner", fullName: "المالك", pin: "2468" };

export async function firstRun(page, { kind = "كافيه", pin = OWNER.pin } = {}) {
  await page.getByRole("heading", { name: "نوع المحل" }).waitFor();
  await page.getByRole("radio", { name: kind }).click();
  await page.getByRole("heading", { name: "حساب المالك" }).waitFor();
  await page.getByLabel("رمز الدخول (PIN)").fill(pin);
  await page.getByRole("button", { name: "إنشاء الحساب وبدء التشغيل" }).click();
  await page.getByRole("navigation", { name: "الشاشات" }).waitFor();
}

export async function signIn(page, username, pin) {
  await page.getByRole("heading", { name: "تسجيل دخول نقطة البيع" }).waitFor();
  await page.getByLabel("اسم المستخدم").fill(username);
  await page.getByLabel("رمز الدخول (PIN)").fill(pin);
  await page.getByRole("button", { name: "دخول النظام" }).click();
}

export async function signOut(page) {
  await page.getByRole("button", { name: "خروج" }).click();
  await page.getByRole("heading", { name: "تسجيل دخول نقطة البيع" }).waitFor();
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
