// Escaping, identifiers for the locale, number printers, plural messages.
#include "pretty_print_test_support.h"

#include <cstring>
#include <string_view>

namespace {

// The default length means that the text ends at its NUL; an explicit one lets a NUL be part of
// the text. The result is copied into the returned string before the printer that holds it is
// destroyed.
std::string quoted(const char *bytes, size_t length = size_t(-1), int cutoff = 0) {
  text_printer pp(cutoff);
  pp_quoted_string(&pp, bytes, length);
  return pp_formatted_text(&pp);
}

TEST(QuotedString, Escapes) {
  EXPECT_EQ(quoted("\xf0\x9f\x98\x82"), "\xf0\x9f\x98\x82");
  // The byte f0 announces a sequence of four, but "!" cannot continue it, so f0 is escaped alone.
  // The three bytes after "!" then have no lead byte and are escaped one by one.
  EXPECT_EQ(quoted("\xf0!\x9f\x98\x82"), "\\xf0!\\x9f\\x98\\x82");
  EXPECT_EQ(quoted("\n"), "\\x0a");
  // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
  EXPECT_EQ(quoted("a\x7f"
                   "b\x1b"),
            "a\\x7fb\\x1b");
  EXPECT_EQ(quoted("x\0y", 3), "x\\x00y");
  // A sequence cut short by the length is escaped byte by byte.
  EXPECT_EQ(quoted("\xc3\xa9", 1), "\\xc3");
  EXPECT_EQ(quoted("plain text"), "plain text");
}

// With a cutoff of 6, "aaaa " fills five columns and "bbbb" moves to a new line. The four columns
// of the escape do not fit after it, and "cccc" does not fit after the escape.
TEST(QuotedString, WrapsWhenCutoffSet) {
  // Each run between escapes wraps as words of its own.
  EXPECT_EQ(quoted("aaaa bbbb\ncccc", size_t(-1), 6), "aaaa \nbbbb\n\\x0a\ncccc");
}

TEST(QuotedString, NullIsContractFailure) {
  text_printer pp;
  EXPECT_DEATH(pp_quoted_string(&pp, nullptr, 0), "internal compiler error");
}

// The bytes, how many of them the decoder may read, and the length and value it must give. A
// rejected sequence gives length 0 and the value 0xffffffff.
struct decode_case {
  const char *bytes;
  size_t n;
  int length;
  uint32_t value;
};

// Sequences of up to six bytes are accepted, even above 0x10ffff. Overlong forms such as c0 80,
// surrogates such as ed a0 80, stray continuation bytes and cut sequences are rejected. For e2 82
// ac the payload bits are 2, 2 and 2c: 0x2000 + 0x80 + 0x2c = 0x20ac.
TEST(Utf8Decode, AcceptsAndRejects) {
  const decode_case cases[] = {
      {"A", 1, 1, 0x41},
      {"\xc3\xa9", 2, 2, 0xe9},
      {"\xe2\x82\xac", 3, 3, 0x20ac},
      {"\xf0\x9f\x98\x82", 4, 4, 0x1f602},
      {"\xf4\x90\x80\x80", 4, 4, 0x110000},
      {"\xf8\x88\x80\x80\x80", 5, 5, 0x200000},
      {"\xfd\xbf\xbf\xbf\xbf\xbf", 6, 6, 0x7fffffff},
      {"\xc0\x80", 2, 0, 0xffffffff},
      {"\xe0\x80\x80", 3, 0, 0xffffffff},
      {"\xed\xa0\x80", 3, 0, 0xffffffff},
      {"\x80", 1, 0, 0xffffffff},
      {"\xc3", 1, 0, 0xffffffff},
      {"\xc3(", 2, 0, 0xffffffff},
      {"\xf8\x80\x80\x80\x80", 5, 0, 0xffffffff},
      {"\xfc\x80\x80\x80\x80\x80", 6, 0, 0xffffffff},
      {"\xfe\x80\x80\x80\x80\x80\x80", 7, 0, 0xffffffff},
      {"\xff", 1, 0, 0xffffffff},
  };
  for (const decode_case &c : cases) {
    SCOPED_TRACE(testing::Message() << "case with value " << std::hex << c.value);
    // No case expects this value, so a decoder that left it alone on rejection would be noticed.
    uint32_t out = 12345;
    EXPECT_EQ(utf8_decode_char(reinterpret_cast<const unsigned char *>(c.bytes), c.n, &out),
              c.length);
    EXPECT_EQ(out, c.value);
  }
}

// EXPECT_EQ compares the pointers here: an identifier that needs no change comes back as the
// caller's own string and must not be freed. An escaped one is a heap block that the caller frees.
TEST(IdentifierForLocale, Cases) {
  const char *plain = "plain_identifier";
  EXPECT_EQ(identifier_for_locale(plain), plain);
  const char *empty = "";
  EXPECT_EQ(identifier_for_locale(empty), empty);

  const char *tab = identifier_for_locale("a\tb");
  EXPECT_STREQ(tab, "a\\011b");
  free(const_cast<char *>(tab));

  // A lone lead byte does not decode, so it is written in octal: c3 is 303. Valid characters get
  // the \U form with eight hex digits.
  const char *broken = identifier_for_locale("x\xc3");
  EXPECT_STREQ(broken, "x\\303");
  free(const_cast<char *>(broken));

  const char *accent = identifier_for_locale("\xc3\xa9");
  EXPECT_STREQ(accent, "\\U000000e9");
  free(const_cast<char *>(accent));

  const char *mixed = identifier_for_locale("a\xf0\x9f\x98\x82z");
  EXPECT_STREQ(mixed, "a\\U0001f602z");
  free(const_cast<char *>(mixed));

  // A C1 control character escapes every byte outside printable ASCII.
  const char *c1 = identifier_for_locale("\xc2\x85\xc3\xa9");
  EXPECT_STREQ(c1, "\\302\\205\\303\\251");
  free(const_cast<char *>(c1));
}

TEST(IdentifierForLocale, Utf8LocaleKeepsIdentifier) {
  locale_is_utf8 = true;
  const char *accent = "\xc3\xa9";
  EXPECT_EQ(identifier_for_locale(accent), accent);
  // The flag is global, so it is put back for the tests that run later in this process.
  locale_is_utf8 = false;
}

// A zero second coefficient leaves just the first, as in "5"; otherwise both stand in brackets.
// The unsigned 65535 must not turn into -1.
TEST(Numbers, TwoCoefficientIntegers) {
  text_printer pp;
  two_coefficient_int<int64_t> a = {5, 0}, b = {5, 2}, c = {-7, -3};
  two_coefficient_int<uint16_t> d = {65535, 0}, e = {1, 2};
  for (const auto *v : {&a, &b, &c}) {
    pp_wide_integer_poly(&pp, v);
    pp_add_char(&pp, ' ');
  }
  pp_wide_integer_poly(&pp, &d);
  pp_add_char(&pp, ' ');
  pp_wide_integer_poly(&pp, &e);
  EXPECT_EQ(std::string(pp_formatted_text(&pp)), "5 [5,2] [-7,-3] 65535 [1,2]");
}

TEST(Plural, Fallback) {
  EXPECT_STREQ(ngettext_fallback("one", "many", 0), "many");
  EXPECT_STREQ(ngettext_fallback("one", "many", 1), "one");
  EXPECT_STREQ(ngettext_fallback("one", "many", 2), "many");
  // The low 32 bits of this count are 1, so cutting it to 32 bits would wrongly choose the
  // singular.
  EXPECT_STREQ(ngettext_fallback("one", "many", uint64_t(1) << 32 | 1), "many");
}

TEST(Spaces, MatchLength) {
  char *s = get_spaces("abc");
  EXPECT_STREQ(s, "   ");
  free(s);
  s = get_spaces("");
  EXPECT_STREQ(s, "");
  free(s);
}

std::string dot_label(std::string_view text, bool for_record, bool html) {
  char *buf = nullptr;
  size_t size = 0;
  FILE *out = open_memstream(&buf, &size);
  text_printer pp;
  pp.m_buffer->m_stream = out;
  pp_string_n(&pp, text.data(), text.size());
  if (html)
    pp_write_text_as_dot_html_label(&pp);
  else
    pp_write_text_as_dot_label_to_stream(&pp, for_record);
  // Writing the label must also empty the printer's buffer.
  EXPECT_EQ(std::string(pp_formatted_text(&pp)), "");
  // The close flushes the memory stream and settles buf and size, so it must come before they are
  // read.
  fclose(out);
  std::string s(buf, size);
  free(buf);
  return s;
}

// A newline becomes \l followed by a backslash and a real newline. Only record labels also escape
// blanks, angle brackets, braces and bars.
TEST(DotLabels, Escaping) {
  EXPECT_EQ(dot_label("a \"b\"\n<c>{d|e}\\f", false, false), "a \\\"b\\\"\\l\\\n<c>{d|e}\\\\f");
  EXPECT_EQ(dot_label("a \"b\"\n<c>{d|e}\\f", true, false),
            "a\\ \\\"b\\\"\\l\\\n\\<c\\>\\{d\\|e\\}\\\\f");
  EXPECT_EQ(dot_label("\"a&b\" <c>", false, true), "&quot;a&amp;b&quot; &lt;c&gt;");
  // A NUL byte does not end the label.
  const std::string_view with_nul("a\0b ", 4);
  EXPECT_EQ(dot_label(with_nul, true, false), std::string("a\0b\\ ", 5));
  EXPECT_EQ(dot_label(with_nul, false, true), std::string(with_nul));
  EXPECT_DEATH(dot_label("trailing\\", false, false), "internal compiler error");
}

} // namespace
