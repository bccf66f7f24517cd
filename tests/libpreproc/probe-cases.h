// Tables of wox-probe preprocessor runs: the options, the input, and the
// exact output and diagnostics expected.
#pragma once

#include "../portability/scratch-directory.h"
#include "../probe/probe-run.h"
#include "../replace-all.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

struct probe_case {
  std::vector<std::string> options;
  std::string input; // the file t.c, or the argument itself for pp-expr
  const char *out;
  const char *err;
};

// Runs SUBCOMMAND with each case's options and input. Diagnostics name the
// file "t.c".
inline void check_probe_cases(const char *subcommand, std::span<const probe_case> cases) {
  for (const probe_case &c : cases) {
    scratch_directory dir;
    std::vector<std::string> words = {subcommand};
    words.insert(words.end(), c.options.begin(), c.options.end());
    if (std::string(subcommand) == "pp-expr")
      words.push_back(c.input);
    else
      words.push_back(dir.write("t.c", c.input));
    probe_run::run_result result = probe_run::run_probe(dir, words);
    result.err = test_text::replace_all(result.err, (dir.path() / "").string(), "");
    EXPECT_EQ(result.out, c.out) << subcommand << " input: " << c.input;
    EXPECT_EQ(result.err, c.err) << subcommand << " input: " << c.input;
  }
}

// Replaces every "@/" in TEXT with DIR's path.
inline std::string at(const scratch_directory &dir, const std::string &text) {
  return test_text::replace_all(text, "@/", (dir.path() / "").string());
}
