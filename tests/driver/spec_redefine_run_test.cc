// Specs that change while they are evaluated: a specs file that a running
// spec includes redefines or renames it, or adds compilers-table rows while
// a row runs; and spec functions called inside a response-file group.
// Under AddressSanitizer a text or row freed too early is a failure of its
// own; the words checked here are what an unharmed evaluation gives.
#include "named-case.h"
#include "stand-ins.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using named_cases::PrintTo;

struct redefine_case {
  std::string name;
  // Specs files: "inc.specs" is included by the running spec of "u.specs",
  // by a name relative to the working folder W, since a spec text splits
  // its words at blanks and TMPDIR may hold some.
  std::string included;
  std::string main;
  std::vector<std::string> args;
  // The line -### prints for the command the running spec builds.
  std::string line;
};

class IncludedSpecsFile : public testing::TestWithParam<redefine_case> {};

TEST_P(IncludedSpecsFile, LeavesTheRunningTextIntact) {
  const redefine_case &c = GetParam();
  stand_in_env env;
  env.write("inc.specs", c.included);
  env.write("u.specs", expand_places(c.main, env));
  env.write("x.t1", "");
  env.write("x.o", "");
  std::vector<std::string> args{"-###", "-specs=u.specs"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  program_result r = env.run(args, {}, true);
  EXPECT_EQ(r.exit_status, 0) << r.standard_error;
  EXPECT_NE(r.standard_error.find(expand_places("\n" + c.line + "\n", env)), std::string::npos)
      << r.standard_error;
}

// The text after the include is long, so that it reaches past what a
// freed block's first bytes could hide.
const std::string tail = "tail-words-of-the-running-text-that-must-be-read-whole";

INSTANTIATE_TEST_SUITE_P(
    Specs, IncludedSpecsFile,
    testing::Values(
        redefine_case{"LinkCommand",
                      "*link_command:\nfromlc2 %o\n\n",
                      "*link_command:\n%:include(inc.specs)%(link_command) " + tail + "\n\n",
                      {"x.o"},
                      " " + tail},
        redefine_case{"NamedSpec",
                      "*s1:\nnew-text\n\n",
                      "*s1:\n%:include(inc.specs)" + tail +
                          " %(s2)\n\n*s2:\nafter\n\n"
                          ".t1:\nas %(s1) %(s1)\n\n",
                      {"-c", "x.t1"},
                      " $S/as " + tail + " after new-text"},
        redefine_case{"RenamedSpec",
                      "%rename s1 s1old\n",
                      "*s1:\n%:include(inc.specs)" + tail + "\n\n.t1:\nas %(s1) x%(s1)x\n\n",
                      {"-c", "x.t1"},
                      " $S/as " + tail + " xx"},
        redefine_case{"AppendedToRunningSpec",
                      "*s1:\n+ more\n\n",
                      "*s1:\n%:include(inc.specs)" + tail + "\n\n.t1:\nas %(s1) %(s1)\n\n",
                      {"-c", "x.t1"},
                      " $S/as " + tail + " " + tail + " more"},
        // The inner reading of the arguments of two spec functions
        // redefines s1; the outer readings go on reading its old text.
        redefine_case{"RedefinedInsideFunctionArguments",
                      "*s1:\nnew-text\n\n",
                      "*s1:\n%:gt(%:include(inc.specs) 2 1)" + tail +
                          "\n\n.t1:\nas %(s1) %(s1)\n\n",
                      {"-c", "x.t1"},
                      " $S/as " + tail + " new-text"}),
    [](const auto &info) { return info.param.name; });

// A row that includes a file adding many rows, then reads its own row
// (%C looks at its preprocessor spec) and the inputs that share it (%i).
TEST(CompilersRows, AddedWhileARowRunsLeaveItInPlace) {
  stand_in_env env;
  std::string rows;
  for (int i = 0; i < 500; i++)
    rows += ".r" + std::to_string(i) + ":\nrow" + std::to_string(i) + "\n\n";
  env.write("rows.specs", rows);
  // Included by a relative name: the spec text would split a TMPDIR path
  // holding blanks.
  env.write("grow.specs", ".t1:\nas %:include(rows.specs) %C %i %b\n\n");
  env.write("x.t1", "");
  env.write("y.t1", "");
  program_result grown = env.run({"-###", "-specs=grow.specs", "-c", "x.t1", "y.t1"});
  EXPECT_EQ(grown.exit_status, 0) << grown.standard_error;
  // The same rows read before the driver starts give the same commands.
  env.write("fixed.specs", ".t1:\nas %C %i %b\n\n");
  program_result fixed =
      env.run({"-###", "-specs=rows.specs", "-specs=fixed.specs", "-c", "x.t1", "y.t1"});
  EXPECT_EQ(fixed.exit_status, 0) << fixed.standard_error;
  auto commands = [&](const std::string &text) {
    std::string lines;
    for (size_t at = 0;
         (at = text.find("\n " + std::string(WOX_STAND_INS_DIR), at)) != std::string::npos;) {
      size_t end = text.find('\n', at + 1);
      lines += text.substr(at, end - at);
      at = end;
    }
    return lines;
  };
  EXPECT_NE(commands(fixed.standard_error).find("as x.t1 x"), std::string::npos)
      << fixed.standard_error;
  EXPECT_EQ(commands(grown.standard_error), commands(fixed.standard_error));
}

struct group_call_case {
  const char *name;
  const char *group; // a %@{...} group in the row's command
  std::vector<std::string> options;
  std::vector<std::string> words; // what the group gives
};

class FunctionInResponseGroup : public testing::TestWithParam<group_call_case> {};

// The words of the one command logged, with each response file's words in
// place of its "@" argument; and how many response files there were.
std::vector<std::string> spliced_words(const stub_record &record, int *files) {
  std::vector<std::string> words;
  *files = 0;
  for (const std::string &arg : record.args) {
    if (arg.rfind('@', 0) != 0) {
      words.push_back(arg);
      continue;
    }
    ++*files;
    bool inside = false;
    for (const std::string &line : record.files) {
      if (line.rfind("file ", 0) == 0)
        inside = line.substr(5) == arg.substr(1);
      else if (inside && line.rfind("data ", 0) == 0)
        words.push_back(line.substr(5));
    }
  }
  return words;
}

// A spec function takes the words of its own arguments, whether or not the
// group around it writes a response file: with @files the group's switches
// go into a file, without them onto the command line, the same words.
TEST_P(FunctionInResponseGroup, GetsItsArguments) {
  const group_call_case &c = GetParam();
  stand_in_env env;
  env.write("u.specs", std::string(".t1:\nas %{c:first} ") + c.group + " last\n\n");
  env.write("x.t1", "");
  env.write("empty.rsp", "");
  for (bool response_file : {false, true}) {
    SCOPED_TRACE(response_file ? "with an @file" : "without @files");
    std::vector<std::string> args{"-specs=u.specs", "-c", "x.t1"};
    if (response_file)
      args.insert(args.begin(), "@empty.rsp");
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::remove(env.path("log").c_str());
    program_result r = env.run(args);
    ASSERT_EQ(r.exit_status, 0) << r.standard_error;
    std::vector<stub_record> records = env.records();
    ASSERT_EQ(records.size(), 1u) << r.standard_error;
    std::vector<std::string> expected{"first"};
    expected.insert(expected.end(), c.words.begin(), c.words.end());
    expected.push_back("last");
    int files = 0;
    EXPECT_EQ(spliced_words(records[0], &files), expected);
    EXPECT_EQ(files, response_file ? 1 : 0);
  }
}

// Each group puts the switch -c into the response file; a word the group's
// text ends with is finished after the group, on the command line.
INSTANTIATE_TEST_SUITE_P(
    Specs, FunctionInResponseGroup,
    testing::Values(
        group_call_case{"TestOfGt", "%@{%:gt(3 2):%{c} x}", {}, {"-c", "x"}},
        group_call_case{"TestOfSanitize",
                        "%@{%:sanitize(address):%{c} asan}",
                        {"-fsanitize=address"},
                        {"-c", "asan"}},
        group_call_case{"FindFileInBody", "%@{c:%:find-file(zz) %{c}}", {}, {"zz", "-c"}},
        group_call_case{"JoinedSwitch", "%@{c:%:join(-I %{c:a}) %{c}}", {}, {"-Ia", "-c"}},
        group_call_case{"RewriteMcpuOfSwitch",
                        "%@{mcpu=*:-march=%:rewrite_mcpu(%{mcpu=*:%*}) %{c}}",
                        {"-mcpu=cortex-a53"},
                        {"-march=armv8-a+crc", "-c"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
