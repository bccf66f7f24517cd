// Traditional mode on hostile input: every run ends, bounded, with the
// diagnostics the limits give.
#include "libpreproc/traditional-internal.h"

#include "pp-text-reader.h"
#include "recorded-messages.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace {

// The output lines of INPUT read in traditional mode, joined; a line may
// push EXPANSION_LIMIT bytes of replacement text.
std::string read_traditional(const std::string &input, std::uint64_t expansion_limit = 1 << 20) {
  pp_text_reader reader(lang_zebc17);
  reader.options()->traditional = true;
  reader.options()->max_expansion_tokens = expansion_limit;
  reader.start();
  cpp_install_builtins(reader.get(), true);
  cpp_reader_callbacks(reader.get())->report_diagnostic = record_message;
  reported_messages.clear();
  reader.enter_text(input.data(), input.size());
  std::string output;
  while (_cpp_read_trad_line(reader.get())) {
    const unsigned char *base = nullptr;
    std::size_t length = 0;
    _cpp_trad_output(reader.get(), &base, &length);
    output.append(reinterpret_cast<const char *>(base), length);
  }
  return output;
}

std::string repeated(const std::string &piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; i++)
    text += piece;
  return text;
}

// Each has-operator reads its argument by scanning it, so operators nested
// in arguments enter the scanner again: the expander's nesting bound ends
// the descent with one error.
TEST(traditional, NestedHasOperatorsStopAtTheNestingLimit) {
  const std::size_t depth = 1500;
  read_traditional("#if " + repeated("__has_feature(", depth) + "x" + std::string(depth, ')') +
                   "\n#endif\n");
  EXPECT_EQ(reported_messages, "macro expansion nested too deeply\n");
}

// A macro that invokes itself is replaced 21 times, then left as text.
TEST(traditional, SelfInvokingMacrosEnd) {
  const std::string output = read_traditional("#define f(x) f(x)\n" + repeated("f(1) ", 1000) + "\n");
  EXPECT_EQ(output, repeated("f(1) ", 1000) + "\n");
  EXPECT_EQ(reported_messages, repeated("detected recursion whilst expanding macro %qs\n", 1000));
}

// Definitions whose replacements double at each level ask for 2^40 bytes;
// the expansion bound, counted in bytes of replacement text per line,
// ends them with one error.
TEST(traditional, ExpansionsThatMultiplyAreCut) {
  std::string input = "#define a0 text\n";
  for (int level = 1; level <= 40; level++)
    input += "#define a" + std::to_string(level) + " a" + std::to_string(level - 1) + " a" +
             std::to_string(level - 1) + "\n";
  const std::string output = read_traditional(input + "a40\n");
  EXPECT_EQ(reported_messages, "macro expansion of this line exceeds %lu bytes\n");
  EXPECT_LT(output.size(), std::size_t(1) << 21);
  // A self-invoking macro that invokes itself three times is cut the same way.
  const std::string tripled = read_traditional("#define f(x) f(x) f(x) f(x)\nf(1)\n");
  EXPECT_NE(reported_messages.find("macro expansion of this line exceeds %lu bytes\n"),
            std::string::npos);
  EXPECT_LT(tripled.size(), std::size_t(1) << 21);
}

// An argument list that never closes is read to the end of the input once.
TEST(traditional, UnterminatedArgumentsAreReadOnce) {
  const std::string output =
      read_traditional("#define f(x) x\nf" + std::string(1000000, '(') + "\nnext\n");
  EXPECT_EQ(reported_messages, "unterminated argument list invoking macro %qs\n");
  // The newline inside the arguments became a space.
  EXPECT_EQ(output, "f" + std::string(1000000, '(') + " next\n");
}

// Scanning without output reads traditional lines to the end of the
// input: directives run, the #if operand expanded.
TEST(traditional, ScanWithoutOutputRunsOnlyDirectives) {
  pp_text_reader reader(lang_zebc17);
  reader.options()->traditional = true;
  reader.start();
  const std::string input = "#define A 1\nA A\n#if A\n#define C\n#endif\n";
  reader.enter_text(input.data(), input.size());
  cpp_scan_without_output(reader.get());
  EXPECT_TRUE(cpp_macro_defined_p(reader.get(), reinterpret_cast<const unsigned char *>("C"), 1));
  EXPECT_EQ(reader.get()->buffer, nullptr);
}

} // namespace
