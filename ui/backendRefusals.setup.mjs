// Hands the tests the backend's list of refusal texts: the one the build wrote (its path in
// TALVIK_REFUSAL_TEXTS, set by CTest, else the normal build's), which the build makes from the
// declared texts themselves (target talvik_refusal_texts).
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const built = fileURLToPath(new URL("../build/refusals/backend_texts.json", import.meta.url));

export default function setup(project) {
  const written = process.env.TALVIK_REFUSAL_TEXTS || built;
  if (!existsSync(written)) throw new Error(`${written} is missing: build the target talvik_refusal_texts`);
  project.provide("backendRefusals", JSON.parse(readFileSync(written, "utf8")));
}
