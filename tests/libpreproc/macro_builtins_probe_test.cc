// The built-in macros and has-operators through wox-probe pp, end to end:
// fixed time stamps, file times, file names, lines, the counter, every
// has-operator form with its messages, and deep nesting.

#include "../portability/scratch-directory.h"
#include "../probe/probe-run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

struct builtin_case {
  std::vector<std::string> options; // "@" stands for the scratch directory
  std::string main_text;            // the file t.c
  const char *out;
  const char *err;
  std::vector<std::pair<std::string, std::string>> files = {};
  std::vector<std::string> env = {};
  const char *subcommand = "pp";
};

// Runs the subcommand on each case's t.c in a scratch directory holding its files;
// the directory's path is left out of the output and diagnostics.
void check_cases(std::span<const builtin_case> cases) {
  for (const builtin_case &c : cases) {
    scratch_directory dir;
    for (const auto &[name, text] : c.files)
      dir.write(name, text);
    std::vector<std::string> words = {c.subcommand};
    for (std::string word : c.options) {
      if (const std::size_t at = word.find('@'); at != std::string::npos)
        word.replace(at, 1, dir.path().string());
      words.push_back(word);
    }
    words.push_back(dir.write("t.c", c.main_text));
    probe_run::run_result result = probe_run::run_probe(dir, words, c.env);
    const std::string prefix = (dir.path() / "").string();
    for (std::string *text : {&result.out, &result.err})
      for (std::size_t at; (at = text->find(prefix)) != std::string::npos;)
        text->erase(at, prefix.size());
    EXPECT_EQ(result.out, c.out) << "input: " << c.main_text;
    EXPECT_EQ(result.err, c.err) << "input: " << c.main_text;
  }
}

std::string repeated(const std::string &text, int count) {
  std::string result;
  while (count--)
    result += text;
  return result;
}

// A fixed time stamp is broken down in universal time whatever the
// reader's time zone, and a year of five digits is written whole.
TEST(macro_builtins_probe, DateAndTimeOfAFixedEpoch) {
  const std::vector<std::string> tokyo = {"TZ=JST-9"};
  const std::string overflow =
      std::string("t.c:1:1: warning: could not determine date and time: ") +
      std::strerror(EOVERFLOW) + "\n";
  const builtin_case cases[] = {
      {{"--source-date-epoch=0"},
       "__DATE__ __TIME__\n__TIME__ __DATE__\n",
       "\"Jan  1 1970\" \"00:00:00\"\n\"00:00:00\" \"Jan  1 1970\"\n",
       "",
       {},
       tokyo},
      {{"--source-date-epoch=2147483647"},
       "__DATE__ __TIME__\n",
       "\"Jan 19 2038\" \"03:14:07\"\n",
       "",
       {},
       tokyo},
      {{"--source-date-epoch=253402300800"},
       "__DATE__ __TIME__\n",
       "\"Jan  1 10000\" \"00:00:00\"\n",
       "",
       {},
       tokyo},
      {{"--source-date-epoch=253402300799"},
       "__DATE__ __TIME__\n",
       "\"Dec 31 9999\" \"23:59:59\"\n",
       "",
       {},
       tokyo},
      // A year beyond what the broken-down time holds.
      {{"--source-date-epoch=9223372036854775807"},
       "__TIME__ __DATE__ __TIME__\n",
       "\"??:??:??\" \"??? ?? ????\" \"??:??:??\"\n",
       overflow.c_str()},
      {{"--source-date-epoch=0", "--opt=warn_unreproducible_macros=1"},
       "x __DATE__\ny  __TIME__\n",
       "x \"Jan  1 1970\"\ny \"00:00:00\"\n",
       "t.c:1:3: warning[21]: macro '__DATE__' might prevent reproducible builds\n"
       "t.c:2:4: warning[21]: macro '__TIME__' might prevent reproducible builds\n"},
  };
  check_cases(cases);
}

void set_modification_time(const std::string &path, std::time_t stamp) {
  const timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// __TIMESTAMP__ is each file's modification time in local time, written
// the same way for every year.
TEST(macro_builtins_probe, FileTimestamps) {
  scratch_directory dir;
  const std::string main_file =
      dir.write("t.c", "__TIMESTAMP__\n#include \"x.h\"\n__TIMESTAMP__\n");
  set_modification_time(main_file, 2147483647);
  set_modification_time(dir.write("x.h", "__TIMESTAMP__ __TIMESTAMP__\n"), 0);
  const struct {
    const char *zone;
    const char *out;
  } cases[] = {
      {"TZ=UTC", "\"Tue Jan 19 03:14:07 2038\"\n\"Thu Jan  1 00:00:00 1970\" \"Thu Jan  1 "
                 "00:00:00 1970\"\n\"Tue Jan 19 03:14:07 2038\"\n"},
      {"TZ=JST-9", "\"Tue Jan 19 12:14:07 2038\"\n\"Thu Jan  1 09:00:00 1970\" \"Thu Jan  1 "
                   "09:00:00 1970\"\n\"Tue Jan 19 12:14:07 2038\"\n"},
  };
  for (const auto &c : cases) {
    probe_run::run_result result = probe_run::run_probe(dir, {"pp", main_file}, {c.zone});
    EXPECT_EQ(result.out, c.out) << c.zone;
    EXPECT_EQ(result.err, "") << c.zone;
  }
}

// A modification time too far off to break down gives the question-mark
// text, on a file system that can hold one.
TEST(macro_builtins_probe, UnrepresentableFileTimestamp) {
  char pattern[] = "/dev/shm/wox-test-XXXXXX";
  if (!mkdtemp(pattern))
    GTEST_SKIP() << "no /dev/shm";
  const std::string main_file = std::string(pattern) + "/t.c";
  std::ofstream(main_file) << "__TIMESTAMP__\n";
  const std::time_t far_off = std::time_t(1) << 62;
  set_modification_time(main_file, far_off);
  struct stat status;
  const bool held = stat(main_file.c_str(), &status) == 0 && status.st_mtime == far_off;
  scratch_directory dir;
  probe_run::run_result result;
  if (held)
    result = probe_run::run_probe(dir, {"pp", main_file});
  std::filesystem::remove_all(pattern);
  if (!held)
    GTEST_SKIP() << "the file system clamps modification times";
  EXPECT_EQ(result.out, "\"??? ??? ?? ??:??:?? ????\"\n");
  EXPECT_EQ(result.err, main_file + ":1:1: warning: could not determine file timestamp: " +
                            std::strerror(EOVERFLOW) + "\n");
}

// The file names as found, quoted and escaped; the include level; the
// base file and __STDC__ from an included file.
TEST(macro_builtins_probe, FileNamesAndIncludeLevel) {
  const builtin_case cases[] = {
      {{},
       "__FILE__ __FILE_NAME__ __BASE_FILE__ __INCLUDE_LEVEL__\n#include \"dir/x.h\"\n"
       "__FILE__ __INCLUDE_LEVEL__\n",
       "\"t.c\" \"t.c\" \"t.c\" 0\n\"dir/x.h\" \"x.h\" \"t.c\" 1\n\"t.c\" 0\n",
       "",
       {{"dir/x.h", "__FILE__ __FILE_NAME__ __BASE_FILE__ __INCLUDE_LEVEL__\n"}}},
      // __STDC__ may be 0 in system headers.
      {{"--opt=stdc_zero_for_system_headers=1", "-isystem", "@/sys"},
       "#include <s.h>\n__STDC__\n",
       "0\n1\n",
       "",
       {{"sys/s.h", "__STDC__\n"}}},
      // A double quote and a backslash in the path get a backslash each.
      {{"-I", "@"},
       "#include <q\"b\\c/y.h>\n",
       "\"q\\\"b\\\\c/y.h\" \"y.h\"\n",
       "",
       {{"q\"b\\c/y.h", "__FILE__ __FILE_NAME__\n"}}},
  };
  check_cases(cases);
}

// Without macro-expansion tracking __LINE__ is the line of the outermost
// macro name, also inside an argument spread over several lines; with it,
// a __LINE__ in an argument gives its own line, or that of the macro it
// came from. Inside a tracked expansion the built-in's token gets a macro
// map of its own at the expansion point.
TEST(macro_builtins_probe, LineByTrackingLevel) {
  const char *text =
      "#define F(x) x __LINE__\n#define L __LINE__\nF(a\n__LINE__\nL\n)\n__LINE__ L\n";
  const builtin_case cases[] = {
      {{"--opt=track_macro_expansion=0"}, text, "a 3 3 3\n7 7\n", ""},
      {{"--opt=track_macro_expansion=2"}, text, "a 4 5 3\n7 7\n", ""},
      {{"--locations"},
       "#define M x __COUNTER__\nM __COUNTER__\n",
       "1:11-1:11 NAME - x @1:11 in M from 2:1\n"
       "2:1-2:1 NUMBER - 0 @0:0 in __COUNTER__ from 2:1\n"
       "2:3-2:13 NUMBER - 1 @2:3\n"
       "EOF\n",
       "",
       {},
       {},
       "pp-tokens"},
  };
  check_cases(cases);
}

TEST(macro_builtins_probe, Counter) {
  const builtin_case cases[] = {
      {{}, "__COUNTER__ __COUNTER__\n#if __COUNTER__ == 2\n__COUNTER__\n#endif\n", "0 1\n3\n", ""},
      // Inside a directive of directives-only processing it is an error,
      // but it still counts.
      {{"--opt=directives_only=1"},
       "#if __COUNTER__ == 0\n#endif\n#if __COUNTER__ == 1\n#endif\n",
       "",
       "t.c:1:5: error: '__COUNTER__' expanded inside directive with '-fdirectives-only'\n"
       "t.c:3:5: error: '__COUNTER__' expanded inside directive with '-fdirectives-only'\n"},
  };
  check_cases(cases);
}

// __has_include in each operand form, with the next directory's header for
// __has_include_next, and every message of the operand parser.
TEST(macro_builtins_probe, HasInclude) {
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"i1/a.h", "#if __has_include_next(<a.h>)\nnext\n#endif\n"
                 "#if !__has_include_next(<b.h>)\nno_next_b\n#endif\n"},
      {"i2/a.h", ""},
      {"i1/b.h", ""},
  };
  const std::vector<std::string> dirs = {"-I", "@/i1", "-I", "@/i2"};
  const builtin_case cases[] = {
      {dirs,
       "#define HDR <a.h>\n#define STR \"i1/b.h\"\n"
       "#if __has_include(<a.h>) && __has_include(\"i1/b.h\") && __has_include(HDR) && "
       "__has_include(STR) && !__has_include(<c.h>) && !__has_include(\"c.h\")\nall\n#endif\n"
       "#include <a.h>\n",
       "all\nnext\nno_next_b\n", "", headers},
      {dirs,
       "#if __has_include <b.h>\nfound\n#endif\n"
       "#if __has_include(<a.h>\n#endif\n"
       "#if __has_include(a.h)\n#endif\n"
       "#if __has_include(R\"(a.h)\")\n#endif\n"
       "#if __has_include\n#endif\n"
       "__has_include(<a.h>) x\n",
       "found\n1 x\n",
       "t.c:1:19: error: missing '(' before '__has_include' operand\n"
       "t.c:4:19: error: missing ')' after '__has_include' operand\n"
       "t.c:6:19: error: operator '__has_include' requires a header-name\n"
       "t.c:6:20: error: missing ')' after '__has_include' operand\n"
       "t.c:6:21: error: missing binary operator before token 'h'\n"
       "t.c:8:19: error: operator '__has_include' requires a header-name\n"
       "t.c:10:5: error: missing '(' before '__has_include' operand\n"
       "t.c:10:5: error: operator '__has_include' requires a header-name\n"
       "t.c:12:1: error: '__has_include' used outside of preprocessing directive\n",
       headers},
  };
  check_cases(cases);
}

// A header name left open inside a macro argument ends at the argument's
// end, which the expansion still reads: also in a directive, and for each
// operator that takes a header name.
TEST(macro_builtins_probe, HeaderNameOpenAtAnArgumentsEnd) {
  auto messages = [](const std::string &at, const std::string &name, bool embed) {
    const std::string error = "t.c:" + at + ": error: ";
    std::string text = error + "'" + name + "' used outside of preprocessing directive\n" + error +
                       "missing '(' before '" + name + "' operand\n" + error +
                       "missing terminating '>' character\n";
    if (embed)
      text += error + "expected ')'\n";
    return text;
  };
  const std::string err = messages("3:20", "__has_include", false) +
                          messages("3:46", "__has_include_next", false) +
                          messages("3:63", "__has_embed", true) +
                          "t.c:4:26: error: missing terminating '>' character\n"
                          "t.c:4:26: error: missing ')' after '__has_include' operand\n"
                          "t.c:7:31: error: '__has_embed' used outside of preprocessing directive\n"
                          "t.c:7:31: error: unbalanced ')'\n"
                          "t.c:7:31: error: unbalanced ')'\n"
                          "t.c:7:31: error: unbalanced '['\n"
                          "t.c:7:31: error: unbalanced '('\n"
                          "t.c:7:31: error: expected ')'\n";
  const builtin_case cases[] = {
      {{},
       "#define F(x) x\n#define V(...) [__VA_ARGS__]\n"
       "F(__has_include<x.h) V(__has_include_next<a.h) F(__has_embed<x)\n"
       "#if F(__has_include(<t.c))\nyes\n#endif\n"
       "F(__has_embed(\"t.c\" prefix([)))\n",
       "0 [0] 0\n0\n",
       err.c_str()},
  };
  check_cases(cases);
}

// The callback operators: without callbacks __has_feature and
// __has_extension consume a balanced operand and answer 0, and the
// attribute and builtin operators are no built-ins; with them every
// operator is one.
TEST(macro_builtins_probe, CallbackOperators) {
  const char *text = "#if __has_feature(a(b)c) || __has_extension((x)) || __has_extension\n"
                     "#else\nnone\n#endif\n"
                     "__has_feature(f) __has_extension g __has_attribute(h) __has_builtin(i)\n"
                     "__has_cpp_attribute(j::k) __has_c_attribute(l)\n"
                     "#if __has_feature(m\n#else\nunterminated\n#endif\n";
  const builtin_case cases[] = {
      {{},
       text,
       "none\n0 0 g __has_attribute(h) __has_builtin(i)\n__has_cpp_attribute(j::k) "
       "__has_c_attribute(l)\nunterminated\n",
       ""},
      {{"--has-callbacks"}, text, "none\n0 0 g 0 0\n0 0\nunterminated\n", ""},
  };
  check_cases(cases);
}

// __has_embed finds the resource along the #embed chain; an operand that
// is no header name is an error.
TEST(macro_builtins_probe, HasEmbedAsksTheResource) {
  const builtin_case cases[] = {
      {{"--embed-dir=@"},
       "#if __has_embed(\"e.bin\") == 1 && __has_embed(<e.bin> limit(1) prefix((a))) == 1\none\n"
       "#endif\n#if __has_embed(x) == 0\n#endif\n",
       "one\n",
       "t.c:4:17: error: operator '__has_embed' requires a header-name\n",
       {{"e.bin", "x"}}},
  };
  check_cases(cases);
}

// Has-operators nest on the C stack: past 1000 levels the names stay
// unexpanded, with one error for the whole line. Arguments of function-like
// macros are expanded ahead without it: a built-in 1200 invocations deep
// gives its value.
TEST(macro_builtins_probe, BoundsNestedOperators) {
  const std::string nested = repeated("__has_feature(", 1200) + "x" + repeated(")", 1200);
  const std::string arguments = repeated("f(", 1200) + "__LINE__" + repeated(")", 1200);
  const builtin_case cases[] = {
      {{},
       "#if " + nested + " == 0\nzero\n#endif\n" + nested + "\n",
       "zero\n0\n",
       "t.c:1:14005: error: macro expansion nested too deeply\n"
       "t.c:4:14001: error: macro expansion nested too deeply\n"},
      {{}, "#define f(x) x\n" + arguments + "\n", "2\n", ""},
  };
  check_cases(cases);
}

} // namespace
