// SARIF locations, regions, snippets, artifacts, include chains and
// secondary ranges as related locations, and backtrace frames.
#include "../input-test-support.h"
#include "diagnostics/digraphs.h"
#include "input.h"
#include "lazily-created.h"
#include "line-table-test.h"
#include "sarif-test-support.h"
#include "text-art/canvas.h"
#include "text-art/styled-string.h"

#include <gtest/gtest.h>

using diagnostics::kind;

namespace {

// Maps FILE's line 1 and returns the location of byte column COLUMN
// (through further calls of at()).
class one_line_file {
public:
  explicit one_line_file(const char *name) {
    // The table needs a current file and line before at() can make a position. The last argument
    // is only a hint of the widest column to expect, and the tests here stay well below it.
    linemap_add(line_table, LC_ENTER, 0, name, 1);
    linemap_line_start(line_table, 1, 100);
  }
  // The position is made on whichever line of the global line_table was started last, so callers
  // take their locations before they add another map or line. Column 0 stands for the line as a
  // whole, without a column.
  location_t at(unsigned column) { return linemap_position_for_column(line_table, column); }
  // Both ends are byte columns counted from 1, and FINISH is the last byte covered, not the one
  // after it. The caret sits on START.
  location_t range(unsigned start, unsigned finish) {
    return make_location(at(start), at(start), at(finish));
  }
};

// Gives the same text whichever range asks, so that one object may label several ranges of a
// rich_location.
class fixed_text_label : public location_label {
public:
  explicit fixed_text_label(const char *text) : m_text(text) {}
  // The text is lent, not copied: the string given to the constructor has to outlive every use of
  // the label.
  maybe_owned_text text_for_range(unsigned) const override {
    return maybe_owned_text::borrowed(m_text);
  }

private:
  const char *m_text;
};

// The primary location is element 0 of the result's locations array. Labelled ranges are looked
// for in its annotations, while notes, unlabelled ranges and include sites go under the result's
// relatedLocations.
json::value *first_location(diagnostics::sarif_log &log) {
  return element(member(result_at(log, 0), "locations"), 0);
}

TEST(SarifLocations, RangeOnAsciiLine) {
  scratch_directory dir;
  std::string path = dir.write("test.c", "unsinged int i;\n");
  // one_line_file adds to the global line_table as it is constructed, so the fixture has to be
  // declared before it.
  line_table_test fixture;
  one_line_file file(path.c_str());
  // Bytes 1 to 8 are the first word of the line. A SARIF endColumn is exclusive, so last byte 8
  // becomes endColumn 9 in the region below.
  location_t loc = file.range(1, 8);
  sarif_test_context t;
  t.report(kind::error, loc, "did you misspell %qs again?", "unsigned");
  auto log = t.flush();
  EXPECT_EQ(compact(member(result_at(*log, 0), "message")),
            "{\"text\": \"did you misspell 'unsigned' again?\"}");
  // Comparing the whole object as text pins the order of its members as well as their values. A
  // region within one line has no endLine, and the snippet holds the full source line with its
  // newline, not just the range.
  EXPECT_EQ(compact(first_location(*log)),
            "{\"physicalLocation\": {\"artifactLocation\": {\"uri\": \"" + uri_of(path) +
                "\"}, \"region\": {\"startLine\": 1, \"startColumn\": 1, \"endColumn\": 9}, "
                "\"contextRegion\": {\"startLine\": 1, \"snippet\": {\"text\": \"unsinged int "
                "i;\\n\"}}}}");
  json::value *artifact = element(member(the_run(*log), "artifacts"), 0);
  EXPECT_EQ(compact(artifact), "{\"location\": {\"uri\": \"" + uri_of(path) +
                                   "\"}, \"contents\": {\"text\": \"unsinged int i;\\n\"}, "
                                   "\"roles\": [\"resultFile\"]}");
  // The artifactLocation above has no uriBaseId, so the run has no base to define.
  EXPECT_EQ(member(the_run(*log), "originalUriBaseIds"), nullptr);
}

TEST(SarifLocations, WideCharactersLabelsAndEscapedRendering) {
  scratch_directory dir;
  // Byte and display columns part ways here: U+1F602 is four bytes but two columns wide, and
  // U+03C0 is two bytes but one column. The words to be labelled therefore start at bytes 1, 12
  // and 19 but at columns 1, 10 and 16.
  const char *line = "\xf0\x9f\x98\x82_foo = \xcf\x80_bar.\xf0\x9f\x98\x82_field\xcf\x80;";
  std::string path = dir.write("test.c", std::string(line) + "\n");
  line_table_test fixture;
  one_line_file file(path.c_str());
  location_t r0 = file.range(1, 8), r1 = file.range(12, 17), r2 = file.range(19, 30);
  fixed_text_label l0("label0"), l1("label1"), l2("label2");
  rich_location richloc(line_table, r0, &l0);
  // Secondary ranges shown without carets.
  richloc.push_range(r1, range_display_kind(1), &l1, nullptr);
  richloc.push_range(r2, range_display_kind(1), &l2, nullptr);
  // Escaping widens only the rendered text. There <U+1F602> takes nine columns, so the first
  // underline is 9 + 4 = 13 long, while the region still counts the character as two columns and
  // ends at 2 + 4 + 1 = 7.
  richloc.set_escape_on_output(true);
  sarif_test_context t;
  t.report(kind::error, richloc, "m");
  auto log = t.flush();
  json::value *loc = first_location(*log);
  json::value *physical = member(loc, "physicalLocation");
  EXPECT_EQ(compact(member(physical, "region")),
            "{\"startLine\": 1, \"startColumn\": 1, \"endColumn\": 7}");
  json::value *snippet = member(member(physical, "contextRegion"), "snippet");
  EXPECT_EQ(compact(member(member(snippet, "rendered"), "text")),
            "\"1 | <U+1F602>_foo = <U+03C0>_bar.<U+1F602>_field<U+03C0>;\\n"
            "  | ^~~~~~~~~~~~~   ~~~~~~~~~~~~ ~~~~~~~~~~~~~~~~~~~~~~~\\n"
            "  | |               |            |\\n"
            "  | label0          label1       label2\\n\"");
  // Annotations use display columns too. For label1, bytes 12 to 17 follow a character with two
  // bytes more than columns, so the start is 12 - 2 = 10. Its own first character saves one more,
  // so the last column is 14 and the exclusive end 15.
  EXPECT_EQ(compact(member(loc, "annotations")),
            "[{\"startLine\": 1, \"startColumn\": 1, \"endColumn\": 7, \"message\": {\"text\": "
            "\"label0\"}}, {\"startLine\": 1, \"startColumn\": 10, \"endColumn\": 15, "
            "\"message\": {\"text\": \"label1\"}}, {\"startLine\": 1, \"startColumn\": 16, "
            "\"endColumn\": 25, \"message\": {\"text\": \"label2\"}}]");
  EXPECT_EQ(compact(member(loc, "properties")), "{\"wox/escapeNonAscii\": true}");
  // There is no id and there are no relationships: labelled ranges become annotations of the
  // primary location, not related locations that would have to refer to it.
  EXPECT_EQ(key_list(loc), "physicalLocation,annotations,properties");
}

// The three rows take the column from the location, from an override, and from neither, in which
// case the region names the line alone.
TEST(SarifLocations, ColumnsFromOverridesAndTabs) {
  scratch_directory dir;
  std::string path = dir.write("t.c", "\tab\n");
  line_table_test fixture;
  one_line_file file(path.c_str());
  struct row {
    location_t loc;
    // A byte column, with 0 meaning that the rich_location gets no override.
    int column_override;
    const char *region;
  };
  const row rows[] = {
      {file.at(2), 0, "{\"startLine\": 1, \"startColumn\": 9, \"endColumn\": 10}"},
      // Byte column 5 lies two bytes past the line's 10 display columns.
      {file.at(0), 5, "{\"startLine\": 1, \"startColumn\": 12}"},
      {file.at(0), 0, "{\"startLine\": 1}"},
  };
  for (const row &r : rows) {
    sarif_test_context t;
    // The line's tab fills columns 1 to 8, so "a" at byte 2 is shown at column 9. Each row has a
    // context of its own, so nothing set for one row reaches the next.
    t.ctx.m_tabstop = 8;
    rich_location richloc(line_table, r.loc);
    if (r.column_override)
      richloc.set_column_override(r.column_override);
    t.report(kind::error, richloc, "m");
    auto log = t.flush();
    EXPECT_EQ(compact(member(member(first_location(*log), "physicalLocation"), "region")),
              r.region);
  }
}

// A byte inside a zero-width character that starts the line measures no
// display column; every region writer takes the column of the character
// it belongs to, 1, and no column already 1 or more moves.
TEST(SarifLocations, ColumnsInZeroWidthCharactersCountFromOne) {
  scratch_directory dir;
  // U+200B (three bytes, no column) twice, X, then U+0301 (two bytes, no
  // column).
  std::string path = dir.write("z.c", "\xe2\x80\x8b\xe2\x80\x8bX\xcc\x81;\n");
  line_table_test fixture;
  one_line_file file(path.c_str());
  struct row {
    // Bytes 1 to 3 and 4 to 6 are the two U+200B, byte 7 is X and bytes 8 and 9 are the combining
    // mark, so byte 9 shares column 1 with X.
    unsigned byte_column;
    int column;
  };
  // Bytes 3 and 6 end the zero-width characters: they measured 0.
  const row rows[] = {{1, 1}, {2, 2}, {3, 1}, {4, 1}, {6, 1}, {7, 1}, {9, 1}};
  fixed_text_label label("l");
  for (const row &r : rows) {
    SCOPED_TRACE(r.byte_column);
    const std::string start = "{\"startLine\": 1, \"startColumn\": " + std::to_string(r.column);
    const std::string region = start + ", \"endColumn\": " + std::to_string(r.column + 1);
    sarif_test_context t;
    rich_location richloc(line_table, file.at(r.byte_column));
    // The labelled range at the same byte makes the log carry an annotation, so that one report
    // exercises both the result's region and the annotation's region.
    richloc.push_range(file.at(r.byte_column), range_display_kind(0), &label, nullptr);
    t.report(kind::error, richloc, "m");
    auto log = t.flush();
    EXPECT_EQ(compact(member(member(first_location(*log), "physicalLocation"), "region")),
              region + "}");
    EXPECT_EQ(compact(member(first_location(*log), "annotations")),
              "[" + region + ", \"message\": {\"text\": \"l\"}}]");
    // The hint's start and next location are the same, which makes it an insertion. It covers
    // nothing, so its endColumn equals its startColumn instead of lying one past it. The builder
    // is asked directly, without another report.
    fixit_hint hint(file.at(r.byte_column), file.at(r.byte_column), "x");
    EXPECT_EQ(compact(*t.sink->get_builder().make_region_for_fixit_hint(hint)),
              start + ", \"endColumn\": " + std::to_string(r.column) + "}");
  }
}

TEST(SarifLocations, FixitRegionsAreHalfOpen) {
  scratch_directory dir;
  std::string path = dir.write("f.c", "int foo;\nint bar;\n");
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, path.c_str(), 1);
  linemap_line_start(line_table, 1, 100);
  location_t l1c5 = linemap_position_for_column(line_table, 5);
  location_t l1c8 = linemap_position_for_column(line_table, 8);
  linemap_line_start(line_table, 2, 100);
  location_t l2c1 = linemap_position_for_column(line_table, 1);
  struct row {
    location_t start, next;
    const char *region;
  };
  const row rows[] = {
      {l1c5, l1c5, "{\"startLine\": 1, \"startColumn\": 5, \"endColumn\": 5}"},
      {l1c5, l1c8, "{\"startLine\": 1, \"startColumn\": 5, \"endColumn\": 8}"},
      {l1c5, l2c1, "{\"startLine\": 1, \"startColumn\": 5, \"endLine\": 2, \"endColumn\": 1}"},
  };
  // One context serves all rows, since nothing is reported and the builder is only asked to turn
  // hints into regions.
  sarif_test_context t;
  for (const row &r : rows) {
    fixit_hint hint(r.start, r.next, "x");
    EXPECT_EQ(compact(*t.sink->get_builder().make_region_for_fixit_hint(hint)), r.region);
  }
}

// A line directive may number the next line 0. A location on it has no
// region, and a fix-it hint there, which could not say what it replaces,
// leaves its result without a fix: the log keeps every line from 1.
TEST(SarifLocations, NothingOnLineZeroGetsARegion) {
  scratch_directory dir;
  std::string path = dir.write("z.c", "int i;\n");
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, path.c_str(), 0);
  linemap_line_start(line_table, 0, 100);
  const location_t c1 = linemap_position_for_column(line_table, 1);
  const location_t c3 = linemap_position_for_column(line_table, 3);
  const location_t range = make_location(c1, c1, c3);
  // The three passes try a replacement, an insertion and a removal, since each kind of hint is
  // added by a call of its own.
  for (int fix = 0; fix < 3; fix++) {
    SCOPED_TRACE(fix);
    sarif_test_context t;
    rich_location richloc(line_table, range);
    if (fix == 0)
      richloc.add_replacement(c1, c3, "long");
    else if (fix == 1)
      richloc.add_insertion_before(c1, "x");
    else
      richloc.add_removal(range);
    // This shows that the rich_location itself accepted the hint. Without it, the missing "fixes"
    // below could just mean that the hint never reached the sink.
    ASSERT_EQ(richloc.get_num_fixit_hints(), 1u);
    t.report(kind::error, richloc, "m");
    auto log = t.flush();
    // With artifactLocation as the only key, neither a region nor a contextRegion was written.
    EXPECT_EQ(key_list(member(first_location(*log), "physicalLocation")), "artifactLocation");
    EXPECT_EQ(member(result_at(*log, 0), "fixes"), nullptr);
  }
}

// A graph whose properties bear the names of a region's members.
class graph_named_like_a_region : public lazily_created<diagnostics::digraphs::digraph> {
  std::unique_ptr<diagnostics::digraphs::digraph> create_object() const override {
    auto g = std::make_unique<diagnostics::digraphs::digraph>();
    // Each property has its own name as its value, so a changed or dropped member would show in
    // the output. A writer that picked out region members by name alone, wherever they occur,
    // would touch these as well.
    for (const char *name : {"endColumn", "startLine"})
      g->set_property(diagnostics::digraphs::string_key(name), name);
    return g;
  }
};

// A location at the first byte column of an empty line has a region from
// column 1 to 2; a graph's properties named like a region's members stay
// in the graph's property bag, whose names the schema leaves to the client.
TEST(SarifLocations, EmptyLineAndPropertiesNamedLikeRegionMembers) {
  scratch_directory dir;
  std::string path = dir.write("e.c", "\n");
  line_table_test fixture;
  one_line_file file(path.c_str());
  sarif_test_context t;
  t.report(kind::warning, file.at(1), "%s", "");
  const graph_named_like_a_region graph;
  // A global graph belongs to the run, so it is looked for below in the run's graphs and not in
  // the result. It has to be reported before flush makes the log.
  t.sink->report_global_graph(graph);
  auto log = t.flush();
  EXPECT_EQ(compact(member(member(first_location(*log), "physicalLocation"), "region")),
            "{\"startLine\": 1, \"startColumn\": 1, \"endColumn\": 2}");
  EXPECT_EQ(compact(element(member(the_run(*log), "graphs"), 0)),
            "{\"properties\": {\"endColumn\": \"endColumn\", \"startLine\": \"startLine\"}, "
            "\"nodes\": [], \"edges\": []}");
}

// A relative name is kept as given and marked with the uriBaseId PWD, and the run then has to
// define that base. The file need not exist for this.
TEST(SarifLocations, RelativeNamesUseTheWorkingDirectory) {
  line_table_test fixture;
  one_line_file file("a.c");
  sarif_test_context t;
  t.report(kind::error, file.at(1), "m");
  auto log = t.flush();
  EXPECT_EQ(compact(member(member(first_location(*log), "physicalLocation"), "artifactLocation")),
            "{\"uri\": \"a.c\", \"uriBaseId\": \"PWD\"}");
  json::value *base = member(member(the_run(*log), "originalUriBaseIds"), "PWD");
  // The directory depends on where the test runs, so only the two ends of the text are checked,
  // each with its JSON quote. The closing slash matters: when a relative URI is resolved, whatever
  // follows the base's last slash is dropped.
  std::string uri = compact(member(base, "uri"));
  EXPECT_EQ(uri.substr(0, 8), "\"file://");
  EXPECT_EQ(uri.substr(uri.size() - 2), "/\"");
}

// A file already noted as the main input gains no further role when a result uses it. A file first
// used by a result keeps resultFile and gains analysisTarget, which is listed first although it
// came later.
TEST(SarifArtifacts, RolesFollowTheOrderOfUse) {
  line_table_test fixture;
  one_line_file main_file("main.c");
  location_t in_main = main_file.at(1);
  struct row {
    bool noted_first;
    const char *roles;
  };
  const row rows[] = {{true, "[\"analysisTarget\"]"},
                      {false, "[\"analysisTarget\", \"resultFile\"]"}};
  for (const row &r : rows) {
    sarif_test_context t;
    if (r.noted_first)
      t.ctx.note_main_input_file("main.c");
    t.report(kind::error, in_main, "m");
    if (!r.noted_first)
      t.ctx.note_main_input_file("main.c");
    auto log = t.flush();
    json::value *artifacts = member(the_run(*log), "artifacts");
    // Noting the main input and reporting in it use the same name, so they must share one
    // artifact. The assertion also guards the access to element 0.
    ASSERT_EQ(artifacts->dyn_cast_array()->length(), 1u);
    // The file does not exist, so nothing is embedded.
    EXPECT_EQ(compact(element(artifacts, 0)),
              "{\"location\": {\"uri\": \"main.c\", \"uriBaseId\": \"PWD\"}, \"roles\": " +
                  std::string(r.roles) + "}");
  }
}

// A NUL byte is a character of the line like any other: the snippet
// carries it, as the artifact's contents do, over one line and over two.
TEST(SarifLocations, SnippetKeepsNulBytes) {
  scratch_directory dir;
  std::string path = dir.write("nul.c", std::string("int a\0b = 1;\nint c\0;\n", 21));
  line_table_test fixture;
  linemap_add(line_table, LC_ENTER, 0, path.c_str(), 1);
  location_t line1_start = linemap_position_for_column(line_table, 1);
  location_t line1_end = linemap_position_for_column(line_table, 3);
  linemap_line_start(line_table, 2, 100);
  location_t line2 = linemap_position_for_column(line_table, 4);
  const struct {
    location_t loc;
    const char *snippet;
  } rows[] = {
      {make_location(line1_start, line1_start, line1_end), "\"int a\\u0000b = 1;\\n\""},
      {make_location(line1_start, line1_start, line2), "\"int a\\u0000b = 1;\\nint c\\u0000;\\n\""},
  };
  for (const auto &row : rows) {
    sarif_test_context t;
    t.report(kind::error, row.loc, "nul");
    auto log = t.flush();
    SCOPED_TRACE(row.snippet);
    EXPECT_EQ(compact(member(
                  member(member(member(first_location(*log), "physicalLocation"), "contextRegion"),
                         "snippet"),
                  "text")),
              row.snippet);
  }
}

TEST(SarifArtifacts, MainInputAloneAndInvalidUtf8) {
  scratch_directory dir;
  // The byte 0xff never occurs in valid UTF-8, so this file's text cannot be carried in the JSON.
  // The log must leave out both the artifact's contents and the snippet, yet still name the file.
  std::string bad = dir.write("bad.c", "x\xff\n");
  line_table_test fixture;
  one_line_file file(bad.c_str());
  sarif_test_context t;
  t.ctx.note_main_input_file("MAIN_INPUT_FILENAME");
  t.report(kind::error, file.at(1), "m");
  auto log = t.flush();
  json::value *artifacts = member(the_run(*log), "artifacts");
  // Artifacts are listed in the order they were first met, so the noted main input comes first
  // even though no result lies in it.
  EXPECT_EQ(compact(element(artifacts, 0)),
            "{\"location\": {\"uri\": \"MAIN_INPUT_FILENAME\", \"uriBaseId\": \"PWD\"}, "
            "\"roles\": [\"analysisTarget\"]}");
  EXPECT_EQ(compact(element(artifacts, 1)),
            "{\"location\": {\"uri\": \"" + uri_of(bad) + "\"}, \"roles\": [\"resultFile\"]}");
  EXPECT_EQ(
      compact(member(member(member(first_location(*log), "physicalLocation"), "contextRegion"),
                     "snippet")),
      "(absent)");
}

// main.c line 1 includes a.h, whose line 2 includes b.h.
struct include_chain {
  // in_b and in_b_again are columns 2 and 5 of the same line of b.h; main_site and a_site are the
  // places of the two include lines.
  location_t in_b, in_b_again, main_site, a_site;
  // Needs the line_table_test fixture to exist already. Each location is taken while its own file
  // is the latest map, because linemap_position_for_column works on the current line only.
  include_chain() {
    linemap_add(line_table, LC_ENTER, 0, "main.c", 1);
    linemap_line_start(line_table, 1, 80);
    main_site = linemap_position_for_column(line_table, 1);
    linemap_add(line_table, LC_ENTER, 0, "a.h", 1);
    linemap_line_start(line_table, 2, 80);
    a_site = linemap_position_for_column(line_table, 1);
    // Ties the map that holds a_site to the place that included it. Such a link belongs to the
    // whole map, so the call for in_b further down covers in_b_again as well.
    linemap_set_included_from(line_table, a_site, main_site);
    linemap_add(line_table, LC_ENTER, 0, "b.h", 1);
    linemap_line_start(line_table, 1, 80);
    in_b = linemap_position_for_column(line_table, 2);
    in_b_again = linemap_position_for_column(line_table, 5);
    linemap_set_included_from(line_table, in_b, a_site);
  }
};

TEST(SarifRelated, IncludeChainsAndSecondaryRanges) {
  line_table_test fixture;
  include_chain chain;
  sarif_test_context t;
  rich_location richloc(line_table, chain.in_b);
  // The range has no label, so it becomes a related location marked "relevant" instead of an
  // annotation.
  richloc.push_range(chain.in_b_again, range_display_kind(0), nullptr, nullptr);
  t.report(kind::error, richloc, "m");
  auto log = t.flush();
  json::value *result = result_at(*log, 0);
  json::value *primary = first_location(*log);
  // The worklist runs first in, first out: the secondary range (id 0),
  // then the include site in a.h, whose relationship to the primary
  // location hands out id 1 and its own id 2, then main.c's site (id 3).
  EXPECT_EQ(compact(member(primary, "relationships")),
            "[{\"target\": 0, \"kinds\": [\"relevant\"]}, "
            "{\"target\": 2, \"kinds\": [\"isIncludedBy\"]}]");
  // The primary location has an id only because the include site in a.h points back at it with
  // "includes".
  EXPECT_EQ(compact(member(primary, "id")), "1");
  json::value *related = member(result, "relatedLocations");
  ASSERT_EQ(related->dyn_cast_array()->length(), 3u);
  EXPECT_EQ(compact(member(element(related, 0), "id")), "0");
  EXPECT_EQ(compact(member(element(related, 0), "relationships")),
            "[{\"target\": 2, \"kinds\": [\"isIncludedBy\"]}]");
  // Both locations in b.h have the same include site, which is written once with an "includes" for
  // each of them. Each "includes" is answered by an "isIncludedBy" at the other end, so the links
  // can be followed both ways.
  EXPECT_EQ(compact(member(element(related, 1), "relationships")),
            "[{\"target\": 1, \"kinds\": [\"includes\"]}, "
            "{\"target\": 0, \"kinds\": [\"includes\"]}, "
            "{\"target\": 3, \"kinds\": [\"isIncludedBy\"]}]");
  EXPECT_EQ(compact(member(element(related, 1), "id")), "2");
  EXPECT_EQ(
      compact(member(member(member(element(related, 1), "physicalLocation"), "artifactLocation"),
                     "uri")),
      "\"a.h\"");
  // main.c is where the chain ends, so its site has no "isIncludedBy".
  EXPECT_EQ(compact(member(element(related, 2), "relationships")),
            "[{\"target\": 2, \"kinds\": [\"includes\"]}]");
  EXPECT_EQ(compact(member(element(related, 2), "id")), "3");
  // Files met only in passing have no roles.
  json::value *artifacts = member(the_run(*log), "artifacts");
  EXPECT_EQ(compact(element(artifacts, 1)),
            "{\"location\": {\"uri\": \"a.h\", \"uriBaseId\": \"PWD\"}}");
}

TEST(SarifRelated, ModelOfTwoLocationsInOneIncludedFile) {
  line_table_test fixture;
  include_chain chain;
  sarif_test_context t;
  // Inside a group the note joins the error's result as a related location instead of becoming a
  // result of its own.
  t.ctx.begin_group();
  t.report(kind::error, chain.in_b, "m");
  t.report(kind::note, chain.in_b_again, "n");
  t.ctx.end_group();
  auto log = t.flush();
  json::value *related = member(result_at(*log, 0), "relatedLocations");
  ASSERT_EQ(related->dyn_cast_array()->length(), 3u);
  // The note first, then one location per include site; a.h's site
  // includes both locations.
  EXPECT_EQ(compact(member(element(related, 0), "message")), "{\"text\": \"n\"}");
  // Target 0 is the error's location, 2 the note's and 3 the site in main.c. Ids go out as
  // relationships are made, so they do not follow the order of the list.
  EXPECT_EQ(compact(member(element(related, 1), "relationships")),
            "[{\"target\": 0, \"kinds\": [\"includes\"]}, "
            "{\"target\": 2, \"kinds\": [\"includes\"]}, "
            "{\"target\": 3, \"kinds\": [\"isIncludedBy\"]}]");
}

// A result whose primary location names no file has no location, so its
// unlabelled ranges (at the reserved locations, in a file, in an included
// file) relate to nothing and are left out; a note of its group keeps
// its own.
TEST(SarifRelated, RangesOfAResultWithoutALocationAreLeftOut) {
  line_table_test fixture;
  include_chain chain;
  const location_t in_main_range = make_location(chain.main_site, chain.main_site, chain.main_site);
  // Two primaries against six secondaries make twelve logs. The secondaries in real files matter
  // most, as they would have something to write if they were kept.
  for (location_t primary : {location_t(0), location_t(1)})
    for (location_t secondary :
         {location_t(0), location_t(1), chain.main_site, in_main_range, chain.in_b, chain.a_site}) {
      SCOPED_TRACE(std::to_string(primary) + " " + std::to_string(secondary));
      sarif_test_context t;
      rich_location richloc(line_table, primary);
      richloc.push_range(secondary, range_display_kind(0), nullptr, nullptr);
      t.report(kind::warning, richloc, "w");
      auto log = t.flush();
      // The locations array is written even when empty, while relatedLocations is left out
      // altogether. The empty artifacts show that a dropped range does not register its file
      // either.
      EXPECT_EQ(compact(member(result_at(*log, 0), "locations")), "[]");
      EXPECT_EQ(member(result_at(*log, 0), "relatedLocations"), nullptr);
      EXPECT_EQ(compact(member(the_run(*log), "artifacts")), "[]");
    }

  sarif_test_context t;
  t.ctx.begin_group();
  // The warning's range in b.h must vanish although the result has related locations this time.
  // Kept, it would bring b.h and its include sites into the list and raise the count of 2 below.
  rich_location dropped(line_table, 0);
  dropped.push_range(chain.in_b, range_display_kind(0), nullptr, nullptr);
  t.report(kind::warning, dropped, "w");
  rich_location note(line_table, 1);
  note.push_range(chain.main_site, range_display_kind(0), nullptr, nullptr);
  t.report(kind::note, note, "n");
  t.ctx.end_group();
  auto log = t.flush();
  json::value *related = member(result_at(*log, 0), "relatedLocations");
  ASSERT_NE(related, nullptr);
  ASSERT_EQ(related->dyn_cast_array()->length(), 2u);
  // The note names no file itself, yet it keeps its relationship to its own range, which is the
  // second related location and has id 0.
  EXPECT_EQ(compact(member(element(related, 0), "relationships")),
            "[{\"target\": 0, \"kinds\": [\"relevant\"]}]");
  EXPECT_EQ(
      compact(member(member(member(element(related, 1), "physicalLocation"), "artifactLocation"),
                     "uri")),
      "\"main.c\"");
}

// Related locations are to be unique: repeated notes and diagrams get ids
// of their own, after the ids of relationship targets.
TEST(SarifRelated, RepeatedNotesAndDiagramsAreToldApart) {
  line_table_test fixture;
  include_chain chain;
  sarif_test_context t;
  text_art::style_table styles;
  text_art::canvas canvas({1, 1}, styles);
  canvas.put_text({0, 0}, text_art::styled_string(styles, "x"));
  const diagnostics::diagram diagram(canvas, "alt");
  t.ctx.begin_group();
  t.report(kind::warning, chain.main_site, "w");
  // Two rounds give note, diagram, note, diagram, where each pair is alike in everything but its
  // id. The diagram goes straight to the sink and lands in the result of the open group.
  for (int i = 0; i < 2; i++) {
    t.report(kind::note, chain.main_site, "n");
    t.sink->report_diagram(diagram);
  }
  t.report(kind::note, chain.in_b, "n");
  t.ctx.end_group();
  auto log = t.flush();
  json::value *related = member(result_at(*log, 0), "relatedLocations");
  std::string ids;
  // element gives null past the end, which stops the loop. A location without an id would show up
  // in the string as "(absent)".
  for (size_t i = 0; element(related, i); i++)
    ids += compact(member(element(related, i), "id")) + " ";
  // The note in b.h and its include sites are targets first (0 to 2).
  EXPECT_EQ(ids, "3 4 5 6 0 1 2 ");
}

// Two ranges with one label over one region say the same thing once.
TEST(SarifLocations, IdenticalAnnotationsAreWrittenOnce) {
  line_table_test fixture;
  one_line_file file("a.c");
  fixed_text_label same("same"), other("other");
  sarif_test_context t;
  // The labels run same, same, other, same over one region. The last one shows that a repeat is
  // caught even when a different annotation stands in between.
  rich_location richloc(line_table, file.range(1, 2), &same);
  richloc.push_range(file.range(1, 2), range_display_kind(0), &same, nullptr);
  richloc.push_range(file.range(1, 2), range_display_kind(0), &other, nullptr);
  richloc.push_range(file.range(1, 2), range_display_kind(0), &same, nullptr);
  t.report(kind::warning, richloc, "w");
  auto log = t.flush();
  EXPECT_EQ(compact(member(first_location(*log), "annotations")),
            "[{\"startLine\": 1, \"startColumn\": 1, \"endColumn\": 3, \"message\": {\"text\": "
            "\"same\"}}, {\"startLine\": 1, \"startColumn\": 1, \"endColumn\": 3, \"message\": "
            "{\"text\": \"other\"}}]");
}

// The builder keeps its own copy of every name it files artifacts under:
// a client's buffer may change or go.
TEST(SarifArtifacts, NamesAreTheBuildersOwn) {
  line_table_test fixture;
  one_line_file file("b.c");
  sarif_test_context t;
  std::string name = "a.c";
  t.sink->note_main_input_file(name.c_str());
  // The buffer now reads "b.c", the very file reported next. A builder that had kept the pointer
  // would take the two files for one and give a single artifact.
  name[0] = 'b';
  t.report(kind::warning, file.at(1), "w");
  // A much longer string takes the old one's place before flush writes the log, so a kept pointer
  // would no longer lead to "a.c".
  name = std::string(100, 'x');
  auto log = t.flush();
  json::value *artifacts = member(the_run(*log), "artifacts");
  EXPECT_EQ(compact(element(artifacts, 0)),
            "{\"location\": {\"uri\": \"a.c\", \"uriBaseId\": \"PWD\"}, \"roles\": "
            "[\"analysisTarget\"]}");
  EXPECT_EQ(compact(element(artifacts, 1)),
            "{\"location\": {\"uri\": \"b.c\", \"uriBaseId\": \"PWD\"}, \"roles\": "
            "[\"resultFile\"]}");
}

// The callback appends a frame to the JSON array and returns 0 to go on, or returns 1 to stop the
// walk. The frame that stops it is not recorded.
TEST(SarifBacktrace, FrameCallback) {
  struct frame {
    uintptr_t pc;
    const char *file;
    int line;
    const char *function;
    int expected_status;
  };
  // Row 1 drops a frame with neither file nor function, and one in diagnostics/context.cc, but
  // keeps a bare context.cc. Row 2 shows that a stop name must match whole: mainly, main_ and
  // main::x pass, while main with its parameter list stops.
  struct row {
    std::vector<frame> frames;
    const char *expected;
  };
  const row rows[] = {
      {{{0x10, nullptr, 0, nullptr, 0},
        {0x11, "/src/diagnostics/context.cc", 5, "f", 0},
        {0x12, "x.cc", 7, nullptr, 0},
        {0x13, "context.cc", 9, "g", 0},
        {0x14, nullptr, 0, "h", 0}},
       "[{\"pc\": \"0x12\", \"filename\": \"x.cc\", \"lineno\": 7}, {\"pc\": \"0x13\", "
       "\"function\": \"g\", \"filename\": \"context.cc\", \"lineno\": 9}, {\"pc\": \"0x14\", "
       "\"function\": \"h\", \"lineno\": 0}]"},
      {{{0x1, "a.cc", 1, "mainly", 0},
        {0x2, "a.cc", 2, "main_", 0},
        {0x3, "a.cc", 3, "main::x", 0},
        {0x4, "a.cc", 4, "main(int, char**)", 1}},
       "[{\"pc\": \"0x1\", \"function\": \"mainly\", \"filename\": \"a.cc\", \"lineno\": 1}, "
       "{\"pc\": \"0x2\", \"function\": \"main_\", \"filename\": \"a.cc\", \"lineno\": 2}, "
       "{\"pc\": \"0x3\", \"function\": \"main::x\", \"filename\": \"a.cc\", \"lineno\": 3}]"},
      {{{0x1, "a.cc", 1, "toplev::main", 1}}, "[]"},
      // Names are demangled before the stop names are matched.
      {{{0x1, "a.cc", 1, "_Z3fooi", 0}, {0x2, "a.cc", 2, "_Z4mainiPPc", 1}},
       "[{\"pc\": \"0x1\", \"function\": \"foo(int)\", \"filename\": \"a.cc\", "
       "\"lineno\": 1}]"},
      {{{0x1, "a.cc", 1, "compile_file", 1}}, "[]"},
      {{{0x1, "a.cc", 1, "execute_one_pass(opt_pass*)", 1}}, "[]"},
  };
  for (const row &r : rows) {
    json::array frames;
    // A frame may have no function, so the failure message falls back to empty text: streaming a
    // null char pointer is undefined.
    for (const frame &f : r.frames)
      EXPECT_EQ(
          diagnostics::sarif_backtrace_frame_callback(&frames, f.pc, f.file, f.line, f.function),
          f.expected_status)
          << (f.function ? f.function : "");
    EXPECT_EQ(compact(frames), r.expected);
  }
}

TEST(SarifBacktrace, AtMostTwentyFrames) {
  json::array frames;
  int status = 0;
  int calls = 0;
  // The bound of 30 ends the loop even if the callback never asks to stop. The call that returns 1
  // is counted as well, so 20 recorded frames take 21 calls.
  while (status == 0 && calls < 30)
    status =
        diagnostics::sarif_backtrace_frame_callback(&frames, uintptr_t(calls++), "f.cc", 1, "fn");
  EXPECT_EQ(calls, 21);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(frames.length(), 20u);
}

} // namespace
