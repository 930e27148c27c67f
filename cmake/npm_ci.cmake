# talvik_npm_ci(NPM DIR LABEL): `npm ci` in DIR only when its node_modules is missing or was
# installed from another lock file. Every build folder shares DIR/node_modules, so the install
# runs under a process lock; the lock stays held (TALVIK_NPM_LOCK in the caller's scope) until the
# caller releases it, so it can also cover what the caller runs with those packages.
function(talvik_npm_ci npm dir label)
  string(SHA256 tree_id "${dir}")
  set(lock_file "/tmp/talvik-npm-${tree_id}.lock")
  file(LOCK "${lock_file}" GUARD PROCESS TIMEOUT 1800 RESULT_VARIABLE lock_result)
  if(NOT lock_result EQUAL 0)
    message(FATAL_ERROR "could not lock ${lock_file}: ${lock_result}")
  endif()
  set(TALVIK_NPM_LOCK "${lock_file}" PARENT_SCOPE)

  file(SHA256 "${dir}/package-lock.json" lock_hash)
  set(stamp "${dir}/node_modules/.talvik-lock.sha256")
  set(installed_hash "")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" installed_hash)
    string(STRIP "${installed_hash}" installed_hash)
  endif()
  if(NOT installed_hash STREQUAL lock_hash)
    message(STATUS "Installing ${label} (npm ci)")
    execute_process(
      COMMAND "${npm}" ci --no-audit --no-fund
      WORKING_DIRECTORY "${dir}"
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "npm ci failed in ${dir} (${rc})")
    endif()
    file(WRITE "${stamp}" "${lock_hash}\n")
  endif()
endfunction()
