// Tokens as text: the kind table, spellings both ways for identifiers with
// UCNs, stream output, comparison, and the paste table row by row.

#include "literal-fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Tokens are checked here as text: the names of their kinds, their spellings, their equality, and
// whether two of them written side by side would paste. The helpers op and name fill a zeroed
// cpp_token by hand; spell and streamed then send a token down the two output paths, a memory
// buffer and a stdio stream, and return a std::string to compare. The reader comes from
// literal_fixture, and a call to prepare in the middle of a test decides the language settings for
// the checks after it. Messages raised on the way are collected with take_diagnostics.
class token_spelling : public literal_fixture {
protected:
  // The zeroed value holds null nodes and index 0, so a kind whose value matters needs it set
  // afterwards: a named operator gets its ident nodes, a macro argument its index and node.
  cpp_token op(cpp_token_kind kind, std::uint16_t flags = 0) {
    cpp_token token = {};
    token.type = kind;
    token.flags = flags;
    return token;
  }
  // Without a second text both nodes are made from the same string. With one, the lookup name and
  // the source spelling differ, which lets a test tell which of the two a function reads.
  cpp_token name(const char *text, const char *written = nullptr) {
    cpp_token token = {};
    token.type = CPP_NAME;
    token.val.ident.node = node(text);
    token.val.ident.written_as = node(written ? written : text);
    return token;
  }
  // The writer is given no capacity, so cpp_token_spelling_bound has to be an upper limit; a bound
  // that is too small would let it write past the buffer. For "+" the bound is 6, the writer stops
  // at start + 1, and the string shrinks to one character.
  std::string spell(const cpp_token &token, bool for_string) {
    std::string buffer(cpp_token_spelling_bound(token), '\0');
    auto *start = reinterpret_cast<unsigned char *>(buffer.data());
    buffer.resize(std::size_t(cpp_write_token_spelling(reader, token, start, for_string) - start));
    return buffer;
  }
  std::string streamed(const cpp_token &token) {
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *stream = open_memstream(&text, &size);
    cpp_write_token_to_stream(token, stream);
    // Closing the memory stream flushes it and settles text and size, so both are read only
    // afterwards. The buffer then belongs to the caller and has to be freed.
    std::fclose(stream);
    std::string result(text, size);
    free(text);
    return result;
  }
};

TEST_F(token_spelling, KindNamesAndValueMembers) {
  EXPECT_STREQ(cpp_token_kind_name(CPP_EQ, 0), "=");
  EXPECT_STREQ(cpp_token_kind_name(CPP_SPACESHIP, 0), "<=>");
  EXPECT_STREQ(cpp_token_kind_name(CPP_REFLECT, 0), "^^");
  // Kinds without a fixed text answer with their enumerator's name less the CPP_ prefix.
  EXPECT_STREQ(cpp_token_kind_name(CPP_EOF, 0), "EOF");
  EXPECT_STREQ(cpp_token_kind_name(CPP_NAME, 0), "NAME");
  EXPECT_STREQ(cpp_token_kind_name(CPP_PADDING, 0), "PADDING");
  const char *const digraphs[] = {"%:", "%:%:", "<:", ":>", "<%", "%>"};
  // The index k - CPP_HASH ties the array to the enumeration: the six kinds from CPP_HASH to
  // CPP_CLOSE_BRACE must stay adjacent and in this order. A kind inserted between them would shift
  // the expected texts and read past the sixth entry.
  for (int k = CPP_HASH; k <= CPP_CLOSE_BRACE; k++)
    EXPECT_STREQ(cpp_token_kind_name(cpp_token_kind(k), TOKEN_DIGRAPH), digraphs[k - CPP_HASH]);
  EXPECT_STREQ(cpp_token_kind_name(CPP_AND_AND, TOKEN_NAMED_OP), "and");
  EXPECT_STREQ(cpp_token_kind_name(CPP_XOR_EQ, TOKEN_NAMED_OP), "xor_eq");

  EXPECT_EQ(cpp_token_value_kind(op(CPP_NAME)), CPP_TOKEN_VAL_IDENT);
  EXPECT_EQ(cpp_token_value_kind(op(CPP_AT_NAME)), CPP_TOKEN_VAL_IDENT);
  // The flag counts as well as the kind: spelled as a word, the operator keeps its value in
  // val.ident, unlike the plain CPP_PLUS below, which has no value.
  EXPECT_EQ(cpp_token_value_kind(op(CPP_AND_AND, TOKEN_NAMED_OP)), CPP_TOKEN_VAL_IDENT);
  EXPECT_EQ(cpp_token_value_kind(op(CPP_STRING)), CPP_TOKEN_VAL_STR);
  EXPECT_EQ(cpp_token_value_kind(op(CPP_COMMENT)), CPP_TOKEN_VAL_STR);
  EXPECT_EQ(cpp_token_value_kind(op(CPP_PASTE)), CPP_TOKEN_VAL_PASTE_NO);
  EXPECT_EQ(cpp_token_value_kind(op(CPP_PLUS)), CPP_TOKEN_VAL_NONE);
  EXPECT_EQ(cpp_token_value_kind(op(CPP_MACRO_ARG)), CPP_TOKEN_VAL_PARAM);
  EXPECT_EQ(cpp_token_value_kind(op(CPP_PADDING)), CPP_TOKEN_VAL_PADDING_SOURCE);
  EXPECT_EQ(cpp_token_value_kind(op(CPP_PRAGMA)), CPP_TOKEN_VAL_PRAGMA_ID);
  EXPECT_EQ(cpp_token_value_kind(op(CPP_EOF)), CPP_TOKEN_VAL_NONE);
}

TEST_F(token_spelling, IdentifiersWithUcnsBothWays) {
  // The lookup node holds UTF-8; the spelling as written keeps the UCN.
  const cpp_token token = name("caf\xc3\xa9", "caf\\u00e9");
  // The UTF-8 name has five bytes, and 50 is ten for each of them, the length of a \UXXXXXXXX
  // escape. The spelling below fills just 13: three letters and one escape.
  EXPECT_EQ(cpp_token_spelling_bound(token), 50u);
  EXPECT_EQ(spell(token, false), "caf\\U000000e9");
  // With for_string set the text comes from written_as, so the four-digit form survives; without
  // it the node's UTF-8 is turned into eight-digit escapes.
  EXPECT_EQ(spell(token, true), "caf\\u00e9");
  EXPECT_EQ(streamed(token), "caf\\U000000e9");
  EXPECT_STREQ(reinterpret_cast<const char *>(cpp_token_text(reader, token)), "caf\\U000000e9");
  const cpp_token emoji = name("\xf0\x9f\x98\x80");
  EXPECT_EQ(spell(emoji, false), "\\U0001f600");

  unsigned char ucn[10];
  // The return value counts the UTF-8 bytes read, three for the euro sign, while the output is ten
  // characters whatever the input length. The array has no room for a terminator, hence the
  // explicit length when the string is built.
  EXPECT_EQ(utf8_to_ucn(ucn, reinterpret_cast<const unsigned char *>("\xe2\x82\xac")), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(ucn), 10), "\\U000020ac");
  EXPECT_EQ(utf8_to_ucn(ucn, reinterpret_cast<const unsigned char *>("A")), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(ucn), 10), "\\U00000041");
}

TEST_F(token_spelling, OperatorsLiteralsAndStreams) {
  EXPECT_EQ(spell(op(CPP_LSHIFT_EQ), false), "<<=");
  EXPECT_EQ(spell(op(CPP_OPEN_SQUARE, TOKEN_DIGRAPH), false), "<:");
  EXPECT_EQ(cpp_token_spelling_bound(op(CPP_PLUS)), 6u);
  cpp_token named = op(CPP_OR_OR, TOKEN_NAMED_OP);
  // op leaves both nodes null, and a named operator is spelled through them, so they are set
  // before the token is measured or written.
  named.val.ident.node = named.val.ident.written_as = node("or");
  // A named operator keeps the operators' bound of 6 and does not get ten characters per byte,
  // which would give 20 for "or".
  EXPECT_EQ(cpp_token_spelling_bound(named), 6u);
  EXPECT_EQ(spell(named, false), "or");
  EXPECT_EQ(streamed(named), "or");
  EXPECT_EQ(streamed(op(CPP_PASTE, TOKEN_DIGRAPH)), "%:%:");

  const cpp_token header = literal_token(CPP_HEADER_NAME, "<stdio.h>");
  // The stream path puts quotes around a header name, while the buffer path returns the text as it
  // was given. A string literal already carries its quotes and gets no second pair.
  EXPECT_EQ(streamed(header), "\"<stdio.h>\"");
  EXPECT_EQ(spell(header, false), "<stdio.h>");
  EXPECT_EQ(streamed(literal_token(CPP_STRING, "\"a b\"")), "\"a b\"");
  EXPECT_EQ(streamed(op(CPP_EOF)), "");
  // The module directive nodes end in a blank that is not written.
  EXPECT_EQ(streamed(name("module ")), "module");

  // Padding has no text: the writer returns the start pointer unchanged, giving an empty string,
  // and reports the kind by name.
  EXPECT_EQ(spell(op(CPP_PADDING), false), "");
  EXPECT_EQ(take_diagnostics(), "4 0 unspellable token PADDING\n");
}

TEST_F(token_spelling, TokensEqual) {
  EXPECT_TRUE(_cpp_tokens_equal_p(op(CPP_PLUS), op(CPP_PLUS)));
  // Flags take part in the comparison, so a preceding blank alone makes two plus signs unequal.
  EXPECT_FALSE(_cpp_tokens_equal_p(op(CPP_PLUS), op(CPP_PLUS, TOKEN_PREV_WHITE)));
  EXPECT_FALSE(_cpp_tokens_equal_p(op(CPP_PLUS), op(CPP_MINUS)));
  cpp_token paste0 = op(CPP_PASTE), paste1 = op(CPP_PASTE);
  paste1.val.paste_no = 1;
  EXPECT_FALSE(_cpp_tokens_equal_p(paste0, paste1));
  // The same node, written as UTF-8 once and as a UCN once.
  EXPECT_TRUE(_cpp_tokens_equal_p(name("\xc3\xa9"), name("\xc3\xa9")));
  EXPECT_FALSE(_cpp_tokens_equal_p(name("\xc3\xa9"), name("\xc3\xa9", "\\u00e9")));
  EXPECT_TRUE(
      _cpp_tokens_equal_p(literal_token(CPP_STRING, "\"x\""), literal_token(CPP_STRING, "\"x\"")));
  EXPECT_FALSE(
      _cpp_tokens_equal_p(literal_token(CPP_STRING, "\"x\""), literal_token(CPP_STRING, "\"y\"")));
  cpp_token arg0 = op(CPP_MACRO_ARG), arg1 = op(CPP_MACRO_ARG);
  // Both arguments name the same node and differ just in their index, so the first check shows
  // that the index is compared. Setting it back to 0 makes them equal.
  arg0.val.param = {0, node("a")};
  arg1.val.param = {1, node("a")};
  EXPECT_FALSE(_cpp_tokens_equal_p(arg0, arg1));
  arg1.val.param.index = 0;
  EXPECT_TRUE(_cpp_tokens_equal_p(arg0, arg1));
  EXPECT_TRUE(_cpp_tokens_equal_p(op(CPP_EOF), op(CPP_EOF)));
}

TEST_F(token_spelling, PasteTable) {
  const cpp_token number_1x = literal_token(CPP_NUMBER, "1x");
  const cpp_token number_15 = literal_token(CPP_NUMBER, "1.5");
  const cpp_token number_1d = literal_token(CPP_NUMBER, "1$");
  const cpp_token empty_number = literal_token(CPP_NUMBER, "");
  const cpp_token string = literal_token(CPP_STRING, "\"s\"");
  const cpp_token character = literal_token(CPP_CHAR, "'c'");
  const cpp_token other_backslash = literal_token(CPP_OTHER, "\\");
  const cpp_token other_at = literal_token(CPP_OTHER, "@");
  // The text starts with an underscore, not a quote, although the kind is CPP_STRING. The C++11
  // checks at the end use it to show that the second token's first character decides.
  const cpp_token udl_string = literal_token(CPP_STRING, "_s");
  const cpp_token number_dot5 = literal_token(CPP_NUMBER, ".5");
  const cpp_token wide_string = literal_token(CPP_WSTRING, "L\"s\"");
  const cpp_token utf8_string = literal_token(CPP_UTF8STRING, "u8\"s\"");
  const cpp_token raw_string = literal_token(CPP_STRING, "R\"(s)\"");
  const cpp_token char16 = literal_token(CPP_CHAR16, "u'c'");
  const cpp_token suffixed_string = literal_token(CPP_STRING_USERDEF, "\"s\"_x");
  const cpp_token suffixed_char = literal_token(CPP_CHAR_USERDEF, "'c'_x");
  // U+0301, a combining mark: it continues an identifier but starts none.
  const cpp_token other_combining = literal_token(CPP_OTHER, "\xcc\x81");
  const cpp_token x = name("x");
  cpp_token named_and = op(CPP_AND_AND, TOKEN_NAMED_OP);
  named_and.val.ident.node = named_and.val.ident.written_as = node("and");
  // The last member is the expected answer for first followed directly by second. What counts is
  // the spelling, not the kind alone: "<" before the digraph "<:" reads as "<<" and then ":", so
  // it pastes, while "<" before "[" does not.
  const struct {
    cpp_token first, second;
    bool pastes;
  } cases[] = {
      // "=" after any of the kinds from "=" to "<<".
      {op(CPP_EQ), op(CPP_EQ), true},
      {op(CPP_LSHIFT), op(CPP_EQ), true},
      {op(CPP_PLUS), op(CPP_EQ_EQ), true},
      {op(CPP_COMPL), op(CPP_EQ), false},
      {op(CPP_GREATER), op(CPP_GREATER), true},
      {op(CPP_GREATER), op(CPP_LESS), false},
      {op(CPP_LESS_EQ), op(CPP_GREATER), true},
      {op(CPP_LESS), op(CPP_LESS), true},
      {op(CPP_LESS), op(CPP_MOD), true},
      {op(CPP_LESS), op(CPP_COLON), true},
      {op(CPP_LESS), op(CPP_OPEN_SQUARE, TOKEN_DIGRAPH), true},
      {op(CPP_LESS), op(CPP_OPEN_SQUARE), false},
      {op(CPP_PLUS), op(CPP_PLUS), true},
      {op(CPP_PLUS), op(CPP_PLUS_EQ), true},
      {op(CPP_PLUS), op(CPP_MINUS), false},
      {op(CPP_MINUS), op(CPP_MINUS), true},
      {op(CPP_MINUS), op(CPP_GREATER), true},
      {op(CPP_DIV), op(CPP_DIV), true},
      {op(CPP_DIV), op(CPP_MULT), true},
      {op(CPP_MOD), op(CPP_GREATER), true},
      {op(CPP_MOD), op(CPP_COLON), true},
      {op(CPP_COLON), op(CPP_COLON), true},
      {op(CPP_COLON), op(CPP_GREATER_EQ), true},
      {op(CPP_COLON), op(CPP_PLUS), false},
      {op(CPP_AND), op(CPP_AND), true},
      {op(CPP_OR), op(CPP_OR_OR), true},
      {op(CPP_HASH), op(CPP_HASH), true},
      {op(CPP_HASH), op(CPP_HASH, TOKEN_DIGRAPH), true},
      {op(CPP_DEREF), op(CPP_MULT), true},
      {op(CPP_DOT), op(CPP_DOT), true},
      {op(CPP_DOT), op(CPP_MOD), true},
      {op(CPP_DOT), number_15, true},
      {op(CPP_DOT), x, false},
      {x, x, true},
      {x, character, true},
      {x, string, true},
      {x, number_1x, true},
      // A name takes the digits of a number up to its dot.
      {x, number_15, true},
      {x, number_dot5, false},
      {x, number_1d, true},
      {x, wide_string, true},
      {x, utf8_string, true},
      {x, char16, true},
      {x, suffixed_char, true},
      {x, other_combining, true},
      {x, other_backslash, false},
      {x, empty_number, true},
      {x, op(CPP_PLUS), false},
      {named_and, x, true},
      {x, named_and, true},
      {op(CPP_PRAGMA), x, true},
      {number_1x, x, true},
      {number_1x, number_15, true},
      {number_15, number_dot5, true},
      {number_1x, character, true},
      {number_1x, op(CPP_DOT), true},
      {number_1x, op(CPP_PLUS_PLUS), true},
      {number_1x, op(CPP_MINUS), true},
      {number_1x, string, false},
      // A number takes a literal's prefix letters, or a quote as a digit
      // separator.
      {number_1x, wide_string, true},
      {number_1x, raw_string, true},
      {number_1x, char16, true},
      {number_1x, suffixed_char, true},
      {number_1x, other_combining, true},
      {number_1x, op(CPP_OPEN_PAREN), false},
      // A suffix goes on with what could continue a name.
      {suffixed_string, x, true},
      {suffixed_string, number_1x, true},
      {suffixed_string, number_dot5, false},
      {suffixed_char, utf8_string, true},
      {suffixed_string, op(CPP_PLUS), false},
      {op(CPP_COLON), op(CPP_CLOSE_SQUARE), true},
      {op(CPP_COLON), op(CPP_CLOSE_SQUARE, TOKEN_DIGRAPH), true},
      {op(CPP_XOR), op(CPP_XOR), true},
      {op(CPP_XOR), op(CPP_XOR_EQ), true},
      {op(CPP_OPEN_SQUARE), op(CPP_COLON), true},
      {op(CPP_OPEN_SQUARE, TOKEN_DIGRAPH), op(CPP_SCOPE), true},
      {op(CPP_OPEN_SQUARE), op(CPP_PLUS), false},
      {op(CPP_OPEN_SPLICE), op(CPP_COLON), true},
      {op(CPP_OPEN_SPLICE), op(CPP_GREATER), true},
      {op(CPP_OPEN_SPLICE), x, false},
      {op(CPP_DOT), op(CPP_MULT), false},
      {op(CPP_QUERY), op(CPP_QUERY), false},
      {other_backslash, x, true},
      // A lead byte and a continuation byte read as one character.
      {literal_token(CPP_OTHER, "\xcf"), literal_token(CPP_OTHER, "\xa0"), true},
      {other_combining, other_combining, true},
      {other_at, other_combining, false},
      {other_backslash, string, false},
      {other_at, x, false},
      {string, x, false},
      {op(CPP_CLOSE_PAREN), op(CPP_OPEN_PAREN), false},
      {op(CPP_EOF), x, false},
  };
  // The trace names kinds, not texts, so rows that differ only in a literal's text, such as x with
  // "1x" and x with "1.5", print the same label.
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << cpp_token_kind_name(c.first.type, c.first.flags) << " "
                                    << cpp_token_kind_name(c.second.type, c.second.flags));
    EXPECT_EQ(cpp_tokens_would_paste(reader, c.first, c.second), c.pastes);
  }

  // The language settings the table consults.
  // Without dollars in names "x1$" still reads as "x1" and "$".
  prepare(lang_zebc17, [](cpp_option_block &o) { o.dollars_in_identifiers = false; });
  EXPECT_TRUE(cpp_tokens_would_paste(reader, x, number_1d));
  prepare(lang_zebc17, [](cpp_option_block &o) { o.trigraphs = true; });
  EXPECT_TRUE(cpp_tokens_would_paste(reader, op(CPP_QUERY), op(CPP_QUERY)));
  EXPECT_TRUE(cpp_tokens_would_paste(reader, op(CPP_QUERY), op(CPP_EQ)));
  EXPECT_TRUE(cpp_tokens_would_paste(reader, op(CPP_QUERY), character));
  EXPECT_FALSE(cpp_tokens_would_paste(reader, op(CPP_QUERY), x));
  // Objective-C joins "@" to a following keyword or string, so the pair of "@" and x, false in the
  // table, becomes true.
  prepare(lang_zebc17, [](cpp_option_block &o) { o.objective_c = true; });
  EXPECT_TRUE(cpp_tokens_would_paste(reader, other_at, x));
  EXPECT_TRUE(cpp_tokens_would_paste(reader, other_at, string));
  // C++11 adds user-defined suffixes, so a name directly after a literal would be read as part of
  // it. A second string starts with a quote, which cannot start a suffix, and stays apart. The
  // operator ".*" also makes "." and "*" paste, a pair the table rejects.
  prepare(lang_cxx11);
  EXPECT_TRUE(cpp_tokens_would_paste(reader, op(CPP_DOT), op(CPP_MULT)));
  EXPECT_TRUE(cpp_tokens_would_paste(reader, character, x));
  EXPECT_TRUE(cpp_tokens_would_paste(reader, string, x));
  EXPECT_TRUE(cpp_tokens_would_paste(reader, string, udl_string));
  EXPECT_FALSE(cpp_tokens_would_paste(reader, string, string));
  // C++98 has no literal suffixes, so the pairs of a literal and x just accepted are now false.
  prepare(lang_cxx98);
  EXPECT_FALSE(cpp_tokens_would_paste(reader, string, x));
  EXPECT_FALSE(cpp_tokens_would_paste(reader, character, x));
}

} // namespace
