// The DWARF reader over the compiler's own output: the demo in every
// variant, symbolized from its file and captured while it runs. Expected
// lines are those of the "@TAG" markers in the demo's sources.
#include "test-support.h"

#include "../portability/scratch-directory.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

using backtrace_test::program_run;

// TAG -> "FILE:LINE" for every "// @TAG" of the demo's sources.
std::map<std::string, std::string> marker_lines() {
  // Runs each demo build and compares the frames it yields with chains built from markers in the
  // demo sources, so edits that shift lines need no change here. One test has the program capture
  // its own stack, the other passes the addresses it prints to the symbolizing probe. Both reduce
  // output to "FUNCTION FILE:LINE" strings and look chains up by tag.
  std::map<std::string, std::string> lines;
  for (const char *path : {WOX_DWARF_DEMO_SOURCE, WOX_DWARF_DEMO_MORE_SOURCE}) {
    std::istringstream source(backtrace_test::read_file(path));
    std::string line;
    for (int number = 1; std::getline(source, line); ++number) {
      const size_t at = line.find("// @");
      if (at != std::string::npos)
        lines[line.substr(at + 4)] = std::string(path) + ":" + std::to_string(number);
    }
  }
  return lines;
}

// The frames expected at each recorded call, innermost first, as
// "FUNCTION FILE:LINE"; C++ functions carry their mangled names.
std::map<std::string, std::vector<std::string>> expected_chains() {
  const std::map<std::string, std::string> at = marker_lines();
  auto frame = [&](const std::string &function, const std::string &tag) {
    // A missing tag is recorded as a failure by name, and the empty location then avoids the
    // exception at() would throw.
    EXPECT_TRUE(at.count(tag)) << tag;
    return function + " " + (at.count(tag) ? at.at(tag) : "");
  };
  return {
      {"level_two",
       {frame("_Z9level_twoi", "level_two"), frame("_Z9level_onei", "level_one_call"),
        frame("_Z8demo_topi", "top_call"), frame("main", "main_top")}},
      {"method_inline",
       {frame("_ZN10demo_space3boxIiE5twiceEv", "method_inline"),
        frame("_ZN10demo_space3boxIiE11out_of_lineEv", "out_of_line_call"),
        frame("main", "main_method")}},
      {"more", {frame("dwarf_demo_more", "more"), frame("main", "main_more")}},
  };
}

// VARIANT=PATH pairs of the demo builds.
std::vector<std::pair<std::string, std::string>> demos() {
  std::vector<std::pair<std::string, std::string>> list;
  std::istringstream all(WOX_DWARF_DEMOS);
  std::string item;
  // The split is at the first '=', so a path may contain more of them, but a comma would cut it in
  // two.
  while (std::getline(all, item, ','))
    list.emplace_back(item.substr(0, item.find('=')), item.substr(item.find('=') + 1));
  return list;
}

std::vector<std::string> split_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

// "FUNCTION FILE:LINE" with its location normalised.
std::string normal_frame(const std::string &frame) {
  // The first space ends the function, which works because mangled names contain none.
  const size_t space = frame.find(' ');
  if (space == std::string::npos)
    return frame;
  return frame.substr(0, space + 1) + backtrace_test::normal_location(frame.substr(space + 1));
}

TEST(DwarfDemo, CapturedFramesNameEveryInlinedCall) {
  const auto chains = expected_chains();
  scratch_directory dir;
  for (const auto &[variant, path] : demos()) {
    const program_run run = backtrace_test::run_program({path, "capture"}, dir.path().string());
    EXPECT_EQ(run.status, 0) << variant;
    std::map<std::string, std::vector<std::string>> captured;
    // Points at the frame list of the latest "capture TAG" header. Insertions into a std::map
    // leave it valid, and lines before the first header are dropped.
    std::vector<std::string> *current = nullptr;
    for (const std::string &line : split_lines(run.out)) {
      if (line.rfind("capture ", 0) == 0)
        current = &captured[line.substr(8)];
      else if (current)
        current->push_back(normal_frame(line));
    }
    // Comparing whole maps also fails on a missing or an unexpected capture.
    EXPECT_EQ(captured, chains) << variant << "\n" << run.out;
  }
}

TEST(DwarfDemo, SymbolizedFromTheFile) {
  const auto chains = expected_chains();
  scratch_directory dir;
  for (const auto &[variant, path] : demos()) {
    // Without the "capture" argument the program prints one "TAG OBJECT OFFSET" record per line.
    const program_run facts = backtrace_test::run_program({path}, dir.path().string());
    ASSERT_EQ(facts.status, 0) << variant;
    const std::vector<std::string> records = split_lines(facts.out);
    // The loop below visits only the records printed, so a missing one would otherwise go
    // unnoticed.
    EXPECT_EQ(records.size(), chains.size()) << variant;
    for (const std::string &record : records) {
      std::istringstream fields(record);
      std::string tag, object, offset;
      fields >> tag >> object >> offset;
      // An object of "-" stands for the demo program itself, so its path is used instead.
      const program_run run = probe_run::run_probe(
          dir, {"symbolize", "--debug-root", dir / "none", object == "-" ? path : object, offset});
      EXPECT_EQ(run.status, 0) << variant << " " << tag;
      EXPECT_EQ(run.err, "") << variant << " " << tag;
      // "0xPC FUNCTION" and "\tFILE:LINE" per frame; main is not at this pc.
      std::vector<std::string> frames;
      const std::vector<std::string> lines = split_lines(run.out);
      // Lines are taken in pairs, and an unpaired last line is ignored.
      for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        EXPECT_EQ(lines[i].substr(0, lines[i].find(' ')), offset) << variant << " " << tag;
        frames.push_back(lines[i].substr(lines[i].find(' ') + 1) + " " +
                         backtrace_test::normal_location(lines[i + 1].substr(1)));
      }
      // Dropping the outermost entry leaves the function holding the pc and what was inlined into
      // it: three frames for level_two, two for method_inline, one for more.
      std::vector<std::string> expected = chains.at(tag);
      expected.pop_back();
      EXPECT_EQ(frames, expected) << variant << " " << tag;
    }
  }
}

} // namespace
