# One zone run, as a script: cmake -DZONE=… -DKIND=gtest|vitest -DPROGRAM=… -DSOURCES=… -P.
#
# The tests that read or write local days and times say so themselves, so a new or renamed one
# cannot drop out of a hand-kept list: a C++ test file by a line starting "// Zone runs:", a
# front-end test file by "// @module-tag zone". Their tests run with TZ=ZONE, together with the
# guard case of each kind, which fails when the machine reads the zone as UTC (only the zone
# runs choose it). A zone the machine lacks makes glibc use UTC without a word, so the zone
# file is checked first as well.

foreach(var ZONE KIND PROGRAM SOURCES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "zone_run.cmake: ${var} is not set")
  endif()
endforeach()

set(zone_dir /usr/share/zoneinfo)
if(DEFINED ENV{TZDIR})
  set(zone_dir $ENV{TZDIR})
endif()
if(NOT EXISTS ${zone_dir}/${ZONE})
  message(FATAL_ERROR "the zone file ${zone_dir}/${ZONE} is missing (Debian package tzdata): "
    "the run would read every time as UTC")
endif()
set(ENV{TZ} ${ZONE})

if(KIND STREQUAL "gtest")
  file(GLOB_RECURSE files ${SOURCES}/*_test.cpp)
  set(patterns ZoneRun.*)
  foreach(file IN LISTS files)
    file(STRINGS ${file} marked REGEX "^// Zone runs:" LIMIT_COUNT 1)
    if(NOT marked)
      continue()
    endif()
    file(STRINGS ${file} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[A-Z_]+\\(([A-Za-z0-9_]+),.*" "\\1" suite "${line}")
      # A parameterised suite's cases are named Prefix/Suite.Case/N.
      list(APPEND patterns ${suite}.* */${suite}.*)
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES patterns)
  list(LENGTH patterns count)
  if(count LESS 2)
    message(FATAL_ERROR "no test file under ${SOURCES} starts a line with \"// Zone runs:\"")
  endif()
  list(JOIN patterns ":" filter)
  # The filter names the guard, which every other run filters out (the machine's own zone may
  # be UTC there); a case disabled in a marked file stays disabled here too.
  execute_process(COMMAND ${PROGRAM} --gtest_filter=${filter} RESULT_VARIABLE rc)
elseif(KIND STREQUAL "vitest")
  file(GLOB_RECURSE files RELATIVE ${SOURCES} ${SOURCES}/src/*.test.ts)
  # The guard; the plain run leaves it out (see package.json).
  set(chosen src/zoneRun.test.ts)
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCES}/${file} marked REGEX "^// @module-tag zone([^-A-Za-z0-9_]|$)" LIMIT_COUNT 1)
    if(marked)
      list(APPEND chosen ${file})
    endif()
  endforeach()
  list(LENGTH chosen count)
  if(count LESS 2)
    message(FATAL_ERROR "no test file under ${SOURCES}/src has a \"// @module-tag zone\" line")
  endif()
  execute_process(COMMAND ${PROGRAM} exec -- vitest run ${chosen}
    WORKING_DIRECTORY ${SOURCES} RESULT_VARIABLE rc)
else()
  message(FATAL_ERROR "zone_run.cmake: KIND is gtest or vitest, not ${KIND}")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the tests failed with TZ=${ZONE} (${rc})")
endif()
