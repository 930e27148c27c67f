// Names every counter that differs between the repetitions of a benchmark in the JSON of a run
// of talvik_bench (`--benchmark_repetitions=N --benchmark_out=F --benchmark_out_format=json`),
// and every run that ended in an error or left out a repetition. A counter that counts what a
// benchmark worked on (rows read, days sent, acknowledgements, a file's size) reads the same in
// every repetition when each finds its data as its set-up left it; one that moves means that
// the data changed under the benchmark. The counters that measure the run itself are left out.
// Run as: node bench_counters.mjs <the run's JSON>
import { readFileSync } from "node:fs";

// What the run measures rather than counts, by counter name: these differ between
// repetitions by nature.
const MEASURED = new Map([
  // Google Benchmark's own rates.
  ["bytes_per_second", "a rate over the run's time"],
  ["items_per_second", "a rate over the run's time"],
  // Times (timed.hpp, the copies' floor turns, the longest waits and holds).
  ["p50_us", "a time"],
  ["p95_us", "a time"],
  ["floor_ms", "a time"],
  ["per_floor", "a ratio of two times"],
  ["max_lock_wait_ms", "a time"],
  ["longest_sale_ms", "a time"],
  ["longest_sale_lock_wait_us", "a time"],
  ["longest_sale_lock_wait_ms", "a time"],
  ["longest_sale_wait_ms", "a time"],
  ["longest_import_ms", "a time"],
  ["longest_lock_hold_ms", "a time"],
  ["longest_db_lock_ms", "a time"],
  // The counter's sales made while something else ran: as many as fit in its time.
  ["sales", "sales made during a stretch of time"],
  ["sales_during_pulls", "sales made during a stretch of time"],
  ["sales_during_passes", "sales made during a stretch of time"],
  // The process's memory and CPU.
  ["peak_added_MB", "memory"],
  ["lowest_run_peak_MB", "memory"],
  ["idle_heap_MiB", "memory"],
  ["idle_resident_MiB", "memory"],
  ["heap_MiB", "memory"],
  ["resident_MiB", "memory"],
  ["resident_over_idle", "a ratio of memory"],
  ["cpu_percent_of_core", "CPU time"],
  ["wakeups_per_s", "the scheduler's wake-ups over a stretch of time"],
]);

// Counters named as a time or as a ratio of times, whatever the benchmark: a new timing counter
// needs no entry above.
const MEASURED_SHAPES = [/_(us|ms)$/, /(^|_)ratio(_|$)/, /_over_/];
const measured = (key) => MEASURED.has(key) || MEASURED_SHAPES.some((shape) => shape.test(key));

// The keys of a run's record that Google Benchmark writes itself; every other key is a counter.
const RUN_KEYS = new Set([
  "name",
  "family_index",
  "per_family_instance_index",
  "run_name",
  "run_type",
  "repetitions",
  "repetition_index",
  "threads",
  "aggregate_name",
  "aggregate_unit",
  "error_occurred",
  "error_message",
  "iterations",
  "real_time",
  "cpu_time",
  "time_unit",
  "label",
  "big_o",
  "rms",
  "cpu_coefficient",
  "real_coefficient",
  "allocs_per_iter",
  "max_bytes_used",
]);

const file = process.argv[2];
if (!file) throw new Error("usage: node bench_counters.mjs <the run's JSON>");
// Google Benchmark writes a value that is not a number bare (NaN, Infinity), which JSON has no
// word for: each is read as its own text, so that two of them compare equal.
const run = JSON.parse(readFileSync(file, "utf8").replace(/: (-?(?:NaN|Infinity))([,\n])/g, ': "$1"$2'));

// A benchmark's repetitions, in the order they ran.
const repetitions = new Map();
for (const r of run.benchmarks ?? []) {
  if (r.run_type !== "iteration") continue;
  if (!repetitions.has(r.run_name)) repetitions.set(r.run_name, []);
  repetitions.get(r.run_name).push(r);
}
if (repetitions.size === 0) {
  console.error(`${file} holds no benchmark's run`);
  process.exit(1);
}

const faults = [];
let checked = 0;
for (const [name, runs] of repetitions) {
  for (const r of runs.filter((r) => r.error_occurred)) {
    faults.push(`${name}: repetition ${r.repetition_index} ended in an error: ${r.error_message}`);
  }
  const expected = runs[0].repetitions ?? runs.length;
  if (runs.length !== expected) {
    faults.push(`${name}: ${runs.length} of its ${expected} repetitions ran`);
  }
  // The iterations too: a count of what the runs did grows with them.
  const keys = new Set(["iterations"]);
  for (const r of runs) {
    for (const key of Object.keys(r)) if (!RUN_KEYS.has(key) && !measured(key)) keys.add(key);
  }
  for (const key of [...keys].sort()) {
    const values = runs.map((r) => r[key]);
    checked += 1;
    if (values.some((v) => v !== values[0])) {
      faults.push(`${name}: ${key} differs between repetitions: ${values.map(String).join(", ")}`);
    }
  }
}

if (faults.length > 0) {
  console.error(faults.join("\n"));
  process.exit(1);
}
console.log(
  `${repetitions.size} benchmarks, ${checked} counters (iterations included): each the same in every repetition`,
);
