// Files through wox-probe pp end to end: markers across nested includes
// and search chains, dependency files, and their write errors.
#include "../replace-all.h"
#include "probe-cases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(files_probe, MarkersAcrossNestedIncludes) {
  scratch_directory dir;
  dir.write("t.c", "#include \"a.h\"\nmain\n#include <s.h>\n# 40 \"x.c\"\nend\n");
  dir.write("a.h", "#include <b.h>\na\n");
  dir.write("inc/b.h", "b\n");
  dir.write("sys/s.h", "s\n");
  probe_run::run_result result =
      probe_run::run_probe(dir, {"pp", "--markers", "-I", at(dir, "@/inc"), "-isystem",
                                 at(dir, "@/sys"), at(dir, "@/t.c")});
  EXPECT_EQ(result.out, at(dir, "# 1 \"@/t.c\"\n"
                                "# 1 \"@/a.h\" 1\n"
                                "# 1 \"@/inc/b.h\" 1\n"
                                "b\n"
                                "# 2 \"@/a.h\" 2\n"
                                "a\n"
                                "# 2 \"@/t.c\" 2\n"
                                "main\n"
                                "# 1 \"@/sys/s.h\" 1 3\n"
                                "s\n"
                                "# 4 \"@/t.c\" 2\n"
                                "# 40 \"x.c\"\n"
                                "end\n"));
  EXPECT_EQ(result.err, at(dir, "@/t.c:4:3: pedwarn[22]: style of line directive is a WOX "
                                "extension\n"));
  EXPECT_EQ(result.status, 0);
}

// TEXT with "@/" standing for DIR as a dependency rule names it: a blank in
// the scratch path (TMPDIR may hold some) is escaped with a backslash.
std::string in_rule(const scratch_directory &dir, const std::string &text) {
  return test_text::replace_all(text, "@/",
                                test_text::replace_all((dir.path() / "").string(), " ", "\\ "));
}

TEST(files_probe, DependencyFiles) {
  scratch_directory dir;
  dir.write("t.c", "#include \"a b.h\"\n#include <s.h>\n");
  dir.write("a b.h", "");
  dir.write("sys/s.h", "");
  const std::string deps = at(dir, "@/t.d"), json = at(dir, "@/t.json");
  struct row {
    std::vector<std::string> options;
    std::string make, p1689;
  } rows[] = {
      {{"--deps=user", "--deps-target=o$ut.o"}, "o$$ut.o: @/t.c @/a\\ b.h\n", ""},
      {{"--deps=all", "--deps-target-raw=r$", "--deps-vpath=" + at(dir, "@/sys")},
       "r$: @/t.c @/a\\ b.h s.h\n",
       ""},
      {{"--require=M", "--deps-target=t.o"},
       "t.o: @/t.c @/a\\ b.h\n",
       "{\n\"rules\": [\n{\n\"requires\": [\n{\n\"logical-name\": \"M\"\n}\n]\n}\n],\n"
       "\"version\": 0,\n\"revision\": 0\n}\n"},
  };
  for (row &r : rows) {
    std::vector<std::string> words = {"pp", "--deps-out=" + deps};
    if (!r.p1689.empty())
      words.push_back("--p1689-out=" + json);
    words.insert(words.end(), r.options.begin(), r.options.end());
    words.insert(words.end(), {"-isystem", at(dir, "@/sys"), at(dir, "@/t.c")});
    probe_run::run_result result = probe_run::run_probe(dir, words);
    EXPECT_EQ(result.err, "");
    // Wrapping at 72 columns depends on the scratch path's length; the
    // rule is compared unwrapped.
    EXPECT_EQ(test_text::replace_all(probe_run::read_file(deps), " \\\n", ""),
              in_rule(dir, r.make));
    if (!r.p1689.empty())
      EXPECT_EQ(probe_run::read_file(json), r.p1689);
  }
}

// A guarded header reached from several start directories is one file:
// entered once, listed once.
TEST(files_probe, GuardedHeaderFromSeveralStartDirectories) {
  scratch_directory dir;
  dir.write("inc/common.h", "#ifndef COMMON\n#define COMMON\ncommon\n#endif\n");
  for (const char *d : {"d0", "d1", "d2"})
    dir.write(std::string(d) + "/h.h", "#include \"common.h\"\n");
  dir.write("m3.c", "#include \"d0/h.h\"\n#include \"d1/h.h\"\n#include \"d2/h.h\"\n");
  probe_run::run_result result =
      probe_run::run_probe(dir, {"pp", "-I", at(dir, "@/inc"), "--deps=all",
                                 "--deps-out=" + at(dir, "@/w3.d"), at(dir, "@/m3.c")});
  EXPECT_EQ(result.out, "common\n");
  EXPECT_EQ(result.err, "");
  // Wrapping at 72 columns depends on the scratch path's length.
  EXPECT_EQ(test_text::replace_all(probe_run::read_file(at(dir, "@/w3.d")), " \\\n", ""),
            in_rule(dir, "m3.o: @/m3.c @/d0/h.h @/inc/common.h @/d1/h.h @/d2/h.h\n"));
}

TEST(files_probe, IncludeGuardReport) {
  scratch_directory dir;
  dir.write("t.c", "#include \"b.h\"\n#include \"g.h\"\n#include \"a.h\"\n#include \"g.h\"\n");
  dir.write("a.h", "a\n");
  dir.write("b.h", "b\n");
  dir.write("g.h", "#ifndef G\n#define G\ng\n#endif\n");
  probe_run::run_result result =
      probe_run::run_probe(dir, {"pp", "--opt=trace_include_names=1", at(dir, "@/t.c")});
  EXPECT_EQ(result.out, "b\ng\na\n");
  EXPECT_EQ(result.err, at(dir, "Multiple include guards may be useful for:\n@/a.h\n@/b.h\n"));
}

TEST(files_probe, UnterminatedCommentAtTheEndOfAFileWithoutNewline) {
  // After the text of a file only its newline and padding of NULs follow,
  // which must not be lexed.
  scratch_directory dir;
  dir.write("t.c", std::string("a\n/* x \0", 9));
  probe_run::run_result result = probe_run::run_probe(dir, {"pp-tokens", at(dir, "@/t.c")});
  EXPECT_EQ(result.out, "1:1-1:1 NAME BOL a\nEOF\n");
  EXPECT_EQ(result.err, at(dir, "@/t.c:2:1: error: unterminated comment\n"));
}

TEST(files_probe, DependencyWriteErrorsAreFatal) {
  scratch_directory dir;
  dir.write("t.c", "x\n");
  probe_run::run_result result =
      probe_run::run_probe(dir, {"pp", "--deps=user", "--deps-out=/dev/full", at(dir, "@/t.c")});
  EXPECT_EQ(result.out, "x\n");
  EXPECT_EQ(result.err,
            "wox-probe: fatal error: cannot write /dev/full: No space left on device\n");
  EXPECT_EQ(result.status, 1);
}

// An open failure points at the header name, wherever it is found missing:
// the directive itself, the dependency warning, and the error a failed
// __has_include held back for the later #include.
TEST(files_probe, OpenFailuresPointAtTheHeaderName) {
  scratch_directory dir;
  dir.write("emptyinc/.keep", "");
  const probe_case cases[] = {
      {{},
       "#include \"missing.h\"\nafter\n",
       "after\n",
       "@/t.c:1:10: fatal error: @/missing.h: No such file or directory\n"},
      {{"-I", "emptyinc"},
       "  #  include   <nosys.h>\n",
       "",
       "@/t.c:1:16: fatal error: @/emptyinc/nosys.h: No such file or directory\n"},
      {{},
       "#import \"missing.h\"\n",
       "",
       "@/t.c:1:2: pedwarn[22]: '#import' is a WOX extension\n"
       "@/t.c:1:9: fatal error: @/missing.h: No such file or directory\n"},
      {{},
       "#include_next \"missing.h\"\n",
       "",
       "@/t.c:1:2: pedwarn[22]: '#include_next' is a WOX extension\n"
       "@/t.c:1:2: warning: '#include_next' in primary source file\n"
       "@/t.c:1:15: fatal error: @/missing.h: No such file or directory\n"},
      {{},
       "#if __has_include(\"zz.h\")\n#endif\n  #  include   \"zz.h\"\n",
       "",
       "@/t.c:3:16: fatal error: @/zz.h: No such file or directory\n"},
      // With no chain to search: the header name, not the end of the line.
      {{},
       "#include <nosys.h>\n",
       "",
       "@/t.c:1:10: error: no include path in which to search for nosys.h\n"},
      {{},
       "#embed <e.bin> limit(1)\n",
       "",
       "@/t.c:1:8: error: no include path in which to search for e.bin\n"},
      {{"--deps=user", "-I", "emptyinc"},
       "#include <sys.h>\n#include \"user.h\"\nx\n",
       "x\n",
       "@/t.c:1:10: warning: @/emptyinc/sys.h: No such file or directory\n"
       "@/t.c:2:10: fatal error: @/emptyinc/user.h: No such file or directory\n"},
  };
  for (const probe_case &c : cases) {
    dir.write("t.c", c.input);
    std::vector<std::string> words = {"pp"};
    for (const std::string &option : c.options)
      words.push_back(option == "emptyinc" ? at(dir, "@/emptyinc") : option);
    words.push_back(at(dir, "@/t.c"));
    probe_run::run_result result = probe_run::run_probe(dir, words);
    EXPECT_EQ(result.out, c.out) << c.input;
    EXPECT_EQ(result.err, at(dir, c.err)) << c.input;
  }
}

// A file that includes itself twice reaches the depth limit once per
// include of the main file, in every mode: the error ends the chain.
TEST(files_probe, SelfIncludeTwiceIsOneErrorPerInclude) {
  const char *error = "t.c:1:15: error: '#include' nested depth 5 exceeds maximum of 5 (use "
                      "'-fmax-include-depth=DEPTH' to increase the maximum)\n";
  const std::string twice = std::string(error) + error;
  const std::string traditional = "t.c:1: error: '#include' nested depth 5 exceeds maximum of 5 "
                                  "(use '-fmax-include-depth=DEPTH' to increase the maximum)\n";
  const std::string twice_traditional = traditional + traditional;
  const std::string input = "#include \"t.c\"\n#include \"t.c\"\nx\n";
  const probe_case cases[] = {
      {{"--opt=max_include_depth=5"}, input, "x\n", twice.c_str()},
      {{"--opt=max_include_depth=5", "--opt=directives_only=1"}, input, "x\n", twice.c_str()},
      {{"--opt=max_include_depth=5", "--opt=traditional=1"},
       input,
       "x\n",
       twice_traditional.c_str()},
  };
  check_probe_cases("pp", cases);
}

// An include chain that runs too deep ends back at the file it started
// from: in a pre-included file, the pre-includes after it and the main
// file are still read, whichever comes first and however deep the failing
// file sits, in every mode.
TEST(files_probe, DepthErrorKeepsLaterPreIncludes) {
  scratch_directory dir;
  dir.write("ra.h", "#include \"ra.h\"\nfrom_a\n");
  dir.write("rb.h", "from_b\n");
  dir.write("rn.h", "#include \"ra.h\"\nfrom_n\n");
  dir.write("m.c", "main_text\n");
  dir.write("mi.c", "#include \"ra.h\"\nmain_text\n");
  const struct {
    std::vector<std::string> pre_includes;
    const char *main;
    int errors;
  } cases[] = {
      {{"ra.h", "rb.h"}, "m.c", 1}, {{"rb.h", "ra.h"}, "m.c", 1},         {{"rb.h"}, "mi.c", 1},
      {{"rn.h", "rb.h"}, "m.c", 1}, {{"ra.h", "ra.h", "rb.h"}, "m.c", 2},
  };
  const struct {
    const char *option, *location;
  } modes[] = {
      {"--opt=traditional=0", "@/ra.h:1:16"},
      {"--opt=traditional=1", "@/ra.h:1"},
      {"--opt=directives_only=1", "@/ra.h:1:16"},
  };
  for (const auto &mode : modes) {
    const std::string error = at(dir, mode.location) +
                              ": error: '#include' nested depth 5 exceeds maximum of 5 (use "
                              "'-fmax-include-depth=DEPTH' to increase the maximum)\n";
    for (const auto &c : cases) {
      std::vector<std::string> words = {"pp", mode.option, "--opt=max_include_depth=5"};
      for (const std::string &name : c.pre_includes) {
        words.push_back("-include");
        words.push_back(at(dir, "@/" + name));
      }
      words.push_back(at(dir, std::string("@/") + c.main));
      probe_run::run_result result = probe_run::run_probe(dir, words);
      std::string errors;
      for (int i = 0; i < c.errors; ++i)
        errors += error;
      const std::string what = std::string(mode.option) + " " + c.pre_includes[0] + " " + c.main;
      EXPECT_EQ(result.out, "from_b\nmain_text\n") << what;
      EXPECT_EQ(result.err, errors) << what;
      EXPECT_EQ(result.status, 1) << what;
    }
  }
}

// A default pre-include is optional: with no chain to search it, as with
// one that does not hold it, nothing is said.
TEST(files_probe, MissingDefaultPreIncludeIsQuiet) {
  const probe_case cases[] = {
      {{"--implicit-include=nosuch.h"}, "main\n", "main\n", ""},
      {{"--implicit-include=nosuch.h", "-I", "/nonexistent-wox-dir"}, "main\n", "main\n", ""},
  };
  check_probe_cases("pp", cases);
}

// A query of an endless device reads no more than it needs to answer, and
// does not stand in for a later #embed of it.
TEST(files_probe, HasEmbedOnAnEndlessSourceIsBounded) {
  const probe_case cases[] = {
      {{}, "#if __has_embed(\"/dev/zero\")\nyes\n#endif\n", "yes\n", ""},
      {{}, "#if __has_embed(\"/dev/zero\" limit(0)) == 2\nempty\n#endif\n", "empty\n", ""},
      {{},
       "#if __has_embed(\"/dev/zero\" limit(7) zeb::offset(70000)) == 1\nyes\n#endif\n",
       "yes\n",
       ""},
      {{},
       "#if __has_embed(\"/dev/zero\")\n#endif\n#embed \"/dev/zero\" limit(5)\n"
       "#if __has_embed(\"/dev/zero\" zeb::offset(3))\n#embed \"/dev/zero\" limit(2)\n#endif\n",
       "0,0,0,0,0\n0,0\n",
       ""},
  };
  const probe_run::address_space_limit bounded(rlim_t(2000) << 20);
  check_probe_cases("pp", cases);
}

} // namespace
