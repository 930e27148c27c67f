#!/usr/bin/env bash
# Compiles every shape of tests/core/said_shapes/shapes.cc: the declared one must build and
# every other one must be refused by the compiler.
#   run.sh CXX SOURCE_DIR
set -u
cxx=$1 src=$2
here=$(dirname "$0")
shapes=$(grep -oE '^#elif SHAPE == [0-9]+' "$here/shapes.cc" | grep -oE '[0-9]+$')
check() {
  "$cxx" -std=c++23 -fsyntax-only -I"$src/src" -I"$src/tests" -DSHAPE="$1" "$here/shapes.cc" 2>"$2"
}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
faults=0
if ! check 0 "$out/0.log"; then
  echo "the declared shape does not build:"; cat "$out/0.log"; exit 1
fi
for n in $shapes; do
  if check "$n" "$out/$n.log"; then
    echo "shape $n ($(grep -E "^#elif SHAPE == $n\b" "$here/shapes.cc" | sed 's/.*\/\/ //')) builds"
    faults=$((faults + 1))
  fi
done
[ "$faults" -eq 0 ] && echo "every undeclared shape is refused"
exit "$faults"
