# wox-optgen: generates the option tables from src/options/*.opt.
add_executable(wox-optgen
  ${CMAKE_CURRENT_LIST_DIR}/main.cc
  ${CMAKE_CURRENT_LIST_DIR}/definitions.cc
  ${CMAKE_CURRENT_LIST_DIR}/table.cc
  ${CMAKE_CURRENT_LIST_DIR}/checks.cc
  ${CMAKE_CURRENT_LIST_DIR}/emit.cc
  ${CMAKE_CURRENT_LIST_DIR}/urls.cc
  ${CMAKE_CURRENT_LIST_DIR}/../common/generated-file.cc)
