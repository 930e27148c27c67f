# PIN hashing uses bcrypt from libxcrypt.
find_library(TALVIK_LIBCRYPT crypt REQUIRED)
target_link_libraries(talvik_core PUBLIC ${TALVIK_LIBCRYPT})
