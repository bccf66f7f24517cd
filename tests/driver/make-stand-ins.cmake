# Fills DIR with the stand-in tool under the names of the programs the
# drivers start, plus an empty linker plug-in and an empty specs file of the
# Fortran runtime.  Run as a CTest fixture set-up:
#   cmake -DSTUB=... -DDIR=... -DASSEMBLER=... -DLINKER=... -P make-stand-ins.cmake
foreach(setting_and_path "WOX_DEFAULT_ASSEMBLER;${ASSEMBLER}" "WOX_DEFAULT_LINKER;${LINKER}")
  list(GET setting_and_path 0 setting)
  list(GET setting_and_path 1 path)
  if(EXISTS "${path}" AND NOT IS_DIRECTORY "${path}")
    execute_process(COMMAND test -x "${path}" RESULT_VARIABLE not_executable)
    if(NOT not_executable)
      message(FATAL_ERROR "${path} is executable on this host, so z++ would run it instead of "
                          "the stand-in; configure with -D${setting}=<a path that does not exist>")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
foreach(name fe1 fe1plus fe1obj ko51 ipo1 as amass2 ld objcopy)
  file(COPY_FILE "${STUB}" "${DIR}/${name}")
  file(CHMOD "${DIR}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
       GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
# A plug-in is installed as a library: readable, not executable.
file(TOUCH "${DIR}/libipo_plugin.so")
file(CHMOD "${DIR}/libipo_plugin.so" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(TOUCH "${DIR}/libzfortran.spec")
