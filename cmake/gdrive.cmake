# The fake Google as a program, for the browser journeys (tools/fake_gdrive.cpp says how).
add_executable(talvik_fake_gdrive ${CMAKE_SOURCE_DIR}/tools/fake_gdrive.cpp)
target_compile_options(talvik_fake_gdrive PRIVATE ${TALVIK_WARNINGS})
target_link_libraries(talvik_fake_gdrive PRIVATE talvik_test_support)
if(TARGET talvik_bench)
  # The upload benchmark starts the fake as a process of its own.
  add_dependencies(talvik_bench talvik_fake_gdrive)
endif()
