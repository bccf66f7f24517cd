# wox-specgen: generates the driver's built-in specs and compilers table
# from src/specs/*.def.
add_executable(wox-specgen
  ${CMAKE_CURRENT_LIST_DIR}/main.cc
  ${CMAKE_CURRENT_LIST_DIR}/definitions.cc
  ${CMAKE_CURRENT_LIST_DIR}/checks.cc
  ${CMAKE_CURRENT_LIST_DIR}/emit.cc
  ${CMAKE_CURRENT_LIST_DIR}/../common/generated-file.cc)
