#!/usr/bin/env bash
# Fails when a C++ source differs from what clang-format makes of it with the checked-in
# .clang-format; `bash scripts/check-format.sh --fix` rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/*.cpp' 'tests/*.hpp' \
    'bench/*.cpp' 'bench/*.hpp' 'tools/*.cpp')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if clang-format --dry-run --Werror "${files[@]}" 2>/dev/null; then
    echo "Sources are formatted."
else
    echo "Sources differ from .clang-format; run: bash scripts/check-format.sh --fix" >&2
    clang-format --dry-run "${files[@]}" 2>&1 | grep -m 20 'warning:' >&2 || true
    exit 1
fi
