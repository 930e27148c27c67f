# Printing: text shaping (HarfBuzz, FriBidi), the rasteriser (FreeType), QR codes (libqrencode)
# and the CUPS client in talvik_core; the receipt fonts compiled in; libpng for the pictures the
# rendering tests leave in the build folder.
#
# Included at the end of the top-level CMakeLists.txt, once talvik_core and the test targets exist.

pkg_check_modules(TALVIK_PRINTING REQUIRED IMPORTED_TARGET harfbuzz fribidi freetype2 libqrencode)
# Debian 12's libcups2-dev ships no pkg-config file, only cups-config.
find_path(TALVIK_CUPS_INCLUDE cups/cups.h REQUIRED)
find_library(TALVIK_CUPS_LIBRARY cups REQUIRED)
target_include_directories(talvik_core SYSTEM PUBLIC ${TALVIK_CUPS_INCLUDE})
target_link_libraries(talvik_core PUBLIC PkgConfig::TALVIK_PRINTING ${TALVIK_CUPS_LIBRARY})

# The receipt fonts, from fonts-noto-core.
set(TALVIK_FONT_DIR /usr/share/fonts/truetype/noto CACHE PATH "Folder of the Noto font files")
set(TALVIK_FONT_FILES
  ${TALVIK_FONT_DIR}/NotoSansArabic-Regular.ttf
  ${TALVIK_FONT_DIR}/NotoSansArabic-Bold.ttf
  ${TALVIK_FONT_DIR}/NotoSans-Regular.ttf
  ${TALVIK_FONT_DIR}/NotoSans-Bold.ttf)
foreach(font IN LISTS TALVIK_FONT_FILES)
  if(NOT EXISTS ${font})
    message(FATAL_ERROR "Receipt font missing: ${font} (install fonts-noto-core)")
  endif()
endforeach()

add_executable(talvik_embed_fonts ${CMAKE_SOURCE_DIR}/tools/embed_fonts.cpp)
target_compile_options(talvik_embed_fonts PRIVATE ${TALVIK_WARNINGS})
set(TALVIK_FONTS_CPP ${CMAKE_BINARY_DIR}/generated/embedded_fonts.cpp)
add_custom_command(
  OUTPUT ${TALVIK_FONTS_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND talvik_embed_fonts ${TALVIK_FONTS_CPP} ${TALVIK_FONT_FILES}
  DEPENDS talvik_embed_fonts ${TALVIK_FONT_FILES}
  COMMENT "Embedding the receipt fonts"
  VERBATIM)
target_sources(talvik_core PRIVATE ${TALVIK_FONTS_CPP})

# Rendering tests write their canvas as PNG here, for a person to look at. Only the file that
# writes them sees the folder: the other files' commands stay the same in every build folder,
# which lets ccache share them between clones.
pkg_check_modules(TALVIK_PNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(talvik_test_support PUBLIC PkgConfig::TALVIK_PNG)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/tests/support/printing.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS TALVIK_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output")
