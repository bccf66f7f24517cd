// Source ranges of the bytes of string literals, under every line-table
// layout: plain characters, escapes, universal character names, UTF-8
// source text, raw strings, strings from macros, concatenations, and the
// reasons a string cannot be mapped.

#include "lexer-test-fixture.h"

#include "input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One expected byte range: line, start column, finish column.
struct byte_range {
  // Lines and columns are counted from 1 and both ends are inclusive, so a byte that takes one
  // column has equal START and FINISH.
  int line;
  int start;
  int finish;
};

// COUNT bytes on LINE, one column each from FIRST_COLUMN.
void append_columns(std::vector<byte_range> &ranges, int line, int first_column, int count) {
  // A caller covers the terminating NUL by asking for one column more than there are characters.
  // The ten digits at column 10 are appended with COUNT 11, which gives 10-10 up to 20-20, the
  // last being the closing quote.
  for (int i = 0; i < count; i++)
    ranges.push_back({line, first_column + i, first_column + i});
}

// COUNT bytes on LINE sharing the columns START to FINISH.
void append_shared(std::vector<byte_range> &ranges, int line, int start, int finish, int count) {
  for (int i = 0; i < count; i++)
    ranges.push_back({line, start, finish});
}

// The position in EXPECTED is the byte's index in the interpreted string, so callers must append
// ranges in the order of the bytes, with the NUL last. The size is checked as well, so a range
// left out by a caller shows up as a wrong count.
void check_ranges(lexer_test &test, location_t loc, const std::vector<byte_range> &expected) {
  check_substring_count(test, loc, int(expected.size()));
  for (std::size_t i = 0; i < expected.size(); i++)
    check_substring_range(test, loc, int(i), expected[i].line, expected[i].start,
                          expected[i].finish);
}

// Interprets this one token only, without its neighbours in a concatenation. The reader hands back
// a heap buffer that the caller has to free; it is copied by length first, so the trailing NUL and
// the zero bytes inside wide strings survive in the result.
std::string interpreted(lexer_test &test, const cpp_token &token, cpp_token_kind kind) {
  cpp_byte_string out = {0, nullptr};
  EXPECT_TRUE(cpp_interpret_string(test.m_reader, &token.val.str, 1, &out, kind));
  std::string text(reinterpret_cast<const char *>(out.text), out.len);
  std::free(out.text);
  return text;
}

// The spelling keeps its prefix and quotes, unlike the result of interpreted(). It is copied by
// length and does not rely on a terminator.
std::string token_text(const cpp_token &token) {
  return std::string(reinterpret_cast<const char *>(token.val.str.text), token.val.str.len);
}

// A string token that is the only token of SOURCE: its kind, its columns
// on line 1, what it interprets to (its NUL included) and its byte ranges.
struct single_string_case {
  const char *source;
  cpp_token_kind kind;
  int start_column;
  int finish_column;
  // Built with an explicit length wherever the cases set it, since the plain constructor would
  // stop before the NUL. Its size must equal the number of ranges, because each byte of the value
  // has one.
  std::string value;
  std::vector<byte_range> ranges;
};

// Ranges are filled in from left to right for each literal. Runs of plain characters go through
// append_columns, escapes through append_shared, and the final run is one longer than its text so
// that it takes in the closing quote.
std::vector<single_string_case> single_string_cases() {
  std::vector<single_string_case> cases;
  {
    // Eight spaces put the opening quote at column 9, the digits at 10 to 19 and the closing quote
    // at 20. That makes eleven ranges from column 10 for the ten digits and the NUL.
    single_string_case c = {"        \"0123456789\" /* not a string */\n",
                            CPP_STRING,
                            9,
                            20,
                            std::string("0123456789", 11),
                            {}};
    append_columns(c.ranges, 1, 10, 11);
    cases.push_back(c);
  }
  // The hexadecimal and the octal escape both stand for '5' and are both four columns wide, so the
  // two sources share one set of ranges. The space after the escape matters in the first: a
  // hexadecimal escape takes as many digits as follow, and would swallow 789.
  for (const char *source :
       {"        \"01234\\x35 789\"\n", "        \"01234\\065 789\" /* not a string */\n"}) {
    single_string_case c = {source, CPP_STRING, 9, 23, std::string("012345 789", 11), {}};
    append_columns(c.ranges, 1, 10, 5);
    append_shared(c.ranges, 1, 15, 18, 1);
    append_columns(c.ranges, 1, 19, 5);
    cases.push_back(c);
  }
  {
    single_string_case c = {"        \"\\tfoo\\\\\\nbar\" /* non-str */\n",
                            CPP_STRING,
                            9,
                            22,
                            std::string("\tfoo\\\nbar", 10),
                            {}};
    // Three escapes of two columns each shift what follows them: \t is at 10-11, foo at 12 to 14,
    // the escaped backslash at 15-16, \n at 17-18, bar at 19 to 21 and the closing quote at 22.
    append_shared(c.ranges, 1, 10, 11, 1);
    append_columns(c.ranges, 1, 12, 3);
    append_shared(c.ranges, 1, 15, 16, 1);
    append_shared(c.ranges, 1, 17, 18, 1);
    append_columns(c.ranges, 1, 19, 4);
    cases.push_back(c);
  }
  {
    single_string_case c = {
        "        \"%-%\\n\" /* non-str */\n", CPP_STRING, 9, 15, std::string("%-%\n", 5), {}};
    // The percent signs and the dash are ordinary characters here, with a column each at 10 to 12.
    // The newline escape shares 13-14, and the NUL stands alone on the quote at 15.
    append_columns(c.ranges, 1, 10, 3);
    append_shared(c.ranges, 1, 13, 14, 1);
    append_columns(c.ranges, 1, 15, 1);
    cases.push_back(c);
  }
  {
    single_string_case c = {"        \"01234\\u2174\\u2175789\" /* non-str */\n", CPP_STRING, 9, 30,
                            std::string("01234\342\205\264\342\205\265789", 15),  {}};
    append_columns(c.ranges, 1, 10, 5);
    append_shared(c.ranges, 1, 15, 20, 3);
    append_shared(c.ranges, 1, 21, 26, 3);
    append_columns(c.ranges, 1, 27, 4);
    cases.push_back(c);
  }
  {
    single_string_case c = {"        \"01234\\U00002174\\U00002175789\" /* */\n", CPP_STRING, 9, 38,
                            std::string("01234\342\205\264\342\205\265789", 15),  {}};
    // The same characters as in the case before, spelled with eight digits. The value does not
    // change, but each name is now ten columns wide, so the second starts at 25 and the tail at
    // 35.
    append_columns(c.ranges, 1, 10, 5);
    append_shared(c.ranges, 1, 15, 24, 3);
    append_shared(c.ranges, 1, 25, 34, 3);
    append_columns(c.ranges, 1, 35, 4);
    cases.push_back(c);
  }
  {
    // Columns count bytes: each byte of a multi-byte character has its own.
    single_string_case c = {"        \"before \346\226\207\345\255\227\345\214\226\343\201\221 "
                            "after\" /* non-str */\n",
                            CPP_STRING,
                            9,
                            35,
                            std::string("before \346\226\207\345\255\227\345\214\226\343\201\221 "
                                        "after",
                                        26),
                            {}};
    // Seven bytes for the word and its space, four characters of three bytes each, six bytes for
    // the space and the last word, and one for the NUL: 7 + 12 + 6 + 1 = 26, ending at the quote
    // in column 35.
    append_columns(c.ranges, 1, 10, 26);
    cases.push_back(c);
  }
  {
    single_string_case c = {"      u8\"0123456789\" /* non-str */\n",
                            CPP_UTF8STRING,
                            7,
                            20,
                            std::string("0123456789", 11),
                            {}};
    // The token starts at column 7 with its prefix, which yields no bytes. The quote is at 9, so
    // the first digit is at column 10.
    append_columns(c.ranges, 1, 10, 11);
    cases.push_back(c);
  }
  {
    // The body ends at the closing parenthesis, and so the NUL maps there.
    single_string_case c = {"R\"foo(0123456789)foo\"\n",   CPP_STRING, 1, 21,
                            std::string("0123456789", 11), {}};
    // The prefix R"foo( fills columns 1 to 6, so the digits lie at 7 to 16 and the closing
    // parenthesis at 17. The delimiter and the quote after it, up to column 21, belong to the
    // token but to no byte.
    append_columns(c.ranges, 1, 7, 11);
    cases.push_back(c);
  }
  return cases;
}

TEST(string_locations, LexesTokensWithTheirLocations) {
  run_for_all_line_table_cases([](const line_table_variant &variant) {
    lexer_test test(variant,
                    "test_name /* c-style comment */\n"
                    "                                  \"test literal\"\n"
                    " // test c++-style comment\n"
                    "   42\n",
                    nullptr);
    const char *file = test.m_tempfile->get_filename();
    const cpp_token *name = test.get_token();
    EXPECT_EQ(name->type, CPP_NAME);
    EXPECT_STREQ(reinterpret_cast<const char *>(cpp_token_text(test.m_reader, *name)), "test_name");
    check_token_location(name->loc, file, 1, 1, 9);
    const cpp_token *string = test.get_token();
    EXPECT_EQ(string->type, CPP_STRING);
    EXPECT_EQ(token_text(*string), "\"test literal\"");
    check_token_location(string->loc, file, 2, 35, 48);
    const cpp_token *number = test.get_token();
    EXPECT_EQ(number->type, CPP_NUMBER);
    EXPECT_EQ(token_text(*number), "42");
    check_token_location(number->loc, file, 4, 4, 5);
  });
}

TEST(string_locations, LexesCharacterConstants) {
  run_for_all_line_table_cases([](const line_table_variant &variant) {
    lexer_test test(variant,
                    "         'a'\n        u'a'\n        U'a'\n        L'a'\n         'abc'\n",
                    nullptr);
    const cpp_token *plain = test.get_token();
    EXPECT_EQ(plain->type, CPP_CHAR);
    EXPECT_EQ(token_text(*plain), "'a'");
    unsigned seen = 0;
    bool is_unsigned = false;
    // The constant's value is returned, while the number of characters read and the signedness
    // come back through the pointers. One character must be counted for 'a'.
    EXPECT_EQ(cpp_evaluate_char_constant(test.m_reader, *plain, &seen, &is_unsigned), 'a');
    EXPECT_EQ(seen, 1u);
    const struct {
      cpp_token_kind kind;
      const char *text;
    } rest[] = {
        {CPP_CHAR16, "u'a'"}, {CPP_CHAR32, "U'a'"}, {CPP_WCHAR, "L'a'"}, {CPP_CHAR, "'abc'"}};
    // Tokens are consumed in source order, so this table has to list them as the input does. The
    // last one holds three characters and is still a plain CPP_CHAR.
    for (const auto &expected : rest) {
      const cpp_token *token = test.get_token();
      EXPECT_EQ(token->type, expected.kind);
      EXPECT_EQ(token_text(*token), expected.text);
    }
  });
}

TEST(string_locations, MapsEachByteOfASingleString) {
  for (const single_string_case &c : single_string_cases()) {
    SCOPED_TRACE(c.source);
    // A fresh lexer is made for each pair of source and line-table layout, so neither tokens nor
    // locations carry over from one run to the next.
    run_for_all_line_table_cases([&c](const line_table_variant &variant) {
      lexer_test test(variant, c.source, nullptr);
      const cpp_token *token = test.get_token();
      EXPECT_EQ(token->type, c.kind);
      check_token_location(token->loc, test.m_tempfile->get_filename(), 1, c.start_column,
                           c.finish_column);
      // Width in columns and length in bytes agree even for the multi-byte case, since columns
      // count bytes: 35 - 9 + 1 = 27 for 25 bytes of text and two quotes.
      EXPECT_EQ(token->val.str.len, unsigned(c.finish_column - c.start_column + 1));
      EXPECT_EQ(interpreted(test, *token, c.kind), c.value);
      check_ranges(test, token->loc, c.ranges);
    });
  }
}

// Wide, 16-bit and 32-bit strings and a narrow set other than UTF-8 are
// converted, but their bytes cannot be mapped to source columns.
TEST(string_locations, RefusesStringsInOtherCharacterSets) {
  const struct {
    const char *source;
    cpp_token_kind kind;
    // Bytes per character in the converted string.
    int unit;
  } cases[] = {{"       L\"0123456789\" /* non-str */\n", CPP_WSTRING, 4},
               {"       u\"0123456789\" /* non-str */\n", CPP_STRING16, 2},
               {"       U\"0123456789\" /* non-str */\n", CPP_STRING32, 4}};
  for (const auto &c : cases) {
    run_for_all_line_table_cases([&c](const line_table_variant &variant) {
      lexer_test test(variant, c.source, nullptr);
      const cpp_token *token = test.get_token();
      EXPECT_EQ(token->type, c.kind);
      const std::string value = interpreted(test, *token, c.kind);
      std::string expected;
      // Rebuilds the converted string with the most significant byte first: for UNIT 4 the digit
      // '0' becomes three zero bytes and then 0x30. The loop runs over eleven characters, so the
      // NUL is widened too and a 4-byte string has 44 bytes.
      for (char digit : std::string("0123456789", 11)) {
        expected.append(std::size_t(c.unit - 1), '\0');
        expected.push_back(digit);
      }
      EXPECT_EQ(value, expected);
      check_substring_error(test, token->loc, c.kind,
                            "execution character set != source character set");
    });
  }
  run_for_all_line_table_cases([](const line_table_variant &variant) {
    // Declared before TEST, which is given its address. Locals are destroyed in reverse order, so
    // the character set outlives the lexer.
    ebcdic_execution_charset charset;
    lexer_test test(variant, "        \"0123456789\" /* not a string */\n", &charset);
    const cpp_token *token = test.get_token();
    EXPECT_EQ(token->type, CPP_STRING);
    // The host's iconv may not offer the conversion, and then there is no value to compare. The
    // refusal to map the bytes is expected either way, so that check stays outside the condition.
    // In EBCDIC the digits are 0xf0 to 0xf9.
    if (charset.get_num_iconv_errors() == 0)
      EXPECT_EQ(interpreted(test, *token, CPP_STRING),
                std::string("\xf0\xf1\xf2\xf3\xf4\xf5\xf6\xf7\xf8\xf9", 11));
    check_substring_error(test, token->loc, CPP_STRING,
                          "execution character set != source character set");
  });
}

TEST(string_locations, RawStrings) {
  run_for_all_line_table_cases([](const line_table_variant &variant) {
    lexer_test test(variant, "R\"foo(\nhello\nworld\n)foo\"\n", nullptr);
    const cpp_token *token = test.get_token();
    EXPECT_EQ(token->type, CPP_STRING);
    EXPECT_EQ(interpreted(test, *token, CPP_STRING), std::string("\nhello\nworld\n", 14));
    check_substring_error(test, token->loc, CPP_STRING, "range endpoints are on different lines");
  });
  run_for_all_line_table_cases([](const line_table_variant &variant) {
    lexer_diagnostic_sink diagnostics;
    lexer_test test(variant, "R\"ouch()ouCh\" /* etc */", &diagnostics);
    EXPECT_EQ(test.get_token()->type, CPP_EOF);
    // The test has taken CPP_EOF itself, so the fixture's own expectation of it is switched off.
    // The other tests that read to the end do the same.
    test.m_implicitly_expect_EOF = false;
    EXPECT_EQ(diagnostics.m_diagnostics.size(), 1u);
  });
}

// A line long enough to start a new line map.
TEST(string_locations, LongLine) {
  const std::string source = "/* first line */\n     \"" + std::string(130, '0') + "\"\n";
  run_for_all_line_table_cases([&source](const line_table_variant &variant) {
    lexer_test test(variant, source.c_str(), nullptr);
    const cpp_token *token = test.get_token();
    EXPECT_EQ(token->type, CPP_STRING);
    std::vector<byte_range> ranges;
    // The opening quote is at column 6, after five spaces. The 130 zeros take columns 7 to 136 and
    // the NUL the closing quote at 137, hence 131 ranges.
    append_columns(ranges, 2, 7, 131);
    check_ranges(test, token->loc, ranges);
  });
}

// The bytes of a string from an object-like macro map into its definition.
TEST(string_locations, StringFromAMacroDefinition) {
  run_for_all_line_table_cases([](const line_table_variant &variant) {
    lexer_test test(variant, "#define MACRO     \"0123456789\" /* non-str */\n  MACRO", nullptr);
    EXPECT_EQ(test.get_token()->type, CPP_PADDING);
    const cpp_token *token = test.get_token();
    EXPECT_EQ(token->type, CPP_STRING);
    std::vector<byte_range> ranges;
    append_columns(ranges, 1, 20, 11);
    check_ranges(test, token->loc, ranges);
    EXPECT_EQ(test.get_token()->type, CPP_PADDING);
  });
}

// Being a CPP_STRING is not enough, because the mapping reads the source text again at the token's
// location. The stringified argument is spelled foo there, without quotes, and cannot be
// interpreted as a literal. The second run asks the same of an ordinary name.
TEST(string_locations, RefusesTextThatIsNoStringLiteral) {
  run_for_all_line_table_cases([](const line_table_variant &variant) {
    lexer_test test(variant, "#define MACRO(X) #X /* non-str */\nMACRO(foo)\n", nullptr);
    const cpp_token *token = test.get_token();
    while (token->type == CPP_PADDING)
      token = test.get_token();
    EXPECT_EQ(token->type, CPP_STRING);
    EXPECT_EQ(token_text(*token), "\"foo\"");
    check_substring_error(test, token->loc, CPP_STRING, "cpp_interpret_string_1 failed");
    const cpp_token *after = test.get_token();
    while (after->type == CPP_PADDING)
      after = test.get_token();
    EXPECT_EQ(after->type, CPP_EOF);
    test.m_implicitly_expect_EOF = false;
  });
  run_for_all_line_table_cases([](const line_table_variant &variant) {
    lexer_test test(variant, "         a\n", nullptr);
    const cpp_token *token = test.get_token();
    EXPECT_EQ(token->type, CPP_NAME);
    check_substring_error(test, token->loc, CPP_STRING, "cpp_interpret_string_1 failed");
  });
}

// Reads the string tokens of TEST up to the end and records them as one
// concatenation; returns their locations.
std::vector<location_t> record_all_strings(lexer_test &test) {
  // The input must hold nothing but string literals: padding or a name would fail the check in the
  // loop. The concatenation is recorded under the first literal, so callers must ask for ranges
  // with the first element of the result.
  std::vector<location_t> locations;
  for (const cpp_token *token = test.get_token(); token->type != CPP_EOF;
       token = test.get_token()) {
    EXPECT_EQ(token->type, CPP_STRING);
    locations.push_back(token->loc);
  }
  test.m_implicitly_expect_EOF = false;
  record_string_concatenation(&test.m_concats, int(locations.size()), locations.data());
  return locations;
}

TEST(string_locations, MapsConcatenationsAcrossLines) {
  run_for_all_line_table_cases([](const line_table_variant &variant) {
    lexer_test test(variant, "        \"01234\"\n        \"56789\"\n", nullptr);
    const std::vector<location_t> locations = record_all_strings(test);
    ASSERT_EQ(locations.size(), 2u);
    // Only the last literal gives a NUL. The first adds its five digits and nothing for its
    // closing quote, the second its five digits and its quote at column 15, eleven ranges in all.
    std::vector<byte_range> ranges;
    append_columns(ranges, 1, 10, 5);
    append_columns(ranges, 2, 10, 6);
    check_ranges(test, locations[0], ranges);
  });
  run_for_all_line_table_cases([](const line_table_variant &variant) {
    lexer_test test(
        variant, "        \"01\"\n        \"23\"\n        \"45\"\n        \"67\"\n        \"89\"\n",
        nullptr);
    const std::vector<location_t> locations = record_all_strings(test);
    ASSERT_EQ(locations.size(), 5u);
    std::vector<byte_range> ranges;
    for (int line = 1; line <= 5; line++)
      append_columns(ranges, line, 10, 2);
    append_columns(ranges, 5, 12, 1);
    check_ranges(test, locations[0], ranges);
  });
  run_for_all_line_table_cases([](const line_table_variant &variant) {
    lexer_test test(variant, "        \"01234\"  \"\\x35\"  \"\\066\"  \"789\" /* non-str */\n",
                    nullptr);
    const std::vector<location_t> locations = record_all_strings(test);
    ASSERT_EQ(locations.size(), 4u);
    std::vector<byte_range> ranges;
    // Quotes and the gaps between literals belong to no byte, so the columns jump from 14 to 19,
    // from 22 to 27 and from 30 to 35. The final run is 789 at 35 to 37 and the closing quote at
    // 38.
    append_columns(ranges, 1, 10, 5);
    append_shared(ranges, 1, 19, 22, 1);
    append_shared(ranges, 1, 27, 30, 1);
    append_columns(ranges, 1, 35, 4);
    check_ranges(test, locations[0], ranges);
  });
}

TEST(string_locations, LocationWithinStringChecksItsIndices) {
  run_for_all_line_table_cases([](const line_table_variant &variant) {
    lexer_test test(variant, "        \"0123456789\" /* not a string */\n", nullptr);
    const cpp_token *token = test.get_token();
    location_t loc = 0;
    // Returns the error text, or null on success, and writes the location through LOC. The three
    // indices count bytes of the interpreted string from 0, not columns.
    const auto within = [&](int caret, int start, int end) {
      return get_location_within_string(test.m_reader, *test.m_file_cache, &test.m_concats,
                                        token->loc, CPP_STRING, caret, start, end, &loc);
    };
    // Some line-table layouts leave the token without usable columns. The error for that comes
    // before any check of the indices, so the rest of the test would not apply.
    if (const char *limit_error = column_limit_error(test, token->loc)) {
      EXPECT_STREQ(within(0, 0, 0), limit_error);
      return;
    }
    // Ten digits and the NUL make 0 to 10 the valid indices, and 11 the first one outside. The
    // order of the checks is fixed as well: with all three wrong the caret is named, and with
    // start and end wrong the start.
    EXPECT_STREQ(within(11, 11, 11), "caret_idx out of range");
    EXPECT_STREQ(within(0, 11, 11), "start_idx out of range");
    EXPECT_STREQ(within(0, 0, 11), "end_idx out of range");
    // A refused request must leave the output location untouched.
    EXPECT_EQ(loc, 0u);
    // Index 0 is at column 10, so caret 3 is at column 13, start 1 at 11 and end 5 at 15. The
    // assertion is fatal because the lines after it use LOC.
    ASSERT_EQ(within(3, 1, 5), nullptr);
    const location_extent range = get_source_range_of_loc(line_table, loc);
    EXPECT_EQ(LOCATION_COLUMN(loc), 13);
    EXPECT_EQ(LOCATION_COLUMN(range.m_start), 11);
    EXPECT_EQ(LOCATION_COLUMN(range.m_finish), 15);
  });
}

// A concatenation can be looked up by its first literal and by no other member. An unknown or
// built-in location does not identify one string in the source, so a group that begins with such a
// location is not stored.
TEST(string_locations, ConcatenationTableKeys) {
  run_for_all_line_table_cases([](const line_table_variant &variant) {
    lexer_test test(variant, "        \"01234\"\n        \"56789\"\n", nullptr);
    const std::vector<location_t> locations = record_all_strings(test);
    int count = 0;
    location_t *recorded = nullptr;
    EXPECT_FALSE(get_string_concatenation(&test.m_concats, locations[1], &count, &recorded));
    EXPECT_TRUE(get_string_concatenation(&test.m_concats, locations[0], &count, &recorded));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(recorded[1], locations[1]);
    const location_t unknown[] = {0, locations[0]};
    const location_t builtin[] = {BUILTINS_LOCATION, locations[0]};
    record_string_concatenation(&test.m_concats, 2, unknown);
    record_string_concatenation(&test.m_concats, 2, builtin);
    EXPECT_FALSE(get_string_concatenation(&test.m_concats, 0, &count, &recorded));
    EXPECT_FALSE(get_string_concatenation(&test.m_concats, BUILTINS_LOCATION, &count, &recorded));
  });
}

// The string token of one fixed line and what the error cases forge from
// it once the input is read to its end.
struct forging_site {
  lexer_test &test;
  location_t token;
  // The ordinary map that holds TOKEN. It is kept because the second file's map is the latest one
  // by the time locations are forged.
  const ordinary_line_map *map;
  // Line 1, column 20 of a second file, mapped after the main file.
  location_t other_file;

  location_t column(std::uint32_t c) const {
    return linemap_position_for_line_and_column(line_table, map, 1, c);
  }
  location_t start() const { return get_source_range_of_loc(line_table, token).m_start; }
  location_t finish() const { return get_source_range_of_loc(line_table, token).m_finish; }
  // A one-token macro expansion whose token was spelled at SPELLING.
  location_t macro_token(location_t spelling) const {
    // The expansion point is the real token's start, and slot 0 is the map's one token. SPELLING
    // is passed for both locations the map keeps for it.
    const macro_line_map *macro = linemap_start_macro_map(line_table, nullptr, start(), 1);
    return linemap_add_macro_token(macro, 0, spelling, spelling);
  }
  // A spelling whose range is the token's but whose locus is LOCUS.
  location_t respelled(location_t locus) const {
    // The endpoints stay valid and on one line, so checks on the range have nothing to object to
    // and the refusal must come from resolving the locus.
    return get_or_create_combined_loc(line_table, locus, start(), finish(), nullptr, 0);
  }
  // Replaces the file on disk after the lexer has read it. That has an effect because the mapping
  // fetches the source line from the file and not from what the lexer holds.
  void rewrite_file(const char *content) const {
    FILE *file = std::fopen(test.m_tempfile->get_filename(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(content, file);
    std::fclose(file);
  }
};

// Each way a string's location can fail to map back to its source text.
// Where the token itself carries no columns, a forged macro spelling
// expands to column 0 and stops at the column check first. Two different
// ordinary maps with different files would already be endpoints in
// different files, so that check has no case of its own.
TEST(string_locations, RefusesLocationsThatCannotBeMapped) {
  const struct {
    const char *error;
    // Set for the cases whose location lies in a macro map. Their expected error depends on
    // whether the layout keeps columns.
    bool through_macro;
    // The lambdas capture nothing, which lets them convert to plain function pointers. What they
    // need reaches them through SITE.
    location_t (*forge)(const forging_site &site);
  } cases[] = {
      {"range endpoints are in different files", false,
       [](const forging_site &s) { return make_location(s.start(), s.start(), s.other_file); }},
      {"range endpoints are reversed", false,
       [](const forging_site &s) {
         return make_location(s.column(20), s.column(20), s.column(9));
       }},
      {"zero start column", false,
       [](const forging_site &s) { return make_location(s.column(0), s.column(0), s.column(20)); }},
      {"line is not wide enough", false,
       [](const forging_site &s) {
         // The new first line is three columns wide, while the token still claims columns 9 to 20.
         s.rewrite_file("\"0\"\n");
         return s.token;
       }},
      {"unable to read source line", false,
       [](const forging_site &s) {
         std::remove(s.test.m_tempfile->get_filename());
         return s.token;
       }},
      {"failed to get ordinary maps", true,
       [](const forging_site &s) { return s.macro_token(s.respelled(BUILTINS_LOCATION)); }},
      {"mismatching file after resolving linemap", true,
       [](const forging_site &s) { return s.macro_token(s.respelled(s.other_file)); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.error);
    run_for_all_line_table_cases([&c](const line_table_variant &variant) {
      lexer_test test(variant, "        \"0123456789\" /* not a string */\n", nullptr);
      const location_t token = test.get_token()->loc;
      EXPECT_EQ(test.get_token()->type, CPP_EOF);
      test.m_implicitly_expect_EOF = false;
      const ordinary_line_map *map = linemap_ordinary_map_lookup(line_table, token);
      // Done after the input has been read to its end, so that the lexer adds no tokens to the
      // second file's map. A line has to be started before a column is asked for, since
      // linemap_position_for_column takes no line and works on the current one.
      linemap_add(line_table, LC_ENTER, 0, "other.c", 1);
      linemap_line_start(line_table, 1, 80);
      const forging_site site = {test, token, map, linemap_position_for_column(line_table, 20)};
      const location_t forged = c.forge(site);
      // The token really begins at column 9, so a column of 0 can only mean that this layout did
      // not record it.
      const bool columns = expand_location(site.start()).column != 0;
      check_substring_error(test, forged, CPP_STRING,
                            c.through_macro && !columns ? "zero start column" : c.error);
    });
  }
}

} // namespace
