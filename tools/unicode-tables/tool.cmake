# Character-property tables for display widths, generated from the Unicode
# character database that the build machine carries (Debian package
# unicode-data). The consumer adds the custom command that runs it, so that
# the output belongs to the directory that compiles it.
add_executable(gen-unicode-tables ${CMAKE_CURRENT_LIST_DIR}/gen-unicode-tables.cc)

set(WOX_UNICODE_DATA_DIR /usr/share/unicode CACHE PATH
    "Directory holding the Unicode character database (UnicodeData.txt and friends)")
set(wox_unicode_data_files)
foreach(file UnicodeData.txt DerivedAge.txt EastAsianWidth.txt HangulSyllableType.txt
             PropList.txt)
  if(NOT EXISTS ${WOX_UNICODE_DATA_DIR}/${file})
    message(FATAL_ERROR "${WOX_UNICODE_DATA_DIR}/${file} is missing; install the "
                        "unicode-data package or set WOX_UNICODE_DATA_DIR")
  endif()
  list(APPEND wox_unicode_data_files ${WOX_UNICODE_DATA_DIR}/${file})
endforeach()
# The function below runs in other directories' scopes.
set(WOX_UNICODE_DATA_FILES ${wox_unicode_data_files} CACHE INTERNAL "")

# wox_generate_unicode_tables(OUTPUT): writes the tables to OUTPUT, a file
# meant to be included by the source that holds the lookups.
function(wox_generate_unicode_tables output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND gen-unicode-tables ${WOX_UNICODE_DATA_DIR} ${output}
    DEPENDS gen-unicode-tables ${WOX_UNICODE_DATA_FILES}
    COMMENT "Generating character-property tables"
    VERBATIM)
endfunction()
