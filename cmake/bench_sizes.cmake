# The benchmarks' seeding sizes go through one switch (bench/data_size.hpp): the full data by
# default, small data for CTest's run of every benchmark once. A size written as a bare literal
# beside it would stay full on small data, so this script reads the benchmarks' sources and
# fails for each place that looks like one:
#   - the bound of a recursive CTE in SQL text (the rows it makes), whatever its value;
#   - a named constant, a benchmark's argument or a loop's bound written as a literal of 1,000
#     or more (smaller counts are the data's shape, five lines to a sale, twenty tables).
# Run as: cmake -DSOURCES=<the bench folder> -P bench_sizes.cmake

if(NOT DEFINED SOURCES)
  message(FATAL_ERROR "bench_sizes.cmake: SOURCES is not set")
endif()

file(GLOB files ${SOURCES}/*.cpp ${SOURCES}/*.hpp)
if(NOT files)
  message(FATAL_ERROR "bench_sizes.cmake: no sources under ${SOURCES}")
endif()

set(threshold 1000)
set(faults "")
foreach(file IN LISTS files)
  file(READ ${file} text)
  # One list element per line: the characters a CMake list treats specially are named first.
  string(REPLACE ";" "<semicolon>" text "${text}")
  string(REPLACE "[" "<open>" text "${text}")
  string(REPLACE "]" "<close>" text "${text}")
  string(REPLACE "\\" "<backslash>" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  get_filename_component(name ${file} NAME)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    set(why "")
    if(line MATCHES "SELECT [a-z]+ \\+ 1 FROM [a-z]+ WHERE [a-z]+ <=? [0-9]")
      set(why "a recursive CTE's bound written as a literal")
    elseif(line MATCHES "(constexpr|const) [A-Za-z_:0-9<>]+ [A-Za-z_][A-Za-z_0-9]* = ([0-9][0-9']*)<semicolon>")
      set(literal "${CMAKE_MATCH_2}")
      set(why "a constant")
    elseif(line MATCHES "->Arg\\(([0-9][0-9']*)\\)")
      set(literal "${CMAKE_MATCH_1}")
      set(why "a benchmark's argument")
    elseif(line MATCHES "for \\(.*<semicolon> *[A-Za-z_][A-Za-z_0-9]* <=? ([0-9][0-9']*)<semicolon>")
      set(literal "${CMAKE_MATCH_1}")
      set(why "a loop's bound")
    endif()
    if(why AND DEFINED literal)
      string(REPLACE "'" "" value "${literal}")
      if(value LESS ${threshold})
        set(why "")
      endif()
      unset(literal)
    endif()
    if(why)
      list(APPEND faults "${name}:${number}: ${why}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " shown)
  message(FATAL_ERROR "seeding sizes written beside bench/data_size.hpp (give each its full and "
    "its small value through bench::sized, and bind or format it into the SQL):\n  ${shown}")
endif()
list(LENGTH files count)
message(STATUS "${count} benchmark sources, every seeding size through bench::sized")
