# The web front end: built with npm and Vite, every file Brotli-compressed and compiled into
# talvik_core as the embedded asset table.

find_program(TALVIK_NPM npm REQUIRED)
pkg_check_modules(TALVIK_BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)

add_executable(talvik_embed_assets ${CMAKE_SOURCE_DIR}/tools/embed_assets.cpp)
target_compile_options(talvik_embed_assets PRIVATE ${TALVIK_WARNINGS})
target_link_libraries(talvik_embed_assets PRIVATE PkgConfig::TALVIK_BROTLIENC)

set(TALVIK_UI_DIR ${CMAKE_SOURCE_DIR}/ui)
set(TALVIK_UI_OUT ${CMAKE_BINARY_DIR}/ui)
set(TALVIK_UI_EMBEDDED ${TALVIK_UI_OUT}/embedded_assets.cpp)

file(GLOB_RECURSE TALVIK_UI_INPUTS CONFIGURE_DEPENDS
  ${TALVIK_UI_DIR}/src/*
  ${TALVIK_UI_DIR}/public/*)
list(APPEND TALVIK_UI_INPUTS
  ${TALVIK_UI_DIR}/index.html
  ${TALVIK_UI_DIR}/package.json
  ${TALVIK_UI_DIR}/package-lock.json
  ${TALVIK_UI_DIR}/tsconfig.json
  ${TALVIK_UI_DIR}/vite.config.ts)
list(FILTER TALVIK_UI_INPUTS EXCLUDE REGEX "\\.test\\.tsx?$")

add_custom_command(
  OUTPUT ${TALVIK_UI_EMBEDDED}
  COMMAND ${CMAKE_COMMAND}
    -DNPM=${TALVIK_NPM}
    -DUI_DIR=${TALVIK_UI_DIR}
    -DDIST_DIR=${TALVIK_UI_OUT}/dist
    -DEMBED=$<TARGET_FILE:talvik_embed_assets>
    -DOUTPUT=${TALVIK_UI_EMBEDDED}
    -P ${CMAKE_SOURCE_DIR}/cmake/build_ui.cmake
  DEPENDS ${TALVIK_UI_INPUTS} talvik_embed_assets ${CMAKE_SOURCE_DIR}/cmake/build_ui.cmake
    ${CMAKE_SOURCE_DIR}/cmake/npm_ci.cmake
  COMMENT "Building and embedding the web front end"
  VERBATIM)

target_sources(talvik_core PRIVATE ${TALVIK_UI_EMBEDDED})

# Every text the backend can refuse with: the declared texts, listed by a program built from
# their lists (tools/said_list.cpp), with the engine's words for the schema: the page's refusal
# catalogue is tested against it (ui/src/shell/refusals.test.ts).
add_executable(talvik_said_list ${CMAKE_SOURCE_DIR}/tools/said_list.cpp)
target_include_directories(talvik_said_list PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(talvik_said_list PRIVATE fmt::fmt nlohmann_json::nlohmann_json)
target_compile_options(talvik_said_list PRIVATE ${TALVIK_WARNINGS})
find_program(TALVIK_NODE node REQUIRED)
find_program(TALVIK_SQLITE3 sqlite3 REQUIRED)
set(TALVIK_SAID_LIST ${CMAKE_BINARY_DIR}/refusals/said.json)
set(TALVIK_REFUSAL_TEXTS ${CMAKE_BINARY_DIR}/refusals/backend_texts.json)
file(GLOB_RECURSE TALVIK_REFUSAL_INPUTS CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.hpp ${CMAKE_SOURCE_DIR}/src/*.sql)
add_custom_command(
  OUTPUT ${TALVIK_SAID_LIST}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/refusals
  COMMAND talvik_said_list > ${TALVIK_SAID_LIST}
  DEPENDS talvik_said_list
  COMMENT "Listing the declared texts"
  VERBATIM)
add_custom_command(
  OUTPUT ${TALVIK_REFUSAL_TEXTS}
  COMMAND ${TALVIK_NODE} ${CMAKE_SOURCE_DIR}/tools/refusal_texts.mjs ${TALVIK_SAID_LIST}
    ${CMAKE_SOURCE_DIR}/src ${TALVIK_REFUSAL_TEXTS} ${TALVIK_SQLITE3}
  DEPENDS ${TALVIK_SAID_LIST} ${TALVIK_REFUSAL_INPUTS} ${CMAKE_SOURCE_DIR}/tools/refusal_texts.mjs
  COMMENT "Listing the backend's refusal texts"
  VERBATIM)
add_custom_target(talvik_refusal_texts ALL DEPENDS ${TALVIK_REFUSAL_TEXTS})

# The front end's own unit tests (Vitest). The sanitizer build has nothing to add to them.
if(NOT TALVIK_SANITIZE)
  add_test(NAME ui_unit_tests COMMAND ${TALVIK_NPM} test WORKING_DIRECTORY ${TALVIK_UI_DIR})
  # A minute or two on two loaded cores; a run that hangs fails under its name at the limit.
  set_tests_properties(ui_unit_tests PROPERTIES
    ENVIRONMENT "TALVIK_REFUSAL_TEXTS=${TALVIK_REFUSAL_TEXTS}" TIMEOUT 600)
  # The page reads and writes times in the machine's zone; the test files of the modules that do
  # (marked "// @module-tag zone") run again one zone east and one west of UTC, where a local
  # reading and a UTC one part, with the guard case: see zone_run.cmake.
  foreach(zone Africa/Cairo America/Los_Angeles)
    string(REPLACE "/" "_" zone_name ${zone})
    add_test(NAME ui_unit_tests_${zone_name}
      COMMAND ${CMAKE_COMMAND} -DZONE=${zone} -DKIND=vitest -DPROGRAM=${TALVIK_NPM}
        -DSOURCES=${TALVIK_UI_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/zone_run.cmake)
    set_tests_properties(ui_unit_tests_${zone_name} PROPERTIES TIMEOUT 600)
  endforeach()
endif()
