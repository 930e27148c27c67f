# The online platform link: the credential vault on libsecret (the Secret Service) and the HTTP
# client on libcurl in talvik_core. Only the files that include libsecret see its include
# folders, so every other file keeps its compile command (and its cache entries).
pkg_check_modules(TALVIK_SECRET REQUIRED libsecret-1)
pkg_check_modules(TALVIK_CURL REQUIRED libcurl)
target_link_libraries(talvik_core PUBLIC ${TALVIK_SECRET_LINK_LIBRARIES} ${TALVIK_CURL_LINK_LIBRARIES})
set_source_files_properties(
  ${CMAKE_SOURCE_DIR}/src/infrastructure/platform/vault/secret_store.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/keyring.cpp
  ${CMAKE_SOURCE_DIR}/tests/infrastructure/platform/vault/secret_store_test.cpp
  PROPERTIES INCLUDE_DIRECTORIES "${TALVIK_SECRET_INCLUDE_DIRS}")

# The fake platform as a program, for the browser journeys.
add_executable(talvik_fake_platform ${CMAKE_SOURCE_DIR}/tools/fake_platform.cpp)
target_compile_options(talvik_fake_platform PRIVATE ${TALVIK_WARNINGS})
target_link_libraries(talvik_fake_platform PRIVATE talvik_test_support)

# The time zone rules of past days (the owner reports' day bounds) come from Howard Hinnant's tz
# on the system's zone database; the one file that includes it defines USE_OS_TZDB itself, so
# the other files keep their compile commands.
target_link_libraries(talvik_core PUBLIC date-tz)
