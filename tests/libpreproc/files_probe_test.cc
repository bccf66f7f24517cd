// Files through wox-probe pp end to end: markers across nested includes
// and search chains, dependency files, and their write errors.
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
    std::string make = probe_run::read_file(deps);
    for (std::size_t found; (found = make.find(" \\\n")) != std::string::npos;)
      make.erase(found, 3);
    EXPECT_EQ(make, at(dir, r.make));
    if (!r.p1689.empty())
      EXPECT_EQ(probe_run::read_file(json), r.p1689);
  }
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

} // namespace
