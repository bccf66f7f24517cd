// The directives-only scanner's backward check and its handling of text
// that never ends.
#include "libpreproc/directives-only-internal.h"

#include "pp-text-reader.h"
#include "recorded-messages.h"

#include "input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

namespace {

struct quote_case {
  const char *text; // the quote examined is the last one
  bool digit_separators;
  bool starts_literal;
  bool raw;
};

// Prefix letters, u8R, digit separators and identifiers ending in R.
const quote_case quote_cases[] = {
    {"x = R\"", true, true, true},      {"x = LR\"", true, true, true},
    {"x = uR\"", true, true, true},     {"x = UR\"", true, true, true},
    {"x = u8R\"", true, true, true},    {"x = fooR\"", true, true, false},
    {"x = xuR\"", true, true, false},   {"x = 8R\"", true, true, false},
    {"x = \"", true, true, false},      {"1'", true, false, false},
    {"x = 0x1'", true, false, false},   {"x = 1e+1'", true, false, false},
    {"x = .5'", true, false, false},    {"x = a'", true, true, false},
    {"x = '", true, true, false},       {"x = u8R\\\n\"", true, true, true},
};

TEST(directives_only, BackwardCheckTable) {
  cpp_option_block o{};
  o.char16_char32_literals = true;
  for (const quote_case &c : quote_cases) {
    o.digit_separators = c.digit_separators;
    const std::string text = c.text;
    const auto *base = reinterpret_cast<const unsigned char *>(text.data());
    bool raw = false;
    EXPECT_EQ(dironly_quote_starts_literal(o, base + text.size() - 1, base, &raw),
              c.starts_literal)
        << c.text;
    EXPECT_EQ(raw, c.raw) << c.text;
  }
}

TEST(directives_only, StepsBackOverSplicesNotPastTheMark) {
  const std::string text = "ab\\\n\\\r\nc";
  const auto *base = reinterpret_cast<const unsigned char *>(text.data());
  const unsigned char *c = base + text.size() - 1;
  EXPECT_EQ(step_back_over_escaped_newlines(c, base), base + 1);
  EXPECT_EQ(step_back_over_escaped_newlines(base + 1, base), base);
  EXPECT_EQ(step_back_over_escaped_newlines(base, base), nullptr);
  EXPECT_EQ(skip_escaped_newlines_forward(base + 2, base + text.size()), c);
}

struct collected {
  std::string text;
  unsigned breaks = 0;
  // Each piece of text with its count of line breaks, and "@LINE" for
  // each location.
  std::vector<std::string> pieces;
};

void collect(cpp_preprocessor *, cpp_dironly_task task, void *data, ...) {
  va_list args;
  va_start(args, data);
  auto *out = static_cast<collected *>(data);
  if (task == DIRONLY_TEXT) {
    const std::uint32_t breaks = va_arg(args, std::uint32_t);
    out->breaks += breaks;
    const auto *start = va_arg(args, const char *);
    const std::string piece(start, va_arg(args, std::size_t));
    out->text += piece;
    out->pieces.push_back(std::to_string(breaks) + ":" + piece);
  } else if (task == DIRONLY_LOCATION) {
    out->pieces.push_back("@" + std::to_string(expand_location(va_arg(args, location_t)).line));
  }
  va_end(args);
}

// The text between directives comes out byte for byte, unexpanded, with
// the line breaks it holds, splices included; a '#' after a splice, in a
// comment or in a literal starts no directive.
TEST(directives_only, PassesTextWithItsLineCounts) {
  const std::string input = "#define X 1\n"
                            "a X /* #x\n"
                            "# */ \"#\" '#'\n"
                            "b\\\n"
                            "#c\n"
                            "#if 0\n"
                            "d\n"
                            "#endif\n"
                            "  #  define Y\n"
                            "e";
  pp_text_reader reader(lang_zebc17);
  reader.options()->directives_only = true;
  reader.start();
  reader.enter_text(input.data(), input.size());
  collected out;
  cpp_directive_only_process(reader.get(), &out, collect);
  const std::vector<std::string> expected = {
      "@2", "4:a X /* #x\n# */ \"#\" '#'\nb\\\n#c\n", "@9", "0:  ", "@10", "1:e\n"};
  EXPECT_EQ(out.pieces, expected);
}

// Unterminated comments and literals end at the end of the text, once
// reported, with the text still handed out and the final newline added.
TEST(directives_only, UnterminatedTextIsBounded) {
  const struct {
    std::string input;
    const char *message;
  } cases[] = {
      {"a\n/* open\n#define X", "unterminated comment"},
      {"a\n\"open\n#define X", "unterminated literal"},
      {"a\n'x\n#define X", "unterminated literal"},
      {std::string(100000, '"'), nullptr},
  };
  for (const auto &c : cases) {
    pp_text_reader reader(lang_zebc17);
    reader.options()->directives_only = true;
    reader.start();
    cpp_reader_callbacks(reader.get())->report_diagnostic = record_message;
    reported_messages.clear();
    reader.enter_text(c.input.data(), c.input.size());
    collected out;
    cpp_directive_only_process(reader.get(), &out, collect);
    EXPECT_EQ(out.text, c.input + "\n");
    EXPECT_EQ(out.breaks, unsigned(std::count(out.text.begin(), out.text.end(), '\n')));
    if (c.message)
      EXPECT_EQ(reported_messages, std::string(c.message) + "\n");
  }
}

} // namespace
