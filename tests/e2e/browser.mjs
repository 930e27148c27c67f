// How Chromium is started for the journeys, by run.mjs for the whole run or by a journey file run
// by itself.
import { chromium } from "playwright-core";

export const LOCALE = "ar-EG";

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
