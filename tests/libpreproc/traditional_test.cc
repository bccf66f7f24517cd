// Traditional mode on hostile input: every run ends, bounded, with the
// diagnostics the limits give.
#include "libpreproc/traditional-internal.h"

#include "pp-text-reader.h"
#include "recorded-messages.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

namespace {

// The lines READER's scanner produces from here on, joined.
std::string read_lines(cpp_preprocessor *reader) {
  std::string output;
  while (_cpp_read_trad_line(reader)) {
    const unsigned char *base = nullptr;
    std::size_t length = 0;
    _cpp_trad_output(reader, &base, &length);
    output.append(reinterpret_cast<const char *>(base), length);
  }
  return output;
}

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
  return read_lines(reader.get());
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

// A traditional reader's macros are text: every way a client asks for
// tokens is refused with an internal error and gets the end of input,
// before and after lines were read, and the lines read on unchanged.
TEST(traditional, TokenRequestsAreRefused) {
  pp_text_reader reader(lang_zebc17);
  reader.options()->traditional = true;
  reader.start();
  cpp_reader_callbacks(reader.get())->report_diagnostic = record_message;
  reported_messages.clear();
  const std::string body(5000, 'a');
  const std::string input =
      "#define O " + body + "\n#define S(x) #x\n#define P 1 + 2\nO\nS(a b) P\n";
  reader.enter_text(input.data(), input.size());
  const auto refused_everywhere = [&] {
    location_t location = 1;
    EXPECT_EQ(cpp_next_token(reader.get())->type, CPP_EOF);
    EXPECT_EQ(cpp_next_token_with_location(reader.get(), &location)->type, CPP_EOF);
    EXPECT_EQ(location, location_t(0));
    EXPECT_EQ(cpp_next_token_no_padding(reader.get())->type, CPP_EOF);
    EXPECT_EQ(cpp_look_ahead_token(reader.get(), 0)->type, CPP_EOF);
    EXPECT_EQ(reported_messages,
              repeated("tokens requested from a reader in traditional mode\n", 4));
    reported_messages.clear();
  };
  refused_everywhere();
  ASSERT_TRUE(_cpp_read_trad_line(reader.get()));
  const unsigned char *base = nullptr;
  std::size_t length = 0;
  _cpp_trad_output(reader.get(), &base, &length);
  const std::string first(reinterpret_cast<const char *>(base), length);
  refused_everywhere();
  EXPECT_EQ(first + read_lines(reader.get()), body + "\n#a b 1 + 2\n");
  EXPECT_EQ(reported_messages, "");
}

std::string pragma_names;

void collect_pragma_names(cpp_preprocessor *reader) {
  for (const cpp_token *token; (token = cpp_next_token(reader))->type != CPP_EOF;)
    if (token->type != CPP_PADDING)
      pragma_names +=
          std::string(reinterpret_cast<const char *>(cpp_token_text(reader, *token))) + " ";
}

// A pragma handler reads its line as tokens, inside its directive, with
// expansion still blocked for the line: a traditional macro on it is a
// plain name, and no token request is refused.
TEST(traditional, ExpandingPragmaLinesLeaveTextMacrosAlone) {
  pp_text_reader reader(lang_zebc17);
  reader.options()->traditional = true;
  reader.start();
  cpp_reader_callbacks(reader.get())->report_diagnostic = record_message;
  cpp_add_pragma_handler(reader.get(), "wox", "names", collect_pragma_names, true);
  reported_messages.clear();
  pragma_names.clear();
  const std::string input = "#define O " + std::string(5000, 'a') +
                            "\n#define F(x) [x]\n#pragma wox names O F(1) x\nF(2)\n";
  reader.enter_text(input.data(), input.size());
  EXPECT_EQ(read_lines(reader.get()), "[2]\n");
  EXPECT_EQ(pragma_names, "O F ( 1 ) x ");
  EXPECT_EQ(reported_messages, "");
}

} // namespace
