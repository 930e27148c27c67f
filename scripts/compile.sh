#!/usr/bin/env bash
# The test run's compiler launcher: every compile through ccache but a precompiled header's.
# A precompiled header holds the absolute paths of the project headers it was made from, while
# ccache, hashing paths relative to the clone, would hand one made in another clone's folder to
# this one, whose sources then include their own copies of those headers a second time
# ("redefinition of …"). Making the header here costs a few seconds a build.
for arg in "$@"; do
  if [ "$arg" = "c++-header" ] || [ "$arg" = "c-header" ]; then exec "$@"; fi
done
exec ccache "$@"
