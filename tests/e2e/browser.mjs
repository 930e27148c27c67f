// How Chromium is started for the journeys, by run.mjs for the whole run or by a journey file run
// by itself.
import { chromium } from "playwright-core";

export const LOCALE = "ar-EG";

// The one bound of every wait of the journeys, Playwright's own included: a step waits for
// the page's calls to be answered and then for what they bring, and a loaded two-core machine
// answers late, so only a step that never gets there reaches it. Under CI the machine is the
// busiest it will be.
export const WAIT_MS = (process.env.CI === "true" ? 3 : 1) * 60_000;

// Names the websocket of the Chromium that run.mjs started for every journey file.
export const BROWSER_ENDPOINT_VAR = "TALVIK_E2E_BROWSER";

export const launchOptions = {
  executablePath: process.env.CHROMIUM_BIN || "/usr/bin/chromium",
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
};

export { chromium };
