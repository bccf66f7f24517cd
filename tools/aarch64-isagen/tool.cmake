# wox-aarch64-isagen: generates the AArch64 architecture, extension and core
# tables from src/config/aarch64/aarch64-isa.def.
add_executable(wox-aarch64-isagen
  ${CMAKE_CURRENT_LIST_DIR}/main.cc
  ${CMAKE_CURRENT_LIST_DIR}/definitions.cc
  ${CMAKE_CURRENT_LIST_DIR}/model.cc
  ${CMAKE_CURRENT_LIST_DIR}/emit.cc
  ${CMAKE_CURRENT_LIST_DIR}/../common/generated-file.cc)
