// Hands the tests the backend's list of refusal texts: the one the build wrote (its path in
// TALVIK_REFUSAL_TEXTS, set by CTest), else one read from the sources now, so that a run by
// hand holds the page to the same list.
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { backendRefusalList } from "../tools/refusal_texts.mjs";

const sources = fileURLToPath(new URL("../src", import.meta.url));

export default function setup(project) {
  const written = process.env.TALVIK_REFUSAL_TEXTS;
  let list;
  if (written) {
    if (!existsSync(written)) throw new Error(`${written} is missing: build the target talvik_refusal_texts`);
    list = JSON.parse(readFileSync(written, "utf8"));
  } else {
    list = backendRefusalList(sources);
  }
  project.provide("backendRefusals", list);
}
