# The end of a red run's log, sourced by scripts/run-tests.sh and by its test: whoever reads a
# failed run's long log may see only its end, so the failures are told again last, each test's
# name and the first lines of why, without the stack traces. Needs `root` (the clone) and
# `scratch` (the run's own folder).

# Made once as the run starts: a build's list of failed tests counts when written after it. The
# scratch folder's own time will not do, as every file the run makes there renews it, the normal
# chain's end marker among them, just after the normal build's list is written.
mark_run_start() { touch "$scratch/run-started"; }

what_failed() {
  local build list
  if [ -e "$scratch/journeys.failed" ]; then
    echo "== the journeys that failed"
    grep -E "^The journeys('| )" "$scratch/journeys.out" || true
    if grep -q '^✖ failing tests:' "$scratch/journeys.out"; then
      sed -n '/^✖ failing tests:/,$p' "$scratch/journeys.out" |
        grep -v -E '^ +at |^ +\{$|^ +\}$|^ +(generatedMessage|code|actual|expected|operator):' |
        head -n 80
    else
      # Ended before the test runner could list its failures (a limit of the whole run).
      tail -n 40 "$scratch/journeys.out"
    fi
  fi
  for build in build build-sanitize; do
    list="$root/$build/Testing/Temporary/LastTestsFailed.log"
    if [ -s "$list" ] && [ "$list" -nt "$scratch/run-started" ]; then
      echo "== the tests of $build that failed"
      head -n 40 "$list"
    fi
  done
}
