# Character tables generated from the Unicode character database that the
# build machine carries (Debian package unicode-data): the display-width
# tables, and the preprocessor's tables for universal character names. Both
# generators share one reader of the database. The consumer adds the custom
# command that runs a generator, so that the output belongs to the directory
# that compiles it.
add_executable(gen-unicode-tables ${CMAKE_CURRENT_LIST_DIR}/gen-unicode-tables.cc
                                  ${CMAKE_CURRENT_LIST_DIR}/ucd-reader.cc)
add_executable(gen-ucn-tables ${CMAKE_CURRENT_LIST_DIR}/gen-ucn-tables.cc
                              ${CMAKE_CURRENT_LIST_DIR}/ucd-reader.cc)

set(WOX_UNICODE_DATA_DIR /usr/share/unicode CACHE PATH
    "Directory holding the Unicode character database (UnicodeData.txt and friends)")
set(wox_unicode_data_files)
foreach(file UnicodeData.txt DerivedAge.txt EastAsianWidth.txt HangulSyllableType.txt
             PropList.txt DerivedCoreProperties.txt DerivedNormalizationProps.txt
             CompositionExclusions.txt NameAliases.txt Jamo.txt)
  if(NOT EXISTS ${WOX_UNICODE_DATA_DIR}/${file})
    message(FATAL_ERROR "${WOX_UNICODE_DATA_DIR}/${file} is missing; install the "
                        "unicode-data package or set WOX_UNICODE_DATA_DIR")
  endif()
  list(APPEND wox_unicode_data_files ${WOX_UNICODE_DATA_DIR}/${file})
endforeach()
# The functions below run in other directories' scopes.
set(WOX_UNICODE_DATA_FILES ${wox_unicode_data_files} CACHE INTERNAL "")
# The identifier ranges of the C and C++ standards, which the database does
# not carry.
set(WOX_IDENTIFIER_RANGES ${CMAKE_CURRENT_LIST_DIR}/identifier-ranges.txt CACHE INTERNAL "")

# wox_generate_unicode_tables(OUTPUT): writes the display-width tables to
# OUTPUT, a file meant to be included by the source that holds the lookups.
function(wox_generate_unicode_tables output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND gen-unicode-tables ${WOX_UNICODE_DATA_DIR} ${output}
    DEPENDS gen-unicode-tables ${WOX_UNICODE_DATA_FILES}
    COMMENT "Generating character-property tables"
    VERBATIM)
endfunction()

# wox_generate_ucn_tables(OUTPUT NAMES_LIST): writes the character table,
# composition pairs, jamo names and name tree to OUTPUT (to be included by
# the source that holds the lookups), and every name the tree holds to
# NAMES_LIST for the tests.
function(wox_generate_ucn_tables output names_list)
  add_custom_command(
    OUTPUT ${output} ${names_list}
    COMMAND gen-ucn-tables ${WOX_UNICODE_DATA_DIR} ${WOX_IDENTIFIER_RANGES} ${output}
            ${names_list}
    DEPENDS gen-ucn-tables ${WOX_UNICODE_DATA_FILES} ${WOX_IDENTIFIER_RANGES}
    COMMENT "Generating universal-character-name tables"
    VERBATIM)
endfunction()
