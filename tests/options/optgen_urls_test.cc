// The documentation table wox-optgen writes from url records and the rule
// for every other documented option.
#include "../portability/scratch-directory.h"
#include "../shell-quote.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace {

// Runs wox-optgen with --urls and compares the url_variants table it writes with the expected
// text. run() must come before table(), because it writes the definitions and has the generator
// fill option-urls.cc in scratch_, from which table() cuts out the array. Both tests append url
// records to the same eight option rows. One checks given and derived entries, the other checks
// that bad records end in exit status 1 and a message with the right line.
class OptgenUrls : public ::testing::Test {
protected:
  int run(const std::string &definitions) {
    scratch_.write("test.opt", definitions);
    const std::string command =
        shell_quoted(WOX_OPTGEN_PATH) + " --urls " + shell_quoted(scratch_ / "option-urls.cc") +
        " " + shell_quoted(scratch_ / "options.h") + " " + shell_quoted(scratch_ / "options.cc") +
        " " + shell_quoted(scratch_ / "implications.cc") + " " +
        shell_quoted(scratch_ / "test.opt") + " 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    output_.clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
      output_.append(buf, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string table() {
    std::ifstream in(scratch_ / "option-urls.cc");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const size_t start = all.find("const url_variant url_variants[] = {\n");
    // Searching from start skips the ends of earlier declarations. Rows end in "},", so the first
    // "};" is the end of the array; it is left out of the result, as is the empty string's worth
    // of text when no array is found.
    const size_t end = all.find("};\n", start);
    return start == std::string::npos ? "" : all.substr(start, end - start);
  }

  scratch_directory scratch_;
  std::string output_;
};

const char *const rows =
    "-Wfoo common warning cancels=self var=warn_foo help=\"Warn about foo.\"\n"
    "-fbar= joined common reject-negative var=bar kind=string help=\"-fbar=<x>\\tSet bar.\"\n"
    "-fbaz lang=Fortran cancels=self var=baz help=\"Baz.\"\n"
    "-fqux lang=Fortran cancels=self var=qux help=\"Qux.\"\n"
    "-fundoc common undocumented cancels=self var=u\n"
    "-fcxx lang=C++ cancels=self var=cxx help=\"C++ only.\"\n"
    "-fcc lang=C,C++ cancels=self var=cc help=\"C and C++.\"\n"
    "-mtarget target cancels=self var=t help=\"Target.\"\n";

TEST_F(OptgenUrls, GivenAndDerivedEntries) {
  // Each option's variants end with mask 0x0, the else= case: -fbaz gives {0x100, ...} for
  // Fortran, then {0x0, nullptr} for else=none. Without a url record the entry is derived from the
  // option's class and text, with '=' written as _003d and '+' as _002b. The last {0x0, nullptr}
  // ends the whole table.
  ASSERT_EQ(run(std::string(rows) + "url -fbaz Fortran=\"zfortran/X.html#index-fbaz\" else=none\n"
                                    "url -Wfoo D=\"zdc/W.html#index-Wfoo\" "
                                    "else=\"wox/Warning-Options.html#index-Wno-foo\"\n"),
            0)
      << output_;
  // Rows in table order: -Wfoo -fbar= -fbaz -fcc -fcxx -fqux -fundoc -mtarget;
  // -fqux (Fortran alone) and -fundoc have none.
  EXPECT_EQ(table(), "const url_variant url_variants[] = {\n"
                     "    {0x80, \"zdc/W.html#index-Wfoo\"},\n"
                     "    {0x0, \"wox/Warning-Options.html#index-Wno-foo\"},\n"
                     "    {0x0, \"wox/Code-Gen-Options.html#index-fbar_003d\"},\n"
                     "    {0x100, \"zfortran/X.html#index-fbaz\"},\n"
                     "    {0x0, nullptr},\n"
                     "    {0x0, \"wox/C-Dialect-Options.html#index-fcc\"},\n"
                     "    {0x0, \"wox/C_002b_002b-Dialect-Options.html#index-fcxx\"},\n"
                     "    {0x0, \"wox/AArch64-Options.html#index-mtarget\"},\n"
                     "    {0x0, nullptr}");
}

TEST_F(OptgenUrls, RefusesBadRecords) {
  const struct {
    const char *record;
    const char *message;
  } cases[] = {
      {"url -nosuch \"wox/A.html#index-x\"", "url of unknown option '-nosuch'"},
      {"url -Wfoo else=none D=\"zdc/A.html\"", "nothing may follow the else= variant"},
      {"url -Wfoo D=\"zdc/A.html\"", "the last variant must be else="},
      {"url -Wfoo Klingon=\"x\" else=none", "unknown language 'Klingon'"},
      {"url -Wfoo D=none else=none", "a variant is a quoted suffix, or none after else="},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run(std::string(rows) + c.record + "\n"), 1) << c.record;
    EXPECT_NE(output_.find(":9: " + std::string(c.message)), std::string::npos) << c.record << "\n"
                                                                                << output_;
  }
  EXPECT_EQ(run(std::string(rows) + "url -Wfoo \"a\"\nurl -Wfoo \"b\"\n"), 1);
  EXPECT_NE(output_.find(":10: second url of '-Wfoo'"), std::string::npos) << output_;
}

} // namespace
