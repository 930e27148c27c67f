# Browser end-to-end tests: playwright-core drives Debian's Chromium against `talvik --serve`.
#
# Included from CMakeLists.txt after ui.cmake. The same file, run as a script
# (cmake -DNPM=… -DDIR=… -DSTAMP=… -P e2e.cmake), installs the tests' npm packages.

if(CMAKE_SCRIPT_MODE_FILE)
  foreach(var NPM DIR STAMP)
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "e2e.cmake: ${var} is not set")
    endif()
  endforeach()
  include(${CMAKE_CURRENT_LIST_DIR}/npm_ci.cmake)
  talvik_npm_ci("${NPM}" "${DIR}" "the browser tests' packages")
  file(LOCK "${TALVIK_NPM_LOCK}" RELEASE)
  file(TOUCH "${STAMP}")
  return()
endif()

# The sanitizer build runs the same page against a slower backend: nothing to add.
if(TALVIK_SANITIZE)
  return()
endif()

if(NOT TALVIK_NPM)
  find_program(TALVIK_NPM npm REQUIRED)
endif()
find_program(TALVIK_CHROMIUM NAMES chromium chromium-browser PATHS /usr/bin)
if(NOT TALVIK_CHROMIUM)
  set(TALVIK_CHROMIUM /usr/bin/chromium)
endif()

set(TALVIK_E2E_DIR ${CMAKE_SOURCE_DIR}/tests/e2e)
set(TALVIK_E2E_OUT ${CMAKE_BINARY_DIR}/e2e)
set(TALVIK_E2E_STAMP ${TALVIK_E2E_OUT}/npm-ci.stamp)

add_custom_command(
  OUTPUT ${TALVIK_E2E_STAMP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TALVIK_E2E_OUT}
  COMMAND ${CMAKE_COMMAND}
    -DNPM=${TALVIK_NPM}
    -DDIR=${TALVIK_E2E_DIR}
    -DSTAMP=${TALVIK_E2E_STAMP}
    -P ${CMAKE_CURRENT_LIST_FILE}
  DEPENDS ${TALVIK_E2E_DIR}/package.json ${TALVIK_E2E_DIR}/package-lock.json ${CMAKE_CURRENT_LIST_FILE}
    ${CMAKE_CURRENT_LIST_DIR}/npm_ci.cmake
  COMMENT "Installing the browser tests' packages"
  VERBATIM)
add_custom_target(talvik_e2e_packages ALL DEPENDS ${TALVIK_E2E_STAMP})

# Screenshots land in TALVIK_E2E_OUT, inside the build folder.
add_test(NAME e2e_browser
  COMMAND ${CMAKE_COMMAND} -E env
    TALVIK_BIN=$<TARGET_FILE:talvik>
    CHROMIUM_BIN=${TALVIK_CHROMIUM}
    TALVIK_E2E_OUT=${TALVIK_E2E_OUT}
    ${TALVIK_NPM} test
  WORKING_DIRECTORY ${TALVIK_E2E_DIR})
# On two cores the journeys run two at a time and take far longer than on eight.
set_tests_properties(e2e_browser PROPERTIES TIMEOUT 2700 PROCESSORS 4)
