#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer build, and runs every test of both.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Includes point down the layers; a file that includes upwards fails the run at once.
bash scripts/check-layers.sh
# The C++ sources keep the checked-in .clang-format.
bash scripts/check-format.sh

jobs=$(nproc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Tests never touch the real user folders.
export XDG_DATA_HOME="$scratch/data" XDG_DOCUMENTS_DIR="$scratch/Documents"
export TZ="${TZ:-UTC}"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVIK_SANITIZE=ON -DTALVIK_BUILD_BENCH=OFF
cmake --build build-sanitize -j "$jobs"

status=0
echo "== tests: normal build"
ctest --test-dir build --output-on-failure -j "$jobs" || status=1
echo "== tests: sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer)"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" || status=1
exit "$status"
