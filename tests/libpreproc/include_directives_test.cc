// #include, #line and linemarkers read from files in a scratch tree, with
// every file change and diagnostic recorded.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../replace-all.h"
#include "libpreproc/directives-internal.h"
#include "libpreproc/files-internal.h"
#include "libpreproc/lex-internal.h"
#include "reader-fixture.h"

namespace {

// Runs main files from a scratch tree through the reader and compares one transcript of file
// changes, tokens and diagnostics. A test writes its headers and sets options first; run() then
// writes main.c, installs the chains and the callback, opens the file and pulls tokens to the end.
// Meanwhile record_change adds to the fixture's seen through this global, because the callback is
// a plain function. Diagnostics are appended after all tokens, so their place says nothing about
// when they arose, and the scratch root is shown as "@".
std::string *changes = nullptr;
void record_change(cpp_preprocessor *, const ordinary_line_map *map) {
  if (!map || !changes)
    return;
  *changes += "# " + std::to_string(map->first_line) + " \"" + map->file_name + "\"";
  // Entering gets the flag 1 just when there is an includer, so the main file's first map has
  // none. A map that is neither an enter nor a leave, such as one made by #line, shows no 1 or 2
  // either.
  if (map->reason == LC_ENTER && map->included_from != 0)
    *changes += " 1";
  if (map->reason == LC_LEAVE)
    *changes += " 2";
  // A sysp of 2 is written "3 4" and any other nonzero value "3", as in a linemarker.
  if (map->sysp)
    *changes += map->sysp == 2 ? " 3 4" : " 3";
  *changes += "\n";
}

class include_directives_test : public reader_fixture {
protected:
  include_directives_test() {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array and
    // not a string literal.
    char pattern[] = "/tmp/wox-incl-XXXXXX";
    root = mkdtemp(pattern);
    std::filesystem::create_directory(root + "/b");
    std::filesystem::create_directory(root + "/s");
    // Takes the address of system before system is filled in; the member does not move, so the
    // link holds. Both names are allocated by strdup and freed in the destructor.
    bracket = cpp_search_dir{&system, strdup((root + "/b").c_str()), 0, 0, nullptr, nullptr, 0, 0};
    system = cpp_search_dir{nullptr, strdup((root + "/s").c_str()), 0, 1, nullptr, nullptr, 0, 0};
    changes = &seen;
  }
  ~include_directives_test() override {
    // seen is destroyed before the base fixture is torn down, so a file change reported that late
    // must find no string to write to.
    changes = nullptr;
    std::filesystem::remove_all(root);
    std::free(bracket.name);
    std::free(system.name);
  }
  void write(const std::string &name, const std::string &text) {
    std::ofstream(root + "/" + name) << text;
  }
  // Reads the main file to its end: the spellings of its tokens, one
  // line per source line, with the file changes between them.
  std::string run(const std::string &main_text) {
    write("main.c", main_text);
    // Quote and bracket share one head. The false keeps the includer's own directory in front for
    // quoted includes, which is how "a.h" is found beside main.c.
    cpp_install_search_chains(reader, &bracket, &bracket, nullptr, false);
    // The callback is set before the main file is opened; otherwise the line for entering main.c
    // would be lost from the transcript.
    cpp_reader_callbacks(reader)->on_file_change = record_change;
    cpp_setup_conversions(reader);
    if (!cpp_open_main_file(reader, (root + "/main.c").c_str(), false))
      return "no main file";
    for (;;) {
      const cpp_token *token = cpp_next_token_with_location(reader, nullptr);
      if (token->type == CPP_EOF)
        break;
      // Padding tokens mark spacing between real tokens and would add lines of their own to the
      // transcript.
      if (token->type != CPP_PADDING)
        seen += std::string(reinterpret_cast<const char *>(cpp_token_text(reader, *token))) + "\n";
    }
    for (const recorded_diagnostic &d : diagnostics)
      seen += std::to_string(d.level) + " " + d.message + "\n";
    return test_text::replace_all(seen, root, "@");
  }

  std::string root;
  cpp_search_dir bracket{}, system{};
  std::string seen;
};

// A file resumes on the line after its #include: a.h at 2, main.c at 2 and later at 4, one past
// its third and last line. c.h gets the flag 3 from the system directory s, and d.h, found beside
// it through a quoted include, gets it as well.
TEST_F(include_directives_test, NestedIncludes) {
  write("a.h", "#include <b.h>\na\n");
  write("b/b.h", "b\n");
  write("s/c.h", "#include \"d.h\"\n");
  write("s/d.h", "d\n");
  EXPECT_EQ(run("#include \"a.h\"\nm\n#include <c.h>\n"), "# 1 \"@/main.c\"\n"
                                                          "# 1 \"@/a.h\" 1\n"
                                                          "# 1 \"@/b/b.h\" 1\n"
                                                          "b\n"
                                                          "# 2 \"@/a.h\" 2\n"
                                                          "a\n"
                                                          "# 2 \"@/main.c\" 2\n"
                                                          "m\n"
                                                          "# 1 \"@/s/c.h\" 1 3\n"
                                                          "# 1 \"@/s/d.h\" 1 3\n"
                                                          "d\n"
                                                          "# 2 \"@/s/c.h\" 2 3\n"
                                                          "# 4 \"@/main.c\" 2\n");
}

// In the main file #include_next is warned about and searches from the start, finding b/n.h.
// Inside b/n.h the search continues after b and reaches s/n.h, so the header does not include
// itself.
TEST_F(include_directives_test, IncludeNext) {
  write("b/n.h", "#include_next <n.h>\nb\n");
  write("s/n.h", "s\n");
  EXPECT_EQ(run("#include_next <n.h>\n"), "# 1 \"@/main.c\"\n"
                                          "# 1 \"@/b/n.h\" 1\n"
                                          "# 1 \"@/s/n.h\" 1 3\n"
                                          "s\n"
                                          "# 2 \"@/b/n.h\" 2\n"
                                          "b\n"
                                          "# 2 \"@/main.c\" 2\n"
                                          "2 '#include_next' is a WOX extension\n"
                                          "0 '#include_next' in primary source file\n"
                                          "2 '#include_next' is a WOX extension\n");
}

TEST_F(include_directives_test, HeaderNameErrors) {
  // A failed include does not stop the reading, so ok still comes through. For <a without its
  // closing bracket the error is reported and the name a is searched for all the same, ending in a
  // second message.
  EXPECT_EQ(run("#include \"\"\n#include x\n#include <a\nok\n"),
            "# 1 \"@/main.c\"\n"
            "ok\n"
            "3 empty filename in #include\n"
            "3 '#include' expects '\"FILENAME\"' or '<FILENAME>'\n"
            "3 missing terminating '>' character\n"
            "6 @/s/a: No such file or directory\n");
}

TEST_F(include_directives_test, DepthLimit) {
  // The main file counts towards the depth: main.c and two copies of self.h make 3, so the include
  // in the second copy is refused.
  write("self.h", "#include \"self.h\"\n");
  options().max_include_depth = 3;
  EXPECT_EQ(run("#include \"self.h\"\n"), "# 1 \"@/main.c\"\n"
                                          "# 1 \"@/self.h\" 1\n"
                                          "# 1 \"@/self.h\" 1\n"
                                          "# 2 \"@/self.h\" 2\n"
                                          "# 2 \"@/main.c\" 2\n"
                                          "3 '#include' nested depth 3 exceeds maximum of 3 (use "
                                          "'-fmax-include-depth=DEPTH' to increase the maximum)\n");
}

// A file that includes itself twice would reach the limit twice for every
// level above it: the first error ends the chain back to the main file, so
// each include of the main file costs one error, and what follows the
// chain's includes is not read (a bounded guard left open is no error).
TEST_F(include_directives_test, DepthErrorEndsTheIncludeChain) {
  // MORE stays defined, so each copy includes itself again and nothing but the depth limit ends
  // the nesting.
  write("twice.h", "#ifdef MORE\n#include \"twice.h\"\n#include \"twice.h\"\ntail\n");
  options().max_include_depth = 6;
  const std::string out =
      run("#define MORE\n#include \"twice.h\"\nmiddle\n#include \"twice.h\"\nend\n");
  const std::string error = "3 '#include' nested depth 6 exceeds maximum of 6 (use "
                            "'-fmax-include-depth=DEPTH' to increase the maximum)\n";
  std::size_t errors = 0;
  // Starting again at at + 1 steps past the match just counted, so each error is counted once.
  for (std::size_t at = out.find(error); at != std::string::npos; at = out.find(error, at + 1))
    errors++;
  EXPECT_EQ(errors, 2u) << out;
  EXPECT_EQ(out.find("tail"), std::string::npos) << out;
  EXPECT_EQ(out.find("unterminated"), std::string::npos) << out;
  EXPECT_NE(out.find("middle"), std::string::npos) << out;
  EXPECT_NE(out.find("end"), std::string::npos) << out;
}

TEST_F(include_directives_test, MarkersLeavingFilesDoNotLiftTheDepthLimit) {
  // Each copy leaves to its includer by a marker before it includes
  // itself again: the line table's depth stays at 1, the files pile up.
  write("leave.h", "# 1 \"\" 2\n#include \"leave.h\"\n");
  options().max_include_depth = 3;
  const std::string out = run("#include \"leave.h\"\n");
  const std::string error = "3 '#include' nested depth 3 exceeds maximum of 3 (use "
                            "'-fmax-include-depth=DEPTH' to increase the maximum)\n";
  // Without this check a shorter transcript would make the subtraction below wrap round, and
  // substr would throw.
  ASSERT_GE(out.size(), error.size());
  EXPECT_EQ(out.substr(out.size() - error.size()), error) << out;
  // Equal first and last positions mean that the error appears exactly once.
  EXPECT_EQ(out.find("nested depth"), out.rfind("nested depth")) << out;
}

TEST_F(include_directives_test, MarkersCannotLeaveTheFileTheyAreIn) {
  // Leaving in.h is the end of its buffer's work, not a marker's: else the
  // end of in.h would leave main.c as well.
  write("in.h", "# 1 \"x.h\" 1\n# 4 \"\" 2\n# 5 \"\" 2\ni\n");
  EXPECT_EQ(run("#include \"in.h\"\nm\n"),
            "# 1 \"@/main.c\"\n"
            "# 1 \"@/in.h\" 1\n"
            "# 1 \"x.h\" 1\n"
            "# 4 \"@/in.h\" 2\n"
            "i\n"
            "# 2 \"@/main.c\" 2\n"
            "m\n"
            "2 style of line directive is a WOX extension\n"
            "2 style of line directive is a WOX extension\n"
            "2 style of line directive is a WOX extension\n"
            "0 file '' linemarker ignored due to incorrect nesting\n");
}

TEST_F(include_directives_test, LineDirectives) {
  // Turns on the two range messages expected below; the next option lets 1'000 be read as 1000.
  options().pedantic = true;
  options().digit_separators = true;
  EXPECT_EQ(run("#line 10\nx\n#line 1'000 \"n.c\"\ny\n#line 0\n#line 4294967296\n#line z\n"
                "#line\n#line 5 z\n"),
            "# 1 \"@/main.c\"\n"
            "# 10 \"@/main.c\"\n"
            "x\n"
            "# 1000 \"n.c\"\n"
            "y\n"
            "# 0 \"n.c\"\n"
            "# 0 \"n.c\"\n"
            "2 line number out of range\n"
            "2 line number out of range\n"
            "3 'z' after '#line' is not a positive integer\n"
            "3 unexpected end of file after '#line'\n"
            "3 'z' is not a valid filename\n");
}

TEST_F(include_directives_test, Linemarkers) {
  EXPECT_EQ(run("# 5 \"h.h\" 1 3 4\nx\n# 7 \"@@@\" 2\n# 9 \"\" 2\n# 3 \"z.c\" 2 1\n"
                "# 4 \"q.c\" 3 4 4\n"),
            "# 1 \"@/main.c\"\n"
            "# 5 \"h.h\" 1 3 4\n"
            "x\n"
            "# 9 \"@/main.c\" 2\n"
            "# 4 \"q.c\" 3 4\n"
            "2 style of line directive is a WOX extension\n"
            "2 style of line directive is a WOX extension\n"
            "0 file '@@@' linemarker ignored due to incorrect nesting\n"
            "2 style of line directive is a WOX extension\n"
            "2 style of line directive is a WOX extension\n"
            // A 1 after 2 is refused, and the marker still leaves: from the
            // main file there is nothing to return to.
            "3 invalid flag '1' in line directive\n"
            "0 file 'z.c' linemarker ignored due to incorrect nesting\n"
            "2 style of line directive is a WOX extension\n"
            // No flag is read after 3 4.
            "2 extra tokens at end of '##' directive\n");
}

TEST_F(include_directives_test, LeavingToAnUnnamedIncluderIsIgnored) {
  // An empty name in a leaving marker normally means the includer's name, but here the includer
  // was itself renamed to "". The marker is therefore ignored, x is read while still in h.h, and
  // h.h is left when main.c ends.
  EXPECT_EQ(run("# 1 \"\"\n# 1 \"h.h\" 1\n# 3 \"\" 2\nx\n"),
            "# 1 \"@/main.c\"\n# 1 \"\"\n# 1 \"h.h\" 1\nx\n# 2 \"\" 2\n"
            "2 style of line directive is a WOX extension\n"
            "2 style of line directive is a WOX extension\n"
            "2 style of line directive is a WOX extension\n"
            "0 file '' linemarker ignored due to incorrect nesting\n");
}

std::string *directories = nullptr;
// directories must point to a string for as long as directory markers are being read.
void record_directory(cpp_preprocessor *, const char *directory) {
  *directories += std::string("dir ") + directory + "\n";
}

TEST_F(include_directives_test, PreprocessedInputNamesAndRewinds) {
  options().preprocessed = true;
  std::string dirs;
  directories = &dirs;
  cpp_reader_callbacks(reader)->on_directory = record_directory;
  // The leading marker's map replaces the main file's; the directory
  // marker takes line 0, and a marker for line 0 of the same file on line 1
  // (its end leaves the table on line 2) rewinds without a new map.
  EXPECT_EQ(run("# 0 \"x.c\"\n# 0 \"/w//\"\n# 0 \"x.c\"\nc\n"),
            "# 0 \"@/main.c\"\n# 0 \"x.c\"\n# 0 \"x.c\"\nc\n");
  // The two slashes at the end mark the name as a directory and are not passed on: "/w//" arrives
  // as "/w".
  EXPECT_EQ(dirs, "dir /w\n");
  // dirs is local to this test, so the global must not keep its address.
  directories = nullptr;
  // One map in all: the first marker took over the main file's map, which still has the reason
  // LC_ENTER, and neither of the later markers added another.
  EXPECT_EQ(LINEMAPS_ORDINARY_USED(&table), 1u);
  EXPECT_STREQ(LINEMAPS_LAST_ORDINARY_MAP(&table)->file_name, "x.c");
  EXPECT_EQ(LINEMAPS_LAST_ORDINARY_MAP(&table)->reason, LC_ENTER);
}

// A single ' is accepted between two digits, but not doubled, leading or trailing. Values are kept
// modulo 2^32 with wrapped set: 42949672950 less nine times 4294967296 leaves 4294967286.
TEST(ParseLineNumberTest, Table) {
  struct row {
    const char *text;
    bool not_number;
    linenum_type value;
    bool wrapped;
  } rows[] = {
      {"0", false, 0, false},
      {"1'000", false, 1000, false},
      {"4294967295", false, 4294967295u, false},
      {"4294967296", false, 0, true},
      {"42949672950", false, 4294967286u, true},
      {"12a", true, 0, false},
      {"1''0", true, 0, false},
      {"10'", true, 0, false},
      {"'1", true, 0, false},
  };
  for (const row &r : rows) {
    // No row expects 7, so a value left unwritten would show up.
    linenum_type value = 7;
    bool wrapped = false;
    // The result is true when the text is not a number; value and wrapped are then not compared.
    bool not_number = parse_line_number(reinterpret_cast<const unsigned char *>(r.text),
                                        std::strlen(r.text), &value, &wrapped);
    EXPECT_EQ(not_number, r.not_number) << r.text;
    if (!r.not_number) {
      EXPECT_EQ(value, r.value) << r.text;
      EXPECT_EQ(wrapped, r.wrapped) << r.text;
    }
  }
}

} // namespace
