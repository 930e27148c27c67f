#!/usr/bin/env bash
# The end of a red run's log names every build's failed tests and the journeys that failed, in a
# fake clone whose files carry the times a run gives them: a list older than the run's start is
# one an earlier run left, and is not told.
set -euo pipefail
source "$(dirname "$0")/../../scripts/what-failed.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
faults=0
at() { touch -d "@$1" "$2"; }

# A build's list of failed tests, written at `when`.
failed_list() {
  local build=$1 when=$2
  shift 2
  mkdir -p "$root/$build/Testing/Temporary"
  printf '%s\n' "$@" >"$root/$build/Testing/Temporary/LastTestsFailed.log"
  at "$when" "$root/$build/Testing/Temporary/LastTestsFailed.log"
}
expect() {
  local what=$1 want=$2
  if ! grep -qF -- "$want" <<<"$report"; then
    echo "FAIL: $what: the report does not say \"$want\":"
    sed 's/^/    /' <<<"$report"
    faults=$((faults + 1))
  fi
}
expect_not() {
  local what=$1 unwanted=$2
  if grep -qF -- "$unwanted" <<<"$report"; then
    echo "FAIL: $what: the report says \"$unwanted\""
    faults=$((faults + 1))
  fi
}

start=$(date +%s)

# A run where both builds and the journeys failed, its files written in the order and at the
# times a run writes them: the journeys' lines, the normal build's list, the normal chain's end
# marker, the sanitizer build's list, and last the phase's times, each renewing the scratch
# folder's own time.
root=$work/red scratch=$work/red/scratch
mkdir -p "$scratch"
mark_run_start
at "$start" "$scratch/run-started"
printf '%s\n' "The journeys run 2 files at once" "✖ failing tests:" "" "test at once.spec.mjs:1:1" \
  "✖ a double click does it once (1000ms)" "    at Object.<anonymous> (once.spec.mjs:9:9)" >"$scratch/journeys.out"
touch "$scratch/journeys.failed"
at $((start + 30)) "$scratch"
failed_list build $((start + 60)) "17:Money.RoundsHalfUp" "980:ui_unit_tests" "981:time_limits"
touch "$scratch/normal-chain-ended"
at $((start + 61)) "$scratch"
failed_list build-sanitize $((start + 120)) "3:talvik_tests_shard_2"
touch "$scratch/times"
at $((start + 121)) "$scratch"
report=$(what_failed)
expect "the normal build" "== the tests of build that failed"
for name in Money.RoundsHalfUp ui_unit_tests time_limits; do expect "the normal build" "$name"; done
expect "the sanitizer build" "== the tests of build-sanitize that failed"
expect "the sanitizer build" "talvik_tests_shard_2"
expect "the journeys" "== the journeys that failed"
expect "the journeys" "✖ a double click does it once"
expect "the journeys" "The journeys run 2 files at once"
expect_not "the journeys' stack" "at Object.<anonymous>"

# A run where nothing failed, in a clone whose lists an earlier run left.
root=$work/green scratch=$work/green/scratch
mkdir -p "$scratch"
failed_list build $((start - 3600)) "17:Money.RoundsHalfUp"
failed_list build-sanitize $((start - 3600)) "3:talvik_tests_shard_2"
mark_run_start
at "$start" "$scratch/run-started"
report=$(what_failed)
expect_not "an earlier run's list" "Money.RoundsHalfUp"
expect_not "an earlier run's list" "talvik_tests_shard_2"
expect_not "no journey failed" "journeys"

if [ "$faults" -gt 0 ]; then exit 1; fi
echo "every failure is told, and only this run's"
