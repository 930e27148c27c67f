# Build speed: the heavy headers nearly every file includes are compiled once per target
# (precompiled headers, in the unoptimised builds), and the executables link with mold or lld
# when one is installed.
#
# Included at the end of the top-level CMakeLists.txt, once every target exists.

# Only where the build does not optimise: with a precompiled header, g++ 12 at -O3 reports false
# -Warray-bounds warnings inside the standard library that it leaves out without one.
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(talvik_pch_default ON)
else()
  set(talvik_pch_default OFF)
endif()
option(TALVIK_PCH "Precompile the headers nearly every source file includes" ${talvik_pch_default})
set(TALVIK_LINKER "" CACHE STRING "Linker for the executables: mold, lld, bfd (empty: the fastest installed)")

if(TALVIK_PCH)
  # The standard library, fmt, JSON and the SQLite layer (which brings the error type): what
  # the sources include most, and what costs the most to parse.
  set(TALVIK_PCH_HEADERS
    <algorithm> <chrono> <cstdint> <filesystem> <functional> <memory> <optional> <span> <string>
    <string_view> <unordered_map> <utility> <variant> <vector>
    <fmt/format.h> <nlohmann/json.hpp> <infrastructure/persistence/sqlite.hpp>)
  target_precompile_headers(talvik_core PRIVATE ${TALVIK_PCH_HEADERS})
  # The tests and the benchmarks compile with the test-support library's flags, so they share
  # its header, which adds GoogleTest.
  target_precompile_headers(talvik_test_support PRIVATE ${TALVIK_PCH_HEADERS} <gtest/gtest.h>
    <gmock/gmock.h>)
  target_precompile_headers(talvik_tests REUSE_FROM talvik_test_support)
  if(TARGET talvik_bench)
    target_precompile_headers(talvik_bench REUSE_FROM talvik_test_support)
  endif()
endif()

if(NOT TALVIK_LINKER)
  find_program(TALVIK_MOLD mold)
  find_program(TALVIK_LLD ld.lld)
  if(TALVIK_MOLD)
    set(TALVIK_LINKER mold)
  elseif(TALVIK_LLD)
    set(TALVIK_LINKER lld)
  endif()
endif()
if(TALVIK_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=${TALVIK_LINKER} TALVIK_LINKER_WORKS_${TALVIK_LINKER})
  if(TALVIK_LINKER_WORKS_${TALVIK_LINKER})
    get_property(talvik_targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS talvik_targets)
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "EXECUTABLE")
        target_link_options(${target} PRIVATE -fuse-ld=${TALVIK_LINKER})
      endif()
    endforeach()
  endif()
endif()
