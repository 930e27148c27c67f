#!/usr/bin/env bash
# Fails when a source file includes a header of a higher layer. The layers, top to bottom:
# main, commands, application, domain and infrastructure (side by side), core.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
    case "$1" in
        main/*) echo 4 ;;
        commands/*) echo 3 ;;
        application/*) echo 2 ;;
        domain/* | infrastructure/*) echo 1 ;;
        core/*) echo 0 ;;
        *) echo -1 ;;
    esac
}

status=0
while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    from=$(rank "${file#src/}")
    to=$(rank "$target")
    [ "$to" -ge 0 ] || continue
    if [ "$to" -gt "$from" ]; then
        echo "include points up: $file includes $target"
        status=1
    fi
done < <(grep -rn --include='*.cpp' --include='*.hpp' --include='*.inc' '^#include "' src)
[ "$status" -eq 0 ] && echo "Includes point down."
exit "$status"
