// Interpreting string literals: every escape form with its diagnostics,
// the execution character sets and their byte orders, raw strings, and
// the source ranges of the bytes produced.

#include "literal-fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

using option_setter = std::function<void(cpp_option_block &)>;

// One row of a table test. The last three fields have defaults, so a plain C string row gives just
// three texts, while a row that needs a later field has to fill the earlier ones, as the
// unevaluated string does with an empty setter.
struct escape_case {
  // The spelling with its prefix and quotes. The tables write it as a raw string so that the
  // backslashes reach the interpreter and not the compiler of this test.
  const char *literal;
  // The expected result as two-digit hex bytes with single spaces between, the terminating NUL
  // included: \( gives "28 00".
  const char *bytes;
  // The expected diagnostics in order, each with two numbers before its message and a newline
  // after it. The text is compared whole, so an empty one demands silence.
  const char *diagnostics;
  std::int32_t language = lang_zebc17;
  option_setter set = {};
  cpp_token_kind kind = CPP_STRING;
};

class string_interpret : public literal_fixture {};

// Escapes that are wrong still give a value, so the bytes are checked along with the message: \x
// without digits gives 00 and then the terminator. Values are cut to the width of a character, as
// with \400, which is 256 and leaves 00. An octal escape takes three digits at most, so \1234 is
// 53 followed by the digit 4, 34.
TEST_F(string_interpret, EscapesGiveTheirValuesAndDiagnostics) {
  const auto pedantic = [](cpp_option_block &o) { o.pedantic = true; };
  const auto traditional = [](cpp_option_block &o) { o.warn_traditional = true; };
  // Several literals come twice, with and without a setter, to show that the bytes stay the same
  // and that just the diagnostics depend on language and options.
  const escape_case cases[] = {
      {R"("\\\'\"\?")", "5c 27 22 3f 00", ""},
      {R"("\(\{\[\%")", "28 7b 5b 25 00", ""},
      {R"("\(")", "28 00", "2 0 unknown escape sequence: '\\('\n", lang_zebc17, pedantic},
      {R"("\a\b\f\n\r\t\v")", "07 08 0c 0a 0d 09 0b 00", ""},
      {R"("\a")", "07 00", "0 6 the meaning of '\\a' is different in traditional C\n", lang_zebc17,
       traditional},
      {R"("\e\E")", "1b 1b 00",
       "2 22 non-ISO-standard escape sequence, '\\e'\n"
       "2 22 non-ISO-standard escape sequence, '\\E'\n"},
      {R"("\q")", "71 00", "2 0 unknown escape sequence: '\\q'\n"},
      {"\"\\\x01\"", "01 00", "2 0 unknown escape sequence: '\\001'\n"},
      {R"("\0\7\101\1234")", "00 07 41 53 34 00", ""},
      {R"("\400")", "00 00", "2 0 octal escape sequence out of range\n"},
      {R"("\o{101}")", "41 00", ""},
      {R"("\o{101}")", "41 00", "2 22 delimited escape sequences are only valid in C2Y\n",
       lang_zebc17, pedantic},
      {R"("\o")", "00 00", "3 0 '\\o' not followed by '{'\n"},
      {R"("\o{12")", "0a 00", "3 0 '\\o{' not terminated with '}' after \\o{12\n"},
      {R"("\o{}")", "00 00", "3 0 empty delimited escape sequence\n"},
      {R"("\x41\x7a")", "41 7a 00", ""},
      {R"("\x100")", "00 00", "2 0 hex escape sequence out of range\n"},
      {R"("\x")", "00 00", "3 0 '\\x' used with no following hex digits\n"},
      {R"("\x{41}")", "41 00", ""},
      {R"("\x{4")", "04 00", "3 0 '\\x{' not terminated with '}' after \\x{4\n"},
      {R"("\x{}")", "00 00", "3 0 empty delimited escape sequence\n"},
      {R"("\x41")", "41 00", "0 6 the meaning of '\\x' is different in traditional C\n",
       lang_zebc17, traditional},
      {R"("\x{41}")", "41 00", "2 31 delimited escape sequences are only valid in C++23\n",
       lang_cxx17, pedantic},
      {R"("\x{41}")", "41 00", "0 25 delimited escape sequences are only valid in C2Y\n",
       lang_zebc17, [](cpp_option_block &o) { o.c23_c2y_compat = 1; }},
      // A string that is never evaluated has no use for numeric escapes.
      {R"("\x41\101\n")", "41 41 0a 00",
       "2 22 numeric escape sequence in unevaluated string: '\\x'\n"
       "2 22 numeric escape sequence in unevaluated string: '\\1'\n",
       lang_zebc17, {}, CPP_UNEVAL_STRING},
  };
  for (const escape_case &c : cases) {
    SCOPED_TRACE(c.literal);
    // The reader is set up anew for each row, before the literal is interpreted, so that the
    // options of one row do not reach the next.
    prepare(c.language, c.set);
    EXPECT_EQ(interpret({c.literal}, c.kind), c.bytes);
    EXPECT_EQ(take_diagnostics(), c.diagnostics);
  }
}

// Universal character names come out as UTF-8, for example \U00002174 as e2 85 b4. Malformed ones
// are errors, yet the string is still produced with some placeholder bytes, which the rows pin
// down. A value above 10FFFF is encoded by the same scheme in four bytes, f4 90 80 80, and whether
// it is diagnosed depends on the language.
TEST_F(string_interpret, UniversalCharacterNamesInStrings) {
  const auto pedantic = [](cpp_option_block &o) { o.pedantic = true; };
  const escape_case cases[] = {
      {R"("01234\U00002174\U00002175789")", "30 31 32 33 34 e2 85 b4 e2 85 b5 37 38 39 00", ""},
      {R"("\u00e9\u{e9}\u{0000000000e9}")", "c3 a9 c3 a9 c3 a9 00", ""},
      {R"("\u{100000000}")", "01 00", "3 0 \\u{100000000} is not a valid universal character\n"},
      {R"("\u12")", "01 00", "3 0 incomplete universal character name \\u12\n"},
      {R"("\u{12")", "01 00", "3 0 '\\u{' not terminated with '}' after \\u{12\n"},
      {R"("\u{}")", "00 00", "3 0 empty delimited escape sequence\n"},
      {R"("\ud800")", "01 00", "3 0 \\ud800 is not a valid universal character\n"},
      {R"("\U00110000")", "f4 90 80 80 00", "2 0 \\U00110000 is outside the UCS codespace\n"},
      {R"("\U00110000")", "f4 90 80 80 00", "", lang_cxx14},
      {R"("\U00110000")", "f4 90 80 80 00", "2 0 \\U00110000 is outside the UCS codespace\n",
       lang_cxx20},
      {R"("\N{LATIN SMALL LETTER A WITH GRAVE}")", "c3 a0 00", ""},
      {R"("\N{latin small letter a with grave}")", "c3 a0 00",
       "3 0 '\\N{latin small letter a with grave}' is not a valid universal character\n"
       "5 0 did you mean '\\N{LATIN SMALL LETTER A WITH GRAVE}'?\n"},
      {R"("\N{NO SUCH CHARACTER NAME}")", "c3 80 00",
       "3 0 '\\N{NO SUCH CHARACTER NAME}' is not a valid universal character\n"},
      {R"("\N{}")", "40 00", "3 0 empty named universal character escape sequence\n"},
      {R"("\N{SPACE")", "01 00", "3 0 '\\N{' not terminated with '}' after \\N{SPACE\n"},
      {R"("\N")", "01 00", "3 0 '\\N' not followed by '{'\n"},
      {R"("\N{SPACE}")", "20 00",
       "2 22 named universal character escapes are only valid in C++23\n"
       "2 22 \\N{SPACE} is not a valid universal character name before C23\n",
       lang_zebc17, pedantic},
      {R"("\N{SPACE}")", "20 00",
       "2 31 named universal character escapes are only valid in C++23\n", lang_cxx20, pedantic},
      {R"("\N{HANGUL SYLLABLE GAG}")", "ea b0 81 00", ""},
      {R"("\N{CJK UNIFIED IDEOGRAPH-4E00}")", "e4 b8 80 00", ""},
      // Below U+00A0 C takes only $, @ and ` before C23.
      {R"("\u0041")", "41 00", "2 22 \\u0041 is not a valid universal character name before C23\n",
       lang_stdc11, pedantic},
      {R"("\u0040")", "40 00", "", lang_stdc11, pedantic},
      {R"("\u0041")", "41 00", "0 24 \\u0041 is not a valid universal character name before C23\n",
       lang_stdc11, [](cpp_option_block &o) { o.c11_c23_compat = 1; }},
      {R"("\u0041")", "41 00", "", lang_cxx11, pedantic},
      {R"("\u00e9")", "c3 a9 00", "0 0 universal character names are only valid in C++ and C99\n",
       lang_stdc89},
      {R"("\u00e9")", "c3 a9 00", "0 0 C99's universal character names are incompatible with C90\n",
       lang_stdc99, [](cpp_option_block &o) { o.c90_c99_compat = 1; }},
  };
  for (const escape_case &c : cases) {
    SCOPED_TRACE(c.literal);
    prepare(c.language, c.set);
    EXPECT_EQ(interpret({c.literal}, CPP_STRING), c.bytes);
    EXPECT_EQ(take_diagnostics(), c.diagnostics);
  }
}

// The first calls run on the fixture's own settings, which the results show to be big-endian with
// a wchar_t of 32 bits. The terminator is as wide as the characters: four zero bytes for U and L,
// two for u.
TEST_F(string_interpret, KindsChooseWidthAndByteOrder) {
  EXPECT_EQ(interpret({R"(U"01")"}, CPP_STRING32), "00 00 00 30 00 00 00 31 00 00 00 00");
  EXPECT_EQ(interpret({R"(u"01")"}, CPP_STRING16), "00 30 00 31 00 00");
  EXPECT_EQ(interpret({R"(L"0")"}, CPP_WSTRING), "00 00 00 30 00 00 00 00");
  EXPECT_EQ(interpret({R"(u8"\u00e9")"}, CPP_UTF8STRING), "c3 a9 00");
  // A character beyond 16 bits becomes a surrogate pair: 1F600 less 10000 is F600, whose upper ten
  // bits 3D give D83D and whose lower ten bits 200 give DE00. The byte order applies within each
  // half, not to the pair.
  EXPECT_EQ(interpret({R"(u"\U0001F600")"}, CPP_STRING16), "d8 3d de 00 00 00");
  EXPECT_EQ(interpret({R"(L"\x12345678")"}, CPP_WSTRING), "12 34 56 78 00 00 00 00");
  // Numeric escapes follow the byte order just as plain characters do: 1234 is stored as 34 12.
  prepare(lang_zebc17, [](cpp_option_block &o) { o.target_big_endian = false; });
  EXPECT_EQ(interpret({R"(u"0\x1234")"}, CPP_STRING16), "30 00 34 12 00 00");
  EXPECT_EQ(interpret({R"(L"\x12345678")"}, CPP_WSTRING), "78 56 34 12 00 00 00 00");
  // This call starts from the default options again, so the order is back to big-endian. In 16
  // bits 12345 keeps its low part, 23 45, and the loss is diagnosed.
  prepare(lang_zebc17, [](cpp_option_block &o) { o.wchar_bits = 16; });
  EXPECT_EQ(interpret({R"(L"\x12345")"}, CPP_WSTRING), "23 45 00 00");
  EXPECT_EQ(take_diagnostics(), "2 0 hex escape sequence out of range\n");
}

TEST_F(string_interpret, ConcatenatesAndHandlesRawAndSuffixedLiterals) {
  // Adjacent literals are joined into one string with a single terminator at the very end.
  EXPECT_EQ(interpret({R"("ab")", R"("c")"}, CPP_STRING), "61 62 63 00");
  EXPECT_EQ(interpret({R"(R"foo(0123456789)foo")"}, CPP_STRING),
            "30 31 32 33 34 35 36 37 38 39 00");
  // In a raw string the backslash and the n stay two bytes, 5c 6e, whereas the real line break
  // gives 0a. The spelling is an ordinary literal here because it has to hold both.
  EXPECT_EQ(interpret({"R\"(a\\n\nb)\""}, CPP_STRING), "61 5c 6e 0a 62 00");
  EXPECT_EQ(interpret({R"(u8R"x(\)x")"}, CPP_UTF8STRING), "5c 00");
  // The suffix of a user-defined literal adds nothing to the bytes.
  EXPECT_EQ(interpret({R"("ab"_suffix)"}, CPP_STRING_USERDEF), "61 62 00");
  EXPECT_EQ(take_diagnostics(), "");
}

// Plain characters and escapes are both converted: the digits become f0 to f9, and \n becomes 25
// instead of 0a. Source ranges are refused for such a set.
TEST_F(string_interpret, ExecutionCharacterSetOtherThanUtf8) {
  prepare(lang_zebc17, [](cpp_option_block &o) { o.exec_charset = "IBM1047"; });
  EXPECT_EQ(interpret({R"("0123456789")"}, CPP_STRING), "f0 f1 f2 f3 f4 f5 f6 f7 f8 f9 00");
  EXPECT_EQ(interpret({R"("\n")"}, CPP_STRING), "25 00");
  const cpp_token token = literal_token(CPP_STRING, R"("0123456789")");
  cpp_literal_location_reader locations(100, 1);
  cpp_substring_range_list ranges;
  // Failure is told by a returned message and success by a null pointer, so the caller can go on
  // without ranges. The list must then still be empty.
  EXPECT_STREQ(
      cpp_string_literal_ranges(reader, &token.val.str, &locations, 1, &ranges, CPP_STRING),
      "execution character set != source character set");
  EXPECT_EQ(ranges.count(), 0u);
}

// The execution set and the wide kind are both ignored here: 0 stays one byte, 30, not f0, and is
// not widened for the L prefix. Escapes are still interpreted.
TEST_F(string_interpret, UntranslatedKeepsSourceBytes) {
  prepare(lang_zebc17, [](cpp_option_block &o) { o.exec_charset = "IBM1047"; });
  const cpp_token token = literal_token(CPP_WSTRING, R"(L"0\n")");
  cpp_byte_string result;
  // An assertion that ends the test, since the result is read and freed below and is filled in by
  // this call.
  ASSERT_TRUE(cpp_interpret_string_untranslated(reader, &token.val.str, 1, &result, CPP_WSTRING));
  // The length is given on both sides because the terminator counts as part of the text, and a
  // plain C string comparison would stop before it.
  EXPECT_EQ(std::string(reinterpret_cast<char *>(result.text), result.len),
            std::string("0\n\0", 3));
  // The buffer belongs to the caller and is released with free.
  free(result.text);
}

// ASCII has no place for the accented letter. Written directly it fails the whole literal, but
// written as an escape it costs just that character.
TEST_F(string_interpret, FailedConversionOfPlainTextFailsTheWhole) {
  prepare(lang_zebc17, [](cpp_option_block &o) { o.exec_charset = "ASCII"; });
  EXPECT_EQ(interpret({"\"caf\xc3\xa9\""}, CPP_STRING), "failed");
  // The comparison covers the 43 characters of the fixed beginning and leaves the rest of the
  // message open.
  EXPECT_EQ(take_diagnostics().substr(0, 43), "3 0 converting to execution character set: ");
  // A UCN that the set cannot hold is reported and skipped.
  EXPECT_EQ(interpret({R"("a\u00e9b")"}, CPP_STRING), "61 62 00");
  EXPECT_EQ(take_diagnostics().substr(0, 47), "3 0 converting UCN to execution character set: ");
}

// The count includes one for the terminator, so 'a' gives 2. It goes by characters, not by source
// or result bytes: the three escapes of the third row give 3 + 1, and a letter of two UTF-8 bytes
// counts once.
TEST_F(string_interpret, CountsCharactersSeen) {
  const struct {
    const char *spelling;
    cpp_token_kind kind;
    std::uint32_t count;
  } cases[] = {
      {"'a'", CPP_CHAR, 2},
      {"'abc'", CPP_CHAR, 4},
      {"'\\u00e9\\x41\\n'", CPP_CHAR, 4},
      {"'\xc3\xa9'", CPP_CHAR, 2},
      {"u8\"\xe2\x82\xac\"", CPP_UTF8STRING, 2},
      {"U'\\U0001F600'", CPP_CHAR32, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.spelling);
    EXPECT_EQ(
        cpp_count_literal_characters(reader, literal_token(c.kind, c.spelling).val.str, c.kind),
        c.count);
  }
  // Diagnostics are suppressed while counting.
  EXPECT_EQ(
      cpp_count_literal_characters(reader, literal_token(CPP_CHAR, "'\\q'").val.str, CPP_CHAR), 2u);
  // The same unknown escape \q gives a diagnostic when it is interpreted as a string, so an empty
  // text here shows the suppression.
  EXPECT_EQ(take_diagnostics(), "");
}

// Substring ranges from hand-made location readers: each token starts at
// a location of its own and steps by one per source byte.
std::string range_text(const cpp_substring_range_list &ranges) {
  // Writes each range as first-last, with a space before every one but the first; an empty list
  // gives an empty text.
  std::string text;
  for (unsigned i = 0; i < ranges.count(); i++)
    text += (i ? " " : "") + std::to_string(ranges[i].m_start) + "-" +
            std::to_string(ranges[i].m_finish);
  return text;
}

TEST_F(string_interpret, SubstringRangesFollowEscapesAndEndAtTheLastQuote) {
  const cpp_token tokens[] = {literal_token(CPP_STRING, R"("a\x41\u00e9")"),
                              literal_token(CPP_STRING, R"("b")")};
  const cpp_counted_string spellings[] = {tokens[0].val.str, tokens[1].val.str};
  // One reader for each literal, in the same order as the spellings. The closing quote of the
  // first, at 112, gets no range because the joined string has one NUL.
  cpp_literal_location_reader locations[] = {{100, 1}, {200, 1}};
  cpp_substring_range_list ranges;
  EXPECT_EQ(cpp_string_literal_ranges(reader, spellings, locations, 2, &ranges, CPP_STRING),
            nullptr);
  // a; \x41; the two bytes of \u00e9; b; the NUL at the closing quote of
  // the second literal.
  EXPECT_EQ(range_text(ranges), "101-101 102-105 106-111 106-111 201-201 202-202");
}

// The step of 2 shows that prefix and delimiter are stepped over one by one: R is at 10, the quote
// at 12, d at 14, the parenthesis at 16 and x at 18. The backslash is a character of its own, at
// 20.
TEST_F(string_interpret, SubstringRangesOfRawStrings) {
  const cpp_token token = literal_token(CPP_STRING, R"(R"d(x\y)d")");
  cpp_literal_location_reader locations(10, 2);
  cpp_substring_range_list ranges;
  EXPECT_EQ(cpp_string_literal_ranges(reader, &token.val.str, &locations, 1, &ranges, CPP_STRING),
            nullptr);
  // The NUL takes the closing parenthesis, where the body ends.
  EXPECT_EQ(range_text(ranges), "18-18 20-20 22-22 24-24");
}

// A spelling without a quote cannot be interpreted, which comes back as the returned message.
TEST_F(string_interpret, SubstringRangesNeedAnOpeningQuote) {
  const cpp_token token = literal_token(CPP_STRING, "abc");
  cpp_literal_location_reader locations(10, 1);
  cpp_substring_range_list ranges;
  EXPECT_STREQ(
      cpp_string_literal_ranges(reader, &token.val.str, &locations, 1, &ranges, CPP_STRING),
      "cpp_interpret_string_1 failed");
  // The diagnostic is suppressed along with the rest.
  EXPECT_EQ(take_diagnostics(), "");
}

TEST(substring_range_list, GrowsFromEightSlots) {
  cpp_substring_range_list ranges;
  for (location_t i = 0; i < 20; i++)
    ranges.add_range({i, i + 1});
  // Adds the same range three times, at indexes 20 to 22, after the 20 single ones. The earlier
  // entries must survive the growth, which the check of index 19 covers.
  ranges.add_n_ranges(3, {7, 9});
  ASSERT_EQ(ranges.count(), 23u);
  EXPECT_EQ(ranges[19].m_start, 19u);
  EXPECT_EQ(ranges[19].m_finish, 20u);
  EXPECT_EQ(ranges[22].m_start, 7u);
}

// A reader hands out its current location and then steps on, as long as that location is not past
// the limit. Starting exactly at the limit it still moves once, by 4, and from there it repeats
// the same location.
TEST(literal_location_reader, StopsAdvancingPastTheColumnLimit) {
  cpp_literal_location_reader locations(LINE_MAP_MAX_LOCATION_WITH_COLS, 4);
  EXPECT_EQ(locations.get_next().m_start, LINE_MAP_MAX_LOCATION_WITH_COLS);
  EXPECT_EQ(locations.get_next().m_start, LINE_MAP_MAX_LOCATION_WITH_COLS + 4);
  EXPECT_EQ(locations.get_next().m_start, LINE_MAP_MAX_LOCATION_WITH_COLS + 4);
}

} // namespace
