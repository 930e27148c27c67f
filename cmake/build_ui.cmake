# Script run by the build (cmake -P): installs the front end's packages when needed, builds it
# into DIST_DIR and embeds the result into OUTPUT.
#   -DNPM=… -DUI_DIR=… -DDIST_DIR=… -DEMBED=… -DOUTPUT=…

foreach(var NPM UI_DIR DIST_DIR EMBED OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_ui.cmake: ${var} is not set")
  endif()
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/npm_ci.cmake)
talvik_npm_ci("${NPM}" "${UI_DIR}" "the front end's packages")

execute_process(
  COMMAND "${NPM}" run build -- --outDir "${DIST_DIR}" --emptyOutDir
  WORKING_DIRECTORY "${UI_DIR}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the front-end build failed (${rc})")
endif()

file(LOCK "${TALVIK_NPM_LOCK}" RELEASE)

execute_process(COMMAND "${EMBED}" "${DIST_DIR}" "${OUTPUT}.tmp" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "embedding the front end failed (${rc})")
endif()
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
