// The backtrace subcommands of wox-probe, end to end.
#include "test-support.h"

#include "../portability/scratch-directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace {

using backtrace_test::program_run;

program_run probe(const std::vector<std::string> &args, const scratch_directory &dir) {
  return probe_run::run_probe(dir, args);
}

// The frames of OUT ("0xPC NAME" then "\tFILE:LINE"), with its other lines
// kept apart.
struct probe_frame {
  std::string pc;
  std::string function;
  std::string location;
};
struct probe_output {
  std::vector<probe_frame> frames;
  std::vector<std::string> functions;
  std::vector<std::string> other_lines;
};

probe_output split_output(const std::string &out) {
  probe_output result;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("0x", 0) == 0) {
      std::string location;
      std::getline(lines, location);
      EXPECT_EQ(location.substr(0, 1), "\t") << line;
      const size_t space = line.find(' ');
      result.frames.push_back({line.substr(0, space), line.substr(space + 1), location.substr(1)});
      result.functions.push_back(line.substr(space + 1));
    } else {
      result.other_lines.push_back(line);
    }
  }
  return result;
}

// "FILE:LINE" of the first line of the probe's own source holding TEXT.
std::string probe_source_line(const std::string &text) {
  std::istringstream source(backtrace_test::read_file(WOX_PROBE_BACKTRACE_SOURCE));
  std::string line;
  for (int number = 1; std::getline(source, line); ++number)
    if (line.find(text) != std::string::npos)
      return std::string(WOX_PROBE_BACKTRACE_SOURCE) + ":" + std::to_string(number);
  ADD_FAILURE() << text;
  return "";
}

TEST(ProbeBacktrace, NamesTheChain) {
  scratch_directory dir;
  // The call lines of the chain, innermost first.
  const probe_frame chain[] = {
      {"", "wox_probe_bt_capture", probe_source_line("capture_backtrace(state, skip,")},
      {"", "wox_probe_bt_inline", probe_source_line("= wox_probe_bt_capture(state")},
      {"", "wox_probe_bt_middle", probe_source_line("= wox_probe_bt_inline(state")},
      {"", "wox_probe_bt_outer", probe_source_line("= wox_probe_bt_middle(state")},
  };
  struct chain_case {
    std::vector<std::string> args;
    size_t first;   // the first frame of the chain printed
    size_t printed; // frames of the chain printed
    std::string result;
    size_t frames; // 0: any number
  } cases[] = {
      {{}, 0, 4, "result 0", 0},         {{"1"}, 1, 3, "result 0", 0},
      {{"0", "2"}, 0, 2, "result 7", 2}, {{"0", "3"}, 0, 3, "result 7", 3},
      {{"2", "1"}, 3, 1, "result 7", 1}, {{"--exe", WOX_PROBE_PATH, "0", "4"}, 0, 4, "result 7", 4},
  };
  for (const chain_case &c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "backtrace");
    const program_run run = probe(args, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const probe_output out = split_output(run.out);
    ASSERT_EQ(out.other_lines.size(), 2u) << run.out;
    EXPECT_EQ(out.other_lines[0].rfind("base 0x", 0), 0u);
    EXPECT_EQ(out.other_lines[1], c.result);
    ASSERT_GE(out.frames.size(), c.printed) << run.out;
    for (size_t i = 0; i < c.printed; ++i) {
      EXPECT_EQ(out.frames[i].function, chain[c.first + i].function) << run.out;
      EXPECT_EQ(backtrace_test::normal_location(out.frames[i].location),
                chain[c.first + i].location)
          << run.out;
    }
    // The inlined call is reported at the pc of the frame it was inlined
    // into.
    if (c.first == 0 && c.printed >= 3)
      EXPECT_EQ(out.frames[1].pc, out.frames[2].pc);
    if (c.frames)
      EXPECT_EQ(out.frames.size(), c.frames);
    else // the walk went on through main
      EXPECT_NE(std::find(out.functions.begin(), out.functions.end(), "main"), out.functions.end());
  }
}

TEST(ProbeSymbolize, LinesSymbolsAndStatuses) {
  scratch_directory dir;
  const program_run facts =
      backtrace_test::run_program({WOX_BACKTRACE_DEMO_NOPIE, "facts"}, dir.path().string());
  std::istringstream lines(facts.out);
  std::string name, offset_text;
  uintptr_t sized = 0;
  while (lines >> name >> offset_text)
    if (name == "demo_sized")
      sized = uintptr_t(std::stoull(offset_text, nullptr, 16));
  ASSERT_NE(sized, 0u);
  auto hex = [](uintptr_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", (unsigned long)value);
    return std::string(text);
  };
  const std::string demo = WOX_BACKTRACE_DEMO_NOPIE;
  const std::string root = dir / "root";

  struct probe_case {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {{"symbol", "--debug-root", root, demo, "demo_sized", std::to_string(sized + 15)},
       0,
       hex(sized) + " demo_sized " + hex(sized) + " 16\n" + hex(sized + 15) + " demo_sized " +
           hex(sized) + " 16\n",
       ""},
      // The demo has debug information, which does not cover the function
      // written in assembly.
      {{"symbolize", "--debug-root", root, demo, "nosuch", hex(sized)},
       1,
       hex(sized) + " ???\n\t???:0\n",
       "wox-probe: no symbol nosuch\n"},
      {{"symbolize", dir / "missing", "0x10"},
       1,
       "",
       "wox-probe: " + (dir / "missing") + " (error 2)\n"},
      {{"symbol", dir.write("short", "ELF"), "0x10"},
       1,
       "",
       "wox-probe: out of range for file (error 0)\n"},
  };
  for (const probe_case &c : cases) {
    const program_run run = probe(c.args, dir);
    EXPECT_EQ(run.status, c.status) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(run.out, c.out) << c.args[0] << " " << c.args.back();
    EXPECT_EQ(run.err, c.err) << c.args[0] << " " << c.args.back();
  }
}

// An address is a decimal or 0x-prefixed number of at most 64 bits, or
// else a symbol's name: what the C library's reading would clamp, negate,
// pass over or read as a second prefix is no number.
TEST(ProbeSymbolize, AddressesOutsideSixtyFourBitsAreNoNumbers) {
  scratch_directory dir;
  const std::string demo = WOX_BACKTRACE_DEMO_NOPIE;
  for (const char *word : {"18446744073709551616", "0x1ffffffffffffffff", "0x10000000000000000",
                           "99999999999999999999999", "0x-1", "0x+1", "0x 1", "+1", " 1", "-1",
                           "0x0x1", "0x0X1", "0X0x1", "0x", "0x1 ", "1x"}) {
    const program_run run = probe({"symbol", demo, word}, dir);
    EXPECT_EQ(run.status, 1) << word;
    EXPECT_EQ(run.out, "") << word;
    EXPECT_EQ(run.err, std::string("wox-probe: no symbol ") + word + "\n") << word;
  }
  // Leading zeros keep a number decimal; the prefix may be upper case.
  const struct {
    const char *word;
    const char *address;
  } numbers[] = {{"18446744073709551615", "0xffffffffffffffff "},
                 {"0xffffffffffffffff", "0xffffffffffffffff "},
                 {"0XFFFFFFFFFFFFFFFF", "0xffffffffffffffff "},
                 {"0X10", "0x10 "},
                 {"010", "0xa "}};
  for (const auto &n : numbers) {
    const program_run run = probe({"symbol", demo, n.word}, dir);
    EXPECT_EQ(run.status, 0) << n.word;
    EXPECT_EQ(run.out.substr(0, std::string(n.address).size()), n.address) << n.word;
    EXPECT_EQ(run.err, "") << n.word;
  }
}

} // namespace
