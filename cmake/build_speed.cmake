# Build speed: the heavy headers nearly every file includes are compiled once per target
# (precompiled headers), the tests' own code is only lightly optimised, and the executables
# link with mold or lld when one is installed.
#
# Included at the end of the top-level CMakeLists.txt, once every target exists.

# The tests' own code needs only light optimisation: what they test is the core library,
# which keeps the build's flags. So in an optimised build the test sources compile at -O1 (g++
# takes the last -O it is given), which roughly halves their compile time, and they use the
# precompiled header there too. The core does not: with a precompiled header, g++ 12 at -O3
# reports false -Warray-bounds warnings inside the standard library that it leaves out without
# one. At -O1 it reports them only where a long temporary string has text added to it: the
# tests build such strings with fmt::format.
string(TOUPPER "${CMAKE_BUILD_TYPE}" talvik_build_type)
if(talvik_build_type MATCHES "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$")
  set(talvik_optimised ON)
else()
  set(talvik_optimised OFF)
endif()
option(TALVIK_PCH "Precompile the headers nearly every source file includes" ON)
set(TALVIK_LINKER "" CACHE STRING "Linker for the executables: mold, lld, bfd (empty: the fastest installed)")

if(talvik_optimised)
  foreach(target IN ITEMS talvik_test_support talvik_tests talvik_window_tests)
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE -O1)
    endif()
  endforeach()
endif()

if(TALVIK_PCH)
  # The standard library, fmt, JSON and the SQLite layer (which brings the error type): what
  # the sources include most, and what costs the most to parse.
  set(TALVIK_PCH_HEADERS
    <algorithm> <chrono> <cstdint> <filesystem> <functional> <memory> <optional> <span> <string>
    <string_view> <unordered_map> <utility> <variant> <vector>
    <fmt/format.h> <nlohmann/json.hpp> <infrastructure/persistence/sqlite.hpp>)
  if(NOT talvik_optimised)
    target_precompile_headers(talvik_core PRIVATE ${TALVIK_PCH_HEADERS})
  endif()
  # The tests compile with the test-support library's flags, so they share its header, which
  # adds GoogleTest.
  target_precompile_headers(talvik_test_support PRIVATE ${TALVIK_PCH_HEADERS} <gtest/gtest.h>
    <gmock/gmock.h>)
  target_precompile_headers(talvik_tests REUSE_FROM talvik_test_support)
  # The benchmarks keep the build's own optimisation, so they share the header only where the
  # flags are the same.
  if(TARGET talvik_bench AND NOT talvik_optimised)
    target_precompile_headers(talvik_bench REUSE_FROM talvik_test_support)
  endif()
endif()

# Sources compile in batches (a unity build): each batch parses the headers and instantiates
# the templates that its files share (fmt, JSON, the SQLite layer; for the tests GoogleTest and
# the fixtures) once, and that share is most of a batch's compile time: two batches compiled as
# one take about 60 % of their time apart. So a target has few batches, enough to keep two
# cores busy while both builds run side by side, rather than one per core of a large machine.
# A file's batch follows from a hash of its path, so a new file joins one batch and leaves the
# others as they were. Two files of one target must not define the same name in their
# anonymous namespaces (they may share a batch): rename one, share it through a header, or keep
# a file out with SKIP_UNITY_BUILD_INCLUSION. -DTALVIK_UNITY=OFF compiles every file alone,
# which also shows a missing include.
option(TALVIK_UNITY "Compile the sources in batches (unity build)" ON)
set(TALVIK_UNITY_BATCHES 8 CACHE STRING
  "Number of batches of the core's and the tests' unity builds (the smaller targets have fewer)")
function(talvik_unity_batches target root batches)
  get_target_property(files ${target} SOURCES)
  foreach(file IN LISTS files)
    file(RELATIVE_PATH relative ${root} ${file})
    # Generated sources (the embedded migrations and assets) stay alone: they are large and
    # exist only once the build has made them.
    if(relative MATCHES "^\\.\\./")
      set_property(SOURCE ${file} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    # The namespace commands::auth, which the login commands' files open and include, would
    # hide the services' ::auth from the other command files of a batch: the files that open
    # or include it compile in a batch of their own (read when the build is configured).
    file(STRINGS ${file} opens_commands_auth LIMIT_COUNT 1
      REGEX "^(#include \"commands/auth(_admin)?\\.hpp\"|namespace commands::auth)")
    if(opens_commands_auth)
      set_property(SOURCE ${file} PROPERTY UNITY_GROUP ${target}_commands_auth)
      continue()
    endif()
    string(MD5 hash "${relative}")
    string(SUBSTRING "${hash}" 0 6 hash)
    math(EXPR batch "0x${hash} % ${batches}")
    set_property(SOURCE ${file} PROPERTY UNITY_GROUP ${target}_${batch})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # g++ does not warn when a class derives from one in the anonymous namespace of the file it
  # compiles, but does once that file is included into a batch.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()
if(TALVIK_UNITY)
  talvik_unity_batches(talvik_tests ${CMAKE_SOURCE_DIR}/tests ${TALVIK_UNITY_BATCHES})
  talvik_unity_batches(talvik_core ${CMAKE_SOURCE_DIR}/src ${TALVIK_UNITY_BATCHES})
  talvik_unity_batches(talvik_test_support ${CMAKE_SOURCE_DIR}/tests 2)
  foreach(target IN ITEMS talvik_window talvik_window_tests)
    if(TARGET ${target})
      talvik_unity_batches(${target} ${CMAKE_SOURCE_DIR} 1)
    endif()
  endforeach()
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
