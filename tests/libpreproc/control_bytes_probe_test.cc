// The source's control bytes in the preprocessor's diagnostics: in an
// #error or #warning text, a header name, a #line file name and a pasted
// spelling they show as their control pictures on standard error, on a
// file and on a terminal alike.
#include "../probe/terminal-run.h"
#include "probe-cases.h"

#include <gtest/gtest.h>

namespace {

#define ESC_PICTURE "\xe2\x90\x9b"
#define BEL_PICTURE "\xe2\x90\x87"
#define DEL_PICTURE "\xe2\x90\xa1"

const probe_case cases[] = {
    {{},
     "#error bad\33[31mRED\33[0m\n",
     "",
     "t.c:1:2: error: #error bad" ESC_PICTURE "[31mRED" ESC_PICTURE "[0m\n"},
    {{},
     "#warning \33]0;pwned\7 x\x7f\n",
     "",
     "t.c:1:2: warning[18]: #warning " ESC_PICTURE "]0;pwned" BEL_PICTURE " x" DEL_PICTURE "\n"},
    {{},
     "#include \"\33]0;pwned\7x.h\"\n",
     "",
     "t.c:1:10: fatal error: " ESC_PICTURE "]0;pwned" BEL_PICTURE
     "x.h: No such file or directory\n"},
    {{}, "#line 5 \"\33[2Jf.c\"\n#error x\n", "", ESC_PICTURE "[2Jf.c:5:2: error: #error x\n"},
    // The output is the program's text and keeps the source's bytes.
    {{},
     "#define P(a, b) a ## b\nP(\"\33[2J\", x)\n",
     "\"\33[2J\" x\n",
     "t.c:2:1: error: pasting '\"" ESC_PICTURE "[2J\"' and 'x' does not give a valid "
     "preprocessing token\n"},
};

TEST(PreprocessorControlBytes, OnAFile) {
  check_probe_cases("pp", cases);
}

TEST(PreprocessorControlBytes, OnATerminal) {
  for (const probe_case &c : cases) {
    scratch_directory dir;
    std::vector<std::string> words = {"pp"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    words.push_back(dir.write("t.c", c.input));
    const probe_run::run_result result = probe_run::run_probe_on_terminal(dir, words);
    EXPECT_EQ(test_text::replace_all(result.err, (dir.path() / "").string(), ""), c.err) << c.input;
  }
}

} // namespace
