// A reader over a fresh line table whose diagnostics are recorded, for the
// preprocessor library's tests.
#pragma once

#include "fresh-line-table.h"
#include "libpreproc/include/preproc.h"
#include "libpreproc/include/rich-location.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct recorded_diagnostic {
  int level;
  int reason;
  std::string message; // formatted by the text printer, ASCII quotes
  location_t location; // the primary location
  int column_override;
};

class reader_fixture : public testing::Test {
protected:
  reader_fixture();
  ~reader_fixture() override;

  // Deletes the current reader and makes one for LANGUAGE.
  void remake(std::int32_t language);
  cpp_option_block &options() { return *cpp_reader_options(reader); }
  cpp_identifier_node *node(const char *name);
  // The standard macros, defined from text in a file "<built-in>" of their
  // own when the line table has no file yet.
  void install_builtins(bool hosted) {
    if (!LINEMAPS_ORDINARY_USED(&table))
      linemap_add(&table, LC_ENTER, 0, "<built-in>", 1);
    cpp_install_builtins(reader, hosted);
  }

  // Pushes TEXT as the file NAME, entered in the line table with REASON.
  void push_text(const std::string &text, const char *name, lc_reason reason);

  fresh_line_table line_maps;
  line_map_table &table = *line_maps.get();
  cpp_preprocessor *reader = nullptr;
  std::vector<recorded_diagnostic> diagnostics;
};
