# The online platform link: the credential vault on libsecret (the Secret Service) and the HTTP
# client on libcurl in talvik_core.
pkg_check_modules(TALVIK_CONNECTOR REQUIRED IMPORTED_TARGET libsecret-1 libcurl)
target_link_libraries(talvik_core PUBLIC PkgConfig::TALVIK_CONNECTOR)
