# Installs the build in BUILD_DIR under PREFIX and checks that the three
# wrappers are there and run: each must answer a bare -B with its usage line.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE status OUTPUT_QUIET)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing ${BUILD_DIR} failed: ${status}")
endif()
foreach(tool ar nm ranlib)
  set(program ${PREFIX}/bin/wox-${tool})
  if(NOT EXISTS ${program})
    message(FATAL_ERROR "${program} was not installed")
  endif()
  execute_process(COMMAND ${program} -B RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 1 OR NOT errors STREQUAL "Usage: wox-ar [-B prefix] ar arguments ...\n")
    message(FATAL_ERROR "${program} -B gave status ${status} and: ${errors}")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
