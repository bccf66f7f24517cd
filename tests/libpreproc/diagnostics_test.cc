// The preprocessor's diagnostic entry points, the override location and
// suppression.

#include "reader-fixture.h"

#include <cerrno>
#include <functional>

namespace {

// Calls the reporting functions with known arguments and checks the level, reason, message,
// location and column override that the fixture stored in `diagnostics`, in call order. SetUp
// places two positions on one line, `here` and `elsewhere`, so a test can tell the caller's
// location from the override. Two tests replace the reader's report_diagnostic callback and so
// bypass that record: one checks what its own callback was given, the other expects the process to
// die without one.
class diagnostics_test : public reader_fixture {
protected:
  void SetUp() override {
    linemap_add(&table, LC_ENTER, 0, "d.c", 1);
    linemap_line_start(&table, 3, 80);
    here = linemap_position_for_column(&table, 5);
    elsewhere = linemap_position_for_column(&table, 40);
  }
  // Resolving comes first because it also fills in `map`, which linemap_expand_location needs.
  expanded_location expanded(location_t loc) {
    const ordinary_line_map *map;
    location_t resolved = linemap_resolve_location(&table, loc, RESOLVE_EXPANSION_POINT, &map);
    return linemap_expand_location(&table, map, resolved);
  }
  location_t here = 0, elsewhere = 0;
};

TEST_F(diagnostics_test, EntryPoints) {
  // Warnings and pedwarnings take a reason and fix the level themselves; the error functions take
  // the level and leave the reason 0. So cpp_report_pedwarning(r, 7, ...) must arrive as level 2
  // with reason 7, and cpp_report_error(r, 6, ...) as level 6 with reason 0.
  struct entry_case {
    const char *name;
    std::function<bool(cpp_preprocessor *, rich_location *)> report;
    int level;
    int reason;
    bool at_here; // else at the current location (0 outside tokens)
    int column;
  };
  // A lambda can't capture a data member by name, so the cases that pass a plain location capture
  // this local copy.
  const location_t at = here;
  const entry_case cases[] = {
      {"error",
       [](cpp_preprocessor *r, rich_location *) { return cpp_report_error(r, 6, "m %d", 1); }, 6, 0,
       false, 0},
      {"warning",
       [](cpp_preprocessor *r, rich_location *) { return cpp_report_warning(r, 22, "m %d", 1); }, 0,
       22, false, 0},
      {"pedwarning",
       [](cpp_preprocessor *r, rich_location *) { return cpp_report_pedwarning(r, 7, "m %d", 1); },
       2, 7, false, 0},
      {"warning in system header",
       [](cpp_preprocessor *r, rich_location *) {
         return cpp_report_warning_in_system_header(r, 18, "m %d", 1);
       },
       1, 18, false, 0},
      {"warning at",
       [](cpp_preprocessor *r, rich_location *w) {
         return cpp_report_warning_at(r, 5, w, "m %d", 1);
       },
       0, 5, true, 0},
      {"pedwarning at",
       [](cpp_preprocessor *r, rich_location *w) {
         return cpp_report_pedwarning_at(r, 4, w, "m %d", 1);
       },
       2, 4, true, 0},
      {"error at rich location",
       [](cpp_preprocessor *r, rich_location *w) {
         return cpp_report_error_at(r, 3, w, "m %d", 1);
       },
       3, 0, true, 0},
      {"error at location",
       [at](cpp_preprocessor *r, rich_location *) {
         return cpp_report_error_at(r, 5, at, "m %d", 1);
       },
       5, 0, true, 0},
      {"error at line",
       [at](cpp_preprocessor *r, rich_location *) {
         return cpp_report_error_at_line(r, 3, at, 7, "m %d", 1);
       },
       3, 0, true, 7},
      {"error at line, column 0",
       [at](cpp_preprocessor *r, rich_location *) {
         return cpp_report_error_at_line(r, 4, at, 0, "m %d", 1);
       },
       4, 0, true, 0},
      {"warning at line",
       [at](cpp_preprocessor *r, rich_location *) {
         return cpp_report_warning_at_line(r, 39, at, 2, "m %d", 1);
       },
       0, 39, true, 2},
      {"pedwarning at line",
       [at](cpp_preprocessor *r, rich_location *) {
         return cpp_report_pedwarning_at_line(r, 40, at, 9, "m %d", 1);
       },
       2, 40, true, 9},
      {"warning at line in system header",
       [at](cpp_preprocessor *r, rich_location *) {
         return cpp_report_warning_at_line_in_system_header(r, 41, at, 3, "m %d", 1);
       },
       1, 41, true, 3},
  };
  for (const entry_case &c : cases) {
    SCOPED_TRACE(c.name);
    // The reader and its record are shared by the whole table; without this the size check below
    // would fail from the second case on.
    diagnostics.clear();
    rich_location where(&table, here);
    EXPECT_TRUE(c.report(reader, &where));
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].level, c.level);
    EXPECT_EQ(diagnostics[0].reason, c.reason);
    EXPECT_EQ(diagnostics[0].message, "m 1");
    EXPECT_EQ(diagnostics[0].location, c.at_here ? here : 0);
    EXPECT_EQ(diagnostics[0].column_override, c.column);
  }
}

TEST_F(diagnostics_test, CurrentLocation) {
  // No token has been lexed yet.
  EXPECT_EQ(cpp_current_diagnostic_location(reader), 0u);
  // In traditional mode, outside directives, it is the current line.
  options().traditional = true;
  EXPECT_EQ(cpp_current_diagnostic_location(reader), table.highest_line);
  EXPECT_EQ(expanded(cpp_current_diagnostic_location(reader)).line, 3);
}

// Reports 0 and 3 are notes and stay at `here`; reports 1 and 2 are errors and move to
// `elsewhere`.
TEST_F(diagnostics_test, OverrideLocationSparesNotes) {
  cpp_set_diagnostic_override_location(reader, elsewhere);
  EXPECT_EQ(cpp_diagnostic_override_location(reader), elsewhere);
  rich_location where(&table, here);
  where.set_escape_on_output(true);
  cpp_report_error_at(reader, CPP_DL_NOTE, &where, "note");
  cpp_report_error_at(reader, CPP_DL_ERROR, &where, "error");
  // Column 7 belonged to the location being replaced, so it is dropped too and 0 is recorded.
  cpp_report_error_at_line(reader, CPP_DL_ERROR, here, 7, "column ignored");
  cpp_report_error_at_line(reader, CPP_DL_NOTE, here, 7, "note keeps column");
  ASSERT_EQ(diagnostics.size(), 4u);
  EXPECT_EQ(diagnostics[0].location, here);
  EXPECT_EQ(diagnostics[1].location, elsewhere);
  EXPECT_EQ(diagnostics[2].location, elsewhere);
  EXPECT_EQ(diagnostics[2].column_override, 0);
  EXPECT_EQ(diagnostics[3].location, here);
  EXPECT_EQ(diagnostics[3].column_override, 7);
  // Location 0 switches the override off again.
  cpp_set_diagnostic_override_location(reader, 0);
  cpp_report_error_at(reader, CPP_DL_ERROR, &where, "error");
  EXPECT_EQ(diagnostics.back().location, here);
}

// Set by check_escape and read by the test after the call, since the callback has no argument for
// test data.
bool escape_seen;
// Returns false, unlike the fixture's recorder, so the test can see that the entry point passes
// the callback's answer on.
bool check_escape(cpp_preprocessor *, int, int, rich_location *where, const char *, va_list *) {
  escape_seen = where->escape_on_output_p();
  return false;
}

TEST_F(diagnostics_test, OverrideKeepsTheEscapeFlag) {
  cpp_reader_callbacks(reader)->report_diagnostic = check_escape;
  cpp_set_diagnostic_override_location(reader, elsewhere);
  rich_location where(&table, here);
  where.set_escape_on_output(true);
  // The callback's answer is the entry point's.
  EXPECT_FALSE(cpp_report_warning_at(reader, 2, &where, "x"));
  EXPECT_TRUE(escape_seen);
}

TEST_F(diagnostics_test, ErrnoMessages) {
  // errno is set right before the call, as any library call in between could change it.
  errno = ENOENT;
  cpp_report_errno_for_file(reader, CPP_DL_ERROR, "", here);
  errno = EACCES;
  cpp_report_errno_for_file(reader, CPP_DL_FATAL, "x.h", here);
  errno = ENOSPC;
  cpp_report_errno(reader, CPP_DL_WARNING, "writing");
  ASSERT_EQ(diagnostics.size(), 3u);
  EXPECT_EQ(diagnostics[0].message, std::string("stdout: ") + errno_message(ENOENT));
  EXPECT_EQ(diagnostics[0].location, here);
  EXPECT_EQ(diagnostics[1].message, std::string("x.h: ") + errno_message(EACCES));
  EXPECT_EQ(diagnostics[1].level, CPP_DL_FATAL);
  EXPECT_EQ(diagnostics[2].message, std::string("writing: ") + errno_message(ENOSPC));
  EXPECT_EQ(diagnostics[2].location, 0u);
}

// Leaving the inner scope must not end the outer suppression, hence the report between the two
// closing braces. Suppressed reports still return true, fatal ones included, so a caller can't
// tell from the result that nothing was shown.
TEST_F(diagnostics_test, SuppressorsNest) {
  {
    cpp_diagnostic_suppressor outer(reader);
    EXPECT_TRUE(cpp_report_error(reader, CPP_DL_ERROR, "hidden"));
    {
      cpp_diagnostic_suppressor inner(reader);
      EXPECT_TRUE(cpp_report_error(reader, CPP_DL_FATAL, "hidden too"));
    }
    EXPECT_TRUE(cpp_report_error(reader, CPP_DL_ERROR, "still hidden"));
  }
  EXPECT_TRUE(diagnostics.empty());
  cpp_report_error(reader, CPP_DL_ERROR, "shown");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].message, "shown");
}

TEST_F(diagnostics_test, QuotingDirectivesReachTheClient) {
  cpp_report_error(reader, CPP_DL_ERROR, "%qs and %<x%>", "y");
  EXPECT_EQ(diagnostics.back().message, "'y' and 'x'");
}

using diagnostics_death_test = diagnostics_test;

// EXPECT_DEATH runs the call in a child process, so its death doesn't end the test run, and looks
// for "internal" in what the child wrote to stderr.
TEST_F(diagnostics_death_test, NoCallbackIsABrokenContract) {
  cpp_reader_callbacks(reader)->report_diagnostic = nullptr;
  EXPECT_DEATH(cpp_report_error(reader, CPP_DL_ERROR, "x"), "internal");
}

} // namespace
