# The page in WebKitGTK, the engine of the program's own window: WebKitWebDriver drives its
# MiniBrowser on a private X server against `talvik --serve` (tests/webkit). It reuses the
# journeys' backend helpers, so it needs their packages.
#
# Included from CMakeLists.txt after e2e.cmake.

if(TALVIK_SANITIZE)
  return()
endif()

add_test(NAME webkit_page
  COMMAND ${CMAKE_COMMAND} -E env
    TALVIK_BIN=$<TARGET_FILE:talvik>
    TALVIK_E2E_OUT=${CMAKE_BINARY_DIR}/webkit
    ${TALVIK_NODE} --test --test-timeout=840000 ${CMAKE_SOURCE_DIR}/tests/webkit/webkit.test.mjs
  WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/webkit)
# One WebKit web process, its network process and the backend: two cores' worth.
set_tests_properties(webkit_page PROPERTIES TIMEOUT 900 PROCESSORS 2)
