// The text printer: output, prefixes, wrapping, flushing, cloning, dumps.
#include "pretty-print.h"

#include "portability/alloc-or-die.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Drives the printer's pp_ functions and compares the exact bytes that come out, either from the
// buffer through text_of or from a temporary stream through stream_capture. print_two_lines is the
// common path of the prefixing and wrapping cases, which differ in rule, width and text. Tests
// that flush or dump declare the capture before the printer, so the printer is destroyed first,
// while its stream is still open. Broken preconditions are checked with death tests, which expect
// the process to end with the internal error message.
std::string text_of(text_printer &pp) {
  return pp_formatted_text(&pp);
}

// Reads everything written to a temporary stream.
class stream_capture {
public:
  stream_capture() : m_file(tmpfile()) {}
  ~stream_capture() { fclose(m_file); }
  FILE *get() { return m_file; }
  // Flushes what is still buffered, then reads the file from its start. Text is appended by the
  // count fread returns, not up to a terminator, so NUL bytes survive; FlushWritesEveryByte
  // depends on that.
  std::string contents() {
    fflush(m_file);
    std::string s;
    rewind(m_file);
    char buf[256];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, m_file)) > 0)
      s.append(buf, n);
    return s;
  }

private:
  FILE *m_file;
};

TEST(TextPrinter, AppendsBytes) {
  text_printer pp;
  pp_string(&pp, "hello");
  pp_add_char(&pp, ' ');
  pp_string(&pp, "world");
  EXPECT_EQ(text_of(pp), "hello world");
}

TEST(TextPrinter, NullStringIsContractFailure) {
  text_printer pp;
  EXPECT_DEATH(pp_string(&pp, nullptr), "internal compiler error");
  // A zero length or an empty range does not excuse a null pointer.
  EXPECT_DEATH(pp_string_n(&pp, nullptr, 0), "internal compiler error");
  EXPECT_DEATH(pp_append_bytes(&pp, nullptr, nullptr), "internal compiler error");
}

// Writes "the quick brown fox", newline, "jumps over the lazy dog", newline
// (or the longer pair of the wrapping cases) with the given settings.
std::string print_two_lines(prefixing_rule rule, int cutoff, const char *line1, const char *line2) {
  text_printer pp(cutoff);
  // The rule is a plain field, so it is set before pp_replace_prefix, the call after which the
  // line width must fit both rule and prefix.
  pp.m_prefixing_rule = rule;
  // The printer takes over the prefix, so it gets a heap copy, not the literal.
  pp_replace_prefix(&pp, strdup_or_die("PREFIX: "));
  pp_string(&pp, line1);
  pp_add_newline(&pp);
  pp_string(&pp, line2);
  pp_add_newline(&pp);
  return text_of(pp);
}

TEST(TextPrinter, PrefixingRules) {
  const char *a = "the quick brown fox", *b = "jumps over the lazy dog";
  // Under once, later lines get three spaces in place of the prefix.
  EXPECT_EQ(print_two_lines(prefixing_rule::once, 0, a, b),
            "PREFIX: the quick brown fox\n   jumps over the lazy dog\n");
  EXPECT_EQ(print_two_lines(prefixing_rule::never, 0, a, b),
            "the quick brown fox\njumps over the lazy dog\n");
  EXPECT_EQ(print_two_lines(prefixing_rule::every_line, 0, a, b),
            "PREFIX: the quick brown fox\nPREFIX: jumps over the lazy dog\n");
}

TEST(TextPrinter, Wrapping) {
  const char *a = "the quick brown fox jumps over the lazy dog", *b = "able was I ere I saw elba";
  // "PREFIX: the quick " takes 18 of 20 columns, so "brown" moves down. "   over the lazy " takes
  // 17, and "dog" moves too because its 3 bytes equal the 3 left. The blank before a break stays
  // on the old line.
  EXPECT_EQ(print_two_lines(prefixing_rule::once, 20, a, b),
            "PREFIX: the quick \n   brown fox jumps \n   over the lazy \n   dog\n"
            "   able was I ere I \n   saw elba\n");
  EXPECT_EQ(print_two_lines(prefixing_rule::never, 20, a, b),
            "the quick brown fox \njumps over the lazy \ndog\nable was I ere I \nsaw elba\n");
  // 20 minus the prefix's 8 bytes is below 32, so the width grows to 52.
  EXPECT_EQ(print_two_lines(prefixing_rule::every_line, 20, a, b),
            "PREFIX: the quick brown fox jumps over the lazy dog\n"
            "PREFIX: able was I ere I saw elba\n");
}

// Only every_line makes the width depend on the prefix: when a positive cutoff leaves fewer than
// 32 columns after it, 32 is added to the cutoff. 40 - 8 = 32 stays 40, while 39 - 8 = 31 becomes
// 39 + 32 = 71. Zero and negative cutoffs pass through unchanged.
TEST(TextPrinter, MaximumLength) {
  struct {
    prefixing_rule rule;
    int cutoff;
    const char *prefix;
    int expected;
  } cases[] = {
      {prefixing_rule::once, 20, "PREFIX: ", 20},
      {prefixing_rule::never, 20, nullptr, 20},
      {prefixing_rule::every_line, 20, "PREFIX: ", 52},
      {prefixing_rule::every_line, 40, "PREFIX: ", 40},
      {prefixing_rule::every_line, 39, "PREFIX: ", 71},
      {prefixing_rule::every_line, 31, nullptr, 63},
      {prefixing_rule::every_line, 32, nullptr, 32},
      {prefixing_rule::every_line, 0, "P", 0},
      {prefixing_rule::every_line, -5, nullptr, -5},
  };
  for (const auto &c : cases) {
    text_printer pp;
    pp.m_prefixing_rule = c.rule;
    pp_replace_prefix(&pp, c.prefix ? strdup_or_die(c.prefix) : nullptr);
    // Set last, because the result is worked out from the rule and the prefix already in place.
    pp_set_line_cutoff(&pp, c.cutoff);
    EXPECT_EQ(pp.m_maximum_length, c.expected) << c.cutoff;
  }
}

TEST(TextPrinter, WrappedStrings) {
  struct {
    int cutoff;
    const char *text, *expected;
  } cases[] = {
      // After "abcd " 5 bytes remain: a word of 5 or more goes to the next
      // line (the test is greater than or equal), one of 4 stays.
      {10, "abcd efghij", "abcd \nefghij"},
      {10, "abcd efghi", "abcd \nefghi"},
      {10, "abcd efgh", "abcd efgh"},
      // A tab ending a word becomes a space; a second blank starts an empty
      // word.
      {40, "a\tb  c", "a b  c"},
      // A newline in the text ends the line; a blank after it is an empty
      // word's separator and stays.
      {40, "ab\n cd", "ab\n cd"},
      {40, "ab\n\ncd", "ab\n\ncd"},
  };
  for (const auto &c : cases) {
    text_printer pp(c.cutoff);
    pp_string(&pp, c.text);
    EXPECT_EQ(text_of(pp), c.expected) << c.text;
  }
}

TEST(TextPrinter, OverlongWordGetsEmptyLineFirst) {
  text_printer pp(20);
  pp_replace_prefix(&pp, strdup_or_die("PREFIX: "));
  // The 25 bytes exceed the whole width of 20, so the line is ended although it is still empty.
  // The prefix goes on the second line, and the word is written whole.
  pp_string(&pp, "abcdefghijklmnopqrstuvwxy");
  EXPECT_EQ(text_of(pp), "\nPREFIX: abcdefghijklmnopqrstuvwxy");
}

TEST(TextPrinter, WrappingNeverSplitsUtf8) {
  text_printer pp(3);
  const char *emoji = "\xf0\x9f\x98\x82";
  // Feeds single bytes, so the four bytes of the emoji arrive in separate calls and the printer
  // has to recognise the continuation bytes itself.
  auto add = [&](const char *s) {
    for (; *s; s++)
      pp_add_char(&pp, *s);
  };
  add("---");
  add(emoji);
  pp_add_newline(&pp);
  // Two of three columns are used, so the first byte of the emoji still fits and the other three
  // follow it past the limit. The next "-" then starts a new line.
  add("--");
  add(emoji);
  add("-");
  EXPECT_EQ(text_of(pp), std::string("---\n") + emoji + "\n--" + emoji + "\n-");
}

TEST(TextPrinter, SpaceStartingLineIsDropped) {
  // A space that would start a new line is dropped by pp_add_char.
  text_printer pp(3);
  // The 3-byte word meets exactly 3 free columns, so it is moved down even from an empty line;
  // hence the leading newline in the expected text.
  pp_string(&pp, "abc");
  pp_add_char(&pp, ' ');
  pp_add_char(&pp, 'd');
  EXPECT_EQ(text_of(pp), "\nabc\nd");
}

TEST(TextPrinter, LeadingSpacesAtLineStart) {
  // Without wrapping leading spaces stay.
  text_printer pp;
  pp_string(&pp, "  x");
  EXPECT_EQ(text_of(pp), "  x");
  // With wrapping they are skipped at a line start, not in mid-line.
  text_printer wrapping(30);
  const char *x = "  x", *y = "  y";
  pp_append_bytes(&wrapping, x, x + 3);
  pp_append_bytes(&wrapping, y, y + 3);
  EXPECT_EQ(text_of(wrapping), "x  y");
}

TEST(TextPrinter, CodePoints) {
  text_printer pp;
  // One value for each encoded length from 1 to 6 bytes; the last two lie above the Unicode range
  // and use the longer forms.
  for (uint32_t c : {0x41u, 0xe9u, 0x20acu, 0x1f602u, 0x200000u, 0x7fffffffu})
    pp_add_code_point(&pp, c);
  EXPECT_EQ(text_of(pp), "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x82"
                         "\xf8\x88\x80\x80\x80"
                         "\xfd\xbf\xbf\xbf\xbf\xbf");
  // The line length counts bytes, not characters: 21 for six code points.
  EXPECT_EQ(pp.m_buffer->m_line_length, 1 + 2 + 3 + 4 + 5 + 6);
}

TEST(TextPrinter, SeparatorsPaddingIndent) {
  text_printer pp;
  pp.m_padding = 1;
  // The first call writes the blank and clears the request, so the second writes nothing.
  pp_space_if_padding(&pp);
  pp_space_if_padding(&pp);
  pp_string(&pp, "a");
  pp_add_separator(&pp, ',');
  pp_string(&pp, "b");
  pp_add_newline_and_indent(&pp, 2);
  pp_string(&pp, "c");
  EXPECT_EQ(text_of(pp), " a, b\n  c");
  EXPECT_EQ(pp.m_padding, 0);
}

TEST(TextPrinter, LastPositionAndDiscard) {
  text_printer pp;
  EXPECT_EQ(pp_last_position(&pp), nullptr);
  pp_string(&pp, "xyz");
  ASSERT_NE(pp_last_position(&pp), nullptr);
  EXPECT_EQ(*pp_last_position(&pp), 'z');
  pp_discard_output(&pp);
  // The column count has to go with the text, or later wrapping would start from a stale position.
  EXPECT_EQ(pp.m_buffer->m_line_length, 0);
  EXPECT_EQ(text_of(pp), "");
}

TEST(TextPrinter, FlushWritesAndResetsPrefixState) {
  stream_capture out;
  text_printer pp;
  pp.m_buffer->m_stream = out.get();
  pp_replace_prefix(&pp, strdup_or_die("P: "));
  pp_string(&pp, "one");
  pp_add_newline(&pp);
  // Without this flush "two" would be indented by three spaces, as in FlushWithFlagClearKeepsText;
  // the flush makes the next line start with the prefix again.
  pp_flush_output(&pp);
  pp_string(&pp, "two");
  pp_add_newline_and_flush(&pp);
  EXPECT_EQ(out.contents(), "P: one\nP: two\n");
}

// A NUL byte in the text is written like any other: what follows it is
// not lost.
TEST(TextPrinter, FlushWritesEveryByte) {
  stream_capture out;
  text_printer pp;
  pp.m_buffer->m_stream = out.get();
  pp_string_n(&pp, "a\0b", 3);
  pp_add_newline(&pp);
  pp_flush_output(&pp);
  pp_string_n(&pp, "\0c", 2);
  // The text has no final newline and is written all the same.
  pp_force_flush(&pp);
  EXPECT_EQ(out.contents(), std::string("a\0b\n\0c", 6));
  EXPECT_EQ(text_of(pp), "");
}

TEST(TextPrinter, FlushWithFlagClearKeepsText) {
  stream_capture out;
  text_printer pp;
  pp.m_buffer->m_stream = out.get();
  // With the flag clear, pp_flush_output writes nothing and keeps the text, yet still resets the
  // prefix state. pp_force_flush below writes regardless of the flag.
  pp.m_buffer->m_flush_p = false;
  pp_replace_prefix(&pp, strdup_or_die("P: "));
  pp_string(&pp, "one");
  pp_add_newline(&pp);
  pp_string(&pp, "two");
  pp_add_newline(&pp);
  pp_flush_output(&pp);
  EXPECT_EQ(out.contents(), "");
  EXPECT_FALSE(pp.m_emitted_prefix);
  EXPECT_EQ(pp.m_indent_skip, 0);
  // The next line start gets the prefix again, not the indentation.
  pp_string(&pp, "three");
  pp_force_flush(&pp);
  EXPECT_EQ(out.contents(), "P: one\n   two\nP: three");
}

TEST(TextPrinter, CloneTakesMaximumLengthAndStartsEmpty) {
  text_printer pp(20);
  pp.m_prefixing_rule = prefixing_rule::every_line;
  pp_replace_prefix(&pp, strdup_or_die("P: "));
  pp.m_show_color = true;
  pp.m_url_format = diagnostics::url_format::bel;
  pp_string(&pp, "text");
  text_printer *copy = pp.clone();
  // The original's width is 20 + 32 = 52, since 20 - 3 is below 32. The copy takes that 52 as its
  // cutoff, and it does not grow a second time.
  EXPECT_EQ(copy->m_line_cutoff, 52);
  EXPECT_EQ(copy->m_maximum_length, 52);
  // The prefix stays with the original, so the two printers share no pointer to it.
  EXPECT_EQ(copy->m_prefix, nullptr);
  EXPECT_TRUE(copy->m_show_color);
  EXPECT_EQ(copy->m_url_format, diagnostics::url_format::bel);
  EXPECT_EQ(copy->m_prefixing_rule, prefixing_rule::every_line);
  EXPECT_EQ(text_of(*copy), "");
  delete copy;
}

TEST(TextPrinter, PrefixOwnership) {
  text_printer pp;
  pp_replace_prefix(&pp, strdup_or_die("A"));
  char *detached = pp_detach_prefix(&pp);
  EXPECT_STREQ(detached, "A");
  EXPECT_EQ(pp.m_prefix, nullptr);
  // Detaching passes ownership to the caller, who has to free the string; pp_free_prefix below
  // releases it inside the printer.
  free(detached);
  pp_replace_prefix(&pp, strdup_or_die("B"));
  pp_free_prefix(&pp);
  EXPECT_EQ(pp.m_prefix, nullptr);
}

TEST(TextPrinter, Dump) {
  stream_capture out;
  text_printer pp;
  pp.m_url_format = diagnostics::url_format::st;
  // 25 bytes fill one row of 16 and leave 9 for the second, whose 7 empty places are padded with
  // three blanks each so the text column lines up. The tab is shown as a dot.
  pp_string(&pp, "hello\tworld, this is long");
  pp.dump(out.get(), 1);
  const std::string expected =
      std::string(
          " m_show_color: false\n"
          " m_url_format: st\n"
          " m_buffer:\n"
          "   m_formatted_obstack current object: length 25:\n"
          "     00000000: 68 65 6c 6c 6f 09 77 6f 72 6c 64 2c 20 74 68 69 | hello.world, thi\n"
          "     00000010: 73 20 69 73 20 6c 6f 6e 67 ") +
      std::string(7 * 3, ' ') + "| s is long\n" + "   m_chunk_obstack current object: length 0:\n";
  EXPECT_EQ(out.contents(), expected);
}

TEST(TextPrinter, DumpOfUnknownUrlFormatIsContractFailure) {
  text_printer pp;
  pp.m_url_format = static_cast<diagnostics::url_format>(7);
  EXPECT_DEATH(pp.dump(stderr, 0), "internal compiler error");
}

} // namespace
