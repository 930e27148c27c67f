# Script run by the build (cmake -P): installs the front end's packages when needed, builds it
# into DIST_DIR and embeds the result into OUTPUT.
#   -DNPM=… -DUI_DIR=… -DDIST_DIR=… -DEMBED=… -DOUTPUT=…

foreach(var NPM UI_DIR DIST_DIR EMBED OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "build_ui.cmake: ${var} is not set")
  endif()
endforeach()

# Every build folder shares ui/node_modules; builds of two folders at once must not run npm in
# it together.
string(SHA256 tree_id "${UI_DIR}")
set(lock_file "/tmp/talvik-ui-${tree_id}.lock")
file(LOCK "${lock_file}" GUARD PROCESS TIMEOUT 1800 RESULT_VARIABLE lock_result)
if(NOT lock_result EQUAL 0)
  message(FATAL_ERROR "could not lock ${lock_file}: ${lock_result}")
endif()

# `npm ci` only when node_modules is missing or was installed from another lock file.
file(SHA256 "${UI_DIR}/package-lock.json" lock_hash)
set(stamp "${UI_DIR}/node_modules/.talvik-lock.sha256")
set(installed_hash "")
if(EXISTS "${stamp}")
  file(READ "${stamp}" installed_hash)
  string(STRIP "${installed_hash}" installed_hash)
endif()
if(NOT installed_hash STREQUAL lock_hash)
  message(STATUS "Installing the front end's packages (npm ci)")
  execute_process(
    COMMAND "${NPM}" ci --no-audit --no-fund
    WORKING_DIRECTORY "${UI_DIR}"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "npm ci failed (${rc})")
  endif()
  file(WRITE "${stamp}" "${lock_hash}\n")
endif()

execute_process(
  COMMAND "${NPM}" run build -- --outDir "${DIST_DIR}" --emptyOutDir
  WORKING_DIRECTORY "${UI_DIR}"
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the front-end build failed (${rc})")
endif()

file(LOCK "${lock_file}" RELEASE)

execute_process(COMMAND "${EMBED}" "${DIST_DIR}" "${OUTPUT}.tmp" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "embedding the front end failed (${rc})")
endif()
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
