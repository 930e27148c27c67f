#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer build, and runs every test of both.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd -P)

# Every phase prints its time as it ends, wall clock and the CPU time its commands used (on an
# idle machine the wall time is about CPU time / cores); the list is printed again at the end.
phase_times=()
read_cpu() {
  # `times` runs in this shell, not in a subshell: its second line is what the children this
  # shell waited for used, user and system.
  times >"$scratch/times"
  cpu_now=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/)
                           printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$scratch/times")
}
phase() {
  local name=$1 start=$SECONDS cpu_start rc=0
  shift
  read_cpu
  cpu_start=$cpu_now
  echo "== $name"
  "$@" || rc=$?
  read_cpu
  local took=$((SECONDS - start)) cpu=$((cpu_now - cpu_start))
  phase_times+=("$(printf '%-38s %3dm%02ds wall %5ds CPU%s' "$name" $((took / 60)) $((took % 60)) \
    "$cpu" "$([ "$rc" -eq 0 ] || echo '  (failed)')")")
  echo "== $name: ${took}s wall, ${cpu}s CPU"
  return "$rc"
}
summary() {
  local total=$SECONDS
  echo "== phases"
  printf '  %s\n' "${phase_times[@]}"
  if [ -s "$scratch/steps" ]; then cat "$scratch/steps"; fi
  printf '  %-38s %3dm%02ds wall\n' "whole run" $((total / 60)) $((total % 60))
  machine_report
  what_failed
}
# What the machine had to give while the run went on, told with the phases, so that a run that
# crawled says why from its own log: the least memory available, and how the processors' time
# went (the processors' ticks in /proc/stat: busy, waiting for the disk, taken by the host of
# a virtual machine for others).
processor_ticks() { awk '/^cpu / { print $2 + $3 + $4 + $7 + $8, $5, $6, $9 }' /proc/stat; }
watch_machine() {
  local least=$memory_mib now
  echo "$least" >"$scratch/least-memory"
  while sleep 5; do
    now=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
    if [ "$now" -lt "$least" ]; then
      least=$now
      echo "$least" >"$scratch/least-memory"
    fi
  done
}
machine_report() {
  [ -s "$scratch/ticks-at-start" ] || return 0
  read -r busy0 idle0 disk0 host0 <"$scratch/ticks-at-start"
  read -r busy idle disk host < <(processor_ticks)
  local all=$(((busy - busy0) + (idle - idle0) + (disk - disk0) + (host - host0)))
  [ "$all" -gt 0 ] || return 0
  printf '  %-38s least memory available %s MiB; processors %d%% busy, %d%% waiting for the disk, %d%% taken by the host\n' \
    "machine" "$(cat "$scratch/least-memory")" $((100 * (busy - busy0) / all)) \
    $((100 * (disk - disk0) / all)) $((100 * (host - host0) / all))
}
# The failures told again at the end of the log.
source "$root/scripts/what-failed.sh"

scratch=$(mktemp -d)
mark_run_start
watcher=
trap 'if [ -n "$watcher" ]; then kill "$watcher" 2>/dev/null || true; fi; summary; rm -rf "$scratch"' EXIT

phase "packages" bash scripts/install-deps.sh

# Includes point down the layers; a file that includes upwards fails the run at once. The C++
# sources keep the checked-in .clang-format.
checks() { bash scripts/check-layers.sh && bash scripts/check-format.sh; }
phase "layer and format checks" checks

# The processors a machine shows are not always the processor time it gives: a virtual
# machine may show eight and run them on two cores' worth, where nice values cannot put the
# journeys first (each processor the build keeps busy takes its share from the host). So the
# cores are measured: one spinning process for each processor shown, for two seconds, and the
# processor time they got.
children_cpu_ms() {
  times >"$scratch/times"
  children_ms=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/)
                              printf "%d", (u[1] * 60 + u[2] + s[1] * 60 + s[2]) * 1000 }' "$scratch/times")
}
measure_cores() {
  local shown i before spinners=()
  shown=$(nproc)
  children_cpu_ms
  before=$children_ms
  for ((i = 0; i < shown; i++)); do
    timeout 2 sh -c 'while :; do :; done' &
    spinners+=($!)
  done
  wait "${spinners[@]}" || true
  children_cpu_ms
  cores=$(((children_ms - before + 1000) / 2000))
  if [ "$cores" -lt 1 ]; then cores=1; fi
  if [ "$cores" -gt "$shown" ]; then cores=$shown; fi
}
measure_cores
jobs=$(nproc)
# The two builds run side by side, each with a job per core unless memory holds fewer. One
# unity file of this tree takes up to 2.4 GiB to compile (the optimised and the sanitizer build
# alike); the journeys, their browser and the tests beside the builds want about 4 GiB.
# Compiles past the memory (these machines have no swap) take the page cache, and every start
# of a journey's backend then reads its 260 MB of libraries from the disk.
memory_mib=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
build_jobs=$(((memory_mib - 4096) / 2 / 2560))
if [ "$build_jobs" -gt "$cores" ]; then build_jobs=$cores; fi
if [ "$build_jobs" -lt 1 ]; then build_jobs=1; fi
# The journeys run as many files at once as the cores allow (tests/e2e/run.mjs).
export TALVIK_CORES=$cores
echo "== machine: $jobs processors shown, $cores cores of processor time, ${memory_mib} MiB of memory available: each build $build_jobs jobs, the tests $jobs"
# Tests never touch the real user folders.
export XDG_DATA_HOME="$scratch/data" XDG_DOCUMENTS_DIR="$scratch/Documents"
export TZ="${TZ:-UTC}"

# ccache when installed. Paths inside the clone are hashed relative to it and the build
# folder's own path not at all, so a clone in any folder hits what another clone or a
# developer's build put in the cache. The cache itself stays where ccache keeps it for this
# user (CCACHE_DIR, else the ccache configuration, else ~/.cache/ccache), outside the clone.
# The sloppiness lets it cache the compiles that use a precompiled header, and files checked
# out a moment ago; the header itself is made by each build (scripts/compile.sh says why).
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
  # This run's hits and misses, apart from the cache's totals.
  export CCACHE_STATSLOG="$scratch/ccache-stats.log"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER="$root/scripts/compile.sh"
    -DCMAKE_CXX_COMPILER_LAUNCHER="$root/scripts/compile.sh")
fi

# The browser journeys need only the application (the page is inside it), the two fakes and
# their own packages, so those are built first, and the journeys start while the rest of the
# build goes on beside them.
journey_programs=(talvik talvik_fake_platform talvik_fake_gdrive talvik_e2e_packages)
build_for_journeys() {
  cmake -S . -B build -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Release &&
    cmake --build build -j "$build_jobs" --target "${journey_programs[@]}"
}
build_normal() { cmake --build build -j "$build_jobs"; }
# Sanitizers find faults of the C++ code, so the sanitizer build is the C++ test binary alone:
# the browser journeys, the window test and the benchmarks run in the normal build only.
build_sanitizer() {
  cmake -S . -B build-sanitize -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=Debug \
    -DTALVIK_SANITIZE=ON -DTALVIK_BUILD_BENCH=OFF &&
    cmake --build build-sanitize -j "$build_jobs" --target talvik_tests
}
# The two builds and their tests run as two chains side by side, each build with a job per core:
# a build alone leaves cores idle while a step runs by itself (the front end's packages and
# bundle, a long batch at the end, the test binary's link), and the browser journeys wait on
# the page more than they compute, using about half of two cores. So the journeys start as
# soon as their programs are built, and every build but that first one runs beside them at the
# lowest priority: the rest of the normal build and the sanitizer chain take only what the
# journeys leave, and the journeys keep the cores whenever they want them. Each chain's lines
# carry its name, and each prints its own steps' wall times as they end (the sanitizer tests'
# time includes their wait for the normal chain).
labelled() {
  local name=$1 rc=0
  shift
  "$@" 2>&1 | sed -u "s/^/[$name] /" || rc=${PIPESTATUS[0]}
  return "$rc"
}
# A step of a chain: its wall time, in the chain's own lines and in the list at the end.
step() {
  local chain=$1 name=$2 start=$SECONDS rc=0
  shift 2
  "$@" || rc=$?
  echo "== $chain: $name: $((SECONDS - start))s wall$([ "$rc" -eq 0 ] || echo " (failed, $rc)")"
  printf '  %-38s %3dm%02ds wall%s\n' "$chain: $name" $(((SECONDS - start) / 60)) \
    $(((SECONDS - start) % 60)) "$([ "$rc" -eq 0 ] || echo '  (failed)')" >>"$scratch/steps"
  return "$rc"
}
# Every test has a time limit of its own (the time_limits test says so); a test added without
# one still fails under its name at this one, not at CI's limit of the whole run.
ctest_limit=(--timeout 900)
# The journeys' lines are kept too, for the failures told again at the end.
test_journeys() {
  local rc=0
  ctest --test-dir build --output-on-failure -R '^e2e_browser$' "${ctest_limit[@]}" |
    tee "$scratch/journeys.out" || rc=${PIPESTATUS[0]}
  if [ "$rc" -ne 0 ]; then touch "$scratch/journeys.failed"; fi
  return "$rc"
}
test_normal() {
  ctest --test-dir build --output-on-failure -j "$jobs" -E '^e2e_browser$' "${ctest_limit[@]}"
}
test_sanitizer() {
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs" "${ctest_limit[@]}"
}
# A build that fails ends its chain; the other chain runs on, so one run shows every failure.
# The sanitizer tests wait for the normal chain's end: some of their cases wait for a daemon of
# their own (the keyring, the print server) within a bound, which a process at the lowest
# priority beside two busy cores could miss.
# The journeys and, beside them at the lowest priority, the rest of the normal build; the other
# tests of the normal build wait for both, as their cases' bounds were set for a machine that
# runs nothing more than the sanitizer build at the lowest priority beside them.
journeys_beside_the_build() {
  local journeys rc=0
  step normal journeys test_journeys &
  journeys=$!
  # In a shell of its own, so that the lowest priority stays with the build.
  (at_lowest_priority step normal build build_normal) || rc=2
  wait "$journeys" || rc=$((rc == 2 ? 2 : 1))
  return "$rc"
}
chain_normal() {
  local rc=0
  if step normal "build for the journeys" build_for_journeys; then
    journeys_beside_the_build || rc=$?
    # A build that failed has no test binaries to run.
    if [ "$rc" -ne 2 ]; then step normal tests test_normal || rc=$?; fi
  else
    rc=1
  fi
  touch "$scratch/normal-chain-ended"
  return "$rc"
}
after_the_normal_chain() {
  while [ ! -e "$scratch/normal-chain-ended" ]; do sleep 2; done
  "$@"
}
chain_sanitizer() {
  step sanitizer build build_sanitizer && step sanitizer tests after_the_normal_chain test_sanitizer
}
at_lowest_priority() {
  renice -n 19 -p "$BASHPID" >/dev/null
  "$@"
}
both_chains() {
  local normal sanitizer rc=0
  labelled normal chain_normal &
  normal=$!
  labelled sanitizer at_lowest_priority chain_sanitizer &
  sanitizer=$!
  wait "$normal" || rc=1
  wait "$sanitizer" || rc=1
  return "$rc"
}
processor_ticks >"$scratch/ticks-at-start"
# Away from the run's output, which a sleeping watcher would otherwise hold open past the end.
watch_machine </dev/null >/dev/null 2>&1 &
watcher=$!
status=0
phase "builds and tests, two chains" both_chains ||
  status=1
if [ -s "$scratch/ccache-stats.log" ]; then ccache --show-log-stats -v | grep -E 'Hits|Misses' || true; fi
exit "$status"
