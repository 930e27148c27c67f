# Platform layers: the loopback bridge and the asset decoder inside talvik_core, and the
# GTK/WebKit window shell as a library of its own, so that the core and its tests never need a
# display or the GTK stack.

pkg_check_modules(TALVIK_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(TALVIK_BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
target_link_libraries(talvik_core PUBLIC PkgConfig::TALVIK_HTTPLIB PkgConfig::TALVIK_BROTLIDEC)

pkg_check_modules(TALVIK_WEBKIT REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)

file(GLOB_RECURSE TALVIK_WINDOW_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/infrastructure/platform/window/*.cpp)
add_library(talvik_window STATIC ${TALVIK_WINDOW_SOURCES})
target_compile_options(talvik_window PRIVATE ${TALVIK_WARNINGS})
target_link_libraries(talvik_window PUBLIC talvik_core PkgConfig::TALVIK_WEBKIT)

# The window test runs the real window, so it is its own executable (the main test binary must
# not need GTK). xvfb-run gives it a display of its own; without one it skips.
set(TALVIK_WINDOW_TEST_DIR ${CMAKE_SOURCE_DIR}/tests/infrastructure/platform/window)
file(GLOB TALVIK_WINDOW_TEST_SOURCES CONFIGURE_DEPENDS ${TALVIK_WINDOW_TEST_DIR}/*.cpp)
add_executable(talvik_window_tests ${TALVIK_WINDOW_TEST_SOURCES})
target_include_directories(talvik_window_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(talvik_window_tests PRIVATE ${TALVIK_WARNINGS})
target_link_libraries(talvik_window_tests PRIVATE talvik_window GTest::gtest GTest::gtest_main)

find_program(TALVIK_XVFB_RUN xvfb-run)
if(TALVIK_XVFB_RUN)
  set(TALVIK_WINDOW_TEST_COMMAND ${TALVIK_XVFB_RUN} -a -s "-screen 0 1920x1080x24"
      $<TARGET_FILE:talvik_window_tests>)
else()
  set(TALVIK_WINDOW_TEST_COMMAND $<TARGET_FILE:talvik_window_tests>)
endif()
# The sanitizer run covers the C++ tests; the real window runs once, in the normal build.
if(NOT TALVIK_SANITIZE)
  add_test(NAME window_smoke COMMAND ${TALVIK_WINDOW_TEST_COMMAND})
  set_tests_properties(window_smoke PROPERTIES
    TIMEOUT 180
    # A case without a display skips: CTest then says Skipped, not Passed.
    SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    # fontconfig and JavaScriptCore keep process-wide caches until exit, which the leak checker
    # of the sanitizer build would report as leaks of the test.
    ENVIRONMENT "NO_AT_BRIDGE=1;LSAN_OPTIONS=suppressions=${TALVIK_WINDOW_TEST_DIR}/lsan.supp")
endif()
