// Fails for every test of a build folder that has no time limit of its own, as CTest lists
// them (`ctest --show-only=json-v1`): a test without one that never ends holds the run to CI's
// own limit instead of failing under its name.
// Run as: node time_limits.mjs <ctest> <build folder>
import { execFileSync } from "node:child_process";

const [ctest, build] = process.argv.slice(2);
if (!ctest || !build) throw new Error("usage: node time_limits.mjs <ctest> <build folder>");

const listed = JSON.parse(
  execFileSync(ctest, ["--test-dir", build, "--show-only=json-v1"], { encoding: "utf8", maxBuffer: 256 * 1024 * 1024 }),
);
const limit = (test) => (test.properties ?? []).find((p) => p.name === "TIMEOUT")?.value;
const without = listed.tests.filter((test) => !(limit(test) > 0)).map((test) => test.name);
if (listed.tests.length === 0) {
  console.error(`ctest lists no test in ${build}`);
  process.exit(1);
}
if (without.length > 0) {
  console.error(`tests without a TIMEOUT of their own:\n  ${without.join("\n  ")}`);
  process.exit(1);
}
console.log(`every one of the ${listed.tests.length} tests has a time limit`);
