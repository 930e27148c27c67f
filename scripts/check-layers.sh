#!/usr/bin/env bash
# Fails when a source file includes a header of a higher layer. The layers, top to bottom:
# main, commands, application, domain and infrastructure (side by side), core.
set -euo pipefail
cd "$(dirname "$0")/.."

# One awk over every include line: a shell loop forking per line takes a minute on a busy
# machine.
grep -rn --include='*.cpp' --include='*.hpp' --include='*.inc' '^#include "' src | awk '
    function rank(path) {
        if (path ~ /^main\//) return 4
        if (path ~ /^commands\//) return 3
        if (path ~ /^application\//) return 2
        if (path ~ /^(domain|infrastructure)\//) return 1
        if (path ~ /^core\//) return 0
        return -1
    }
    {
        file = $0
        sub(/:.*/, "", file)
        target = $0
        sub(/^[^"]*#include "/, "", target)
        sub(/".*/, "", target)
        from = rank(substr(file, 5))
        to = rank(target)
        if (to >= 0 && to > from) {
            print "include points up: " file " includes " target
            status = 1
        }
    }
    END { exit status }' && echo "Includes point down."
