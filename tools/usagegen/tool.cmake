# wox-usagegen: turns the driver's usage text (src/driver-usage.txt, one
# item per line) into an array of items.
add_executable(wox-usagegen ${CMAKE_CURRENT_LIST_DIR}/main.cc
                            ${CMAKE_CURRENT_LIST_DIR}/../common/generated-file.cc)
