// #embed below the probe: the chunk arithmetic of resources too large to
// build, base64 decoding, parts read once and reused, queries and their
// parameters, dependencies and parameters that nest a million brackets
// deep.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "file-tree-fixture.h"
#include "libpreproc/embed-internal.h"
#include "libpreproc/lex-internal.h"

namespace {

TEST(embed_chunks, ShortLastChunkBorrowsFromTheOneBefore) {
  constexpr std::uint64_t max = 2147483647;
  const struct {
    std::uint64_t length, maximum;
    std::vector<std::uint64_t> chunks;
  } cases[] = {
      {62, max, {62}},
      {98, max, {98}},
      {100, 100, {100}},
      {200, 100, {100, 100}},
      {231, 100, {100, 36, 95}},
      {230, 100, {100, 36, 94}},
      {131, 100, {36, 95}},
      {132, 100, {100, 32}},
      {max + 10, max, {max - 64, 74}},
      {2 * max + 31, max, {max, max - 64, 95}},
      {3 * max, max, {max, max, max}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(_cpp_embed_chunk_lengths(c.length, c.maximum), c.chunks) << c.length;
}

TEST(embed_base64, DecodesOnlyWellFormedText) {
  const struct {
    const char *text;
    bool valid;
    const char *bytes;
  } cases[] = {
      {"", true, ""},          {"YQ==", true, "a"},    {"YWI=", true, "ab"},
      {"YWJj", true, "abc"},   {"YWJjZA==", true, "abcd"}, {"+/+/", true, "\xfb\xff\xbf"},
      {"YWJ", false, ""},      {"YW*j", false, ""},    {"YW=j", false, ""},
      {"Y===", false, ""},     {"=AAA", false, ""},    {"YQ==YQ==", false, ""},
      {"YWJj\n", false, ""},
  };
  for (const auto &c : cases) {
    std::vector<unsigned char> out;
    const bool valid = _cpp_decode_base64(reinterpret_cast<const unsigned char *>(c.text),
                                          std::strlen(c.text), &out);
    EXPECT_EQ(valid, c.valid) << c.text;
    if (valid)
      EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
  }
}

class embed_test : public file_tree_fixture {
protected:
  embed_test() {
    write("main.c", "");
    write("data.bin", "0123456789");
    write("empty.bin", "");
  }
  // Reads TEXT as the main file to its end: each token's spelling, with
  // CPP_EMBED chunks as their lengths.
  std::string run(const std::string &text) {
    write("main.c", text);
    cpp_setup_conversions(reader);
    if (!cpp_open_main_file(reader, (root + "/main.c").c_str(), false))
      return "no main file";
    std::string out;
    for (const cpp_token *token; (token = cpp_next_token(reader))->type != CPP_EOF;) {
      if (token->type == CPP_PADDING)
        continue;
      if (token->type == CPP_EMBED)
        out += "<" + std::to_string(token->val.str.len) + ">";
      else
        out += reinterpret_cast<const char *>(cpp_token_text(reader, *token));
    }
    return out;
  }
  int query(const char *name, std::int64_t limit = -1, std::int64_t offset = 0) {
    cpp_embed_parameters params{};
    params.has_embed = true;
    params.limit = limit;
    params.offset = offset;
    return _cpp_embed_resource(reader, name, false, &params);
  }
};

TEST_F(embed_test, PartsAreReadOnceAndReused) {
  EXPECT_EQ(run("#embed \"data.bin\" limit(4)\n#embed \"data.bin\" limit(2) zeb::offset(1)\n"
                "#embed \"data.bin\" zeb::offset(8)\n"),
            "48,49,50,5149,5056,57");
  // The first part is read, the second lies inside it, the third is new.
  EXPECT_EQ(file_opens, 2 + 1);
  EXPECT_EQ(messages(), "");
}

TEST_F(embed_test, StreamsAreSkippedAndReadUpToTheLimit) {
  // A character device has no size: the offset is read past in chunks.
  EXPECT_EQ(run("#embed \"/dev/zero\" limit(3) zeb::offset(70000)\n"), "0,0,0");
  EXPECT_EQ(messages(), "");
}

// A parameter whose operand is in error embeds nothing, not even the
// if_empty tokens, and makes __has_embed answer 0: a literal too large for
// any type (which would read as 0), a negative value, a division by zero.
TEST_F(embed_test, OperandErrorsEmbedNothing) {
  const char *const too_large_literal = "2 integer constant is too large for its type\n"
                                        "3 too large embed parameter operand\n";
  const struct {
    const char *parameters;
    const char *tokens;
    const char *messages;
  } cases[] = {
      {"limit(18446744073709551616)", "", too_large_literal},
      {"limit(0x10000000000000000)", "", too_large_literal},
      {"limit(1 + 18446744073709551616 * 2)", "", too_large_literal},
      {"zeb::offset(18446744073709551616)", "", too_large_literal},
      {"limit(-1)", "", "3 negative embed parameter operand\n"},
      {"limit(1/0)", "", "3 division by zero in #embed\n"},
      // The largest value that fits is no limit at all.
      {"limit(18446744073709551615)", "48,49,50,51,52,53,54,55,56,57",
       "2 integer constant is so large that it is unsigned\n"},
      // An operand that is not evaluated is no error.
      {"limit(1 ? 2 : 18446744073709551616)", "48,49",
       "2 integer constant is too large for its type\n"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(run(std::string("#embed \"data.bin\" ") + c.parameters + " if_empty(E)\n"),
              c.tokens)
        << c.parameters;
    EXPECT_EQ(messages(), c.messages) << c.parameters;
    // __has_embed's parameters, after its resource name.
    write("main.c", std::string("x ") + c.parameters + ")\n");
    ASSERT_TRUE(cpp_open_main_file(reader, (root + "/main.c").c_str(), false));
    EXPECT_TRUE(cpp_token_is_name(cpp_next_token(reader), "x"));
    messages();
    EXPECT_EQ(_cpp_has_embed_query(reader, "data.bin", false, table.highest_line),
              c.tokens[0] ? 1 : 0)
        << c.parameters;
    EXPECT_EQ(messages(), c.messages) << c.parameters;
  }
}

// A device or a pipe is read as far as asked or up to the bound of a
// file; past the bound it is reported and nothing of it is embedded.
TEST_F(embed_test, StreamsStopAtTheBoundOfAFile) {
  options().max_file_size = 100;
  EXPECT_EQ(run("#embed \"/dev/zero\" limit(2) zeb::offset(98)\n"), "0,0");
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(run("#embed \"/dev/zero\" limit(2) zeb::offset(99) if_empty(E)\n"), "");
  EXPECT_EQ(messages(), "3 /dev/zero is too large\n");
  EXPECT_EQ(run("#embed \"/dev/zero\" if_empty(E)\nx\n"), "x");
  EXPECT_EQ(messages(), "3 /dev/zero is too large\n");
  // A query opens no device (opening one may act), so every device answers
  // as having data, an empty one too, and says nothing.
  EXPECT_EQ(query("/dev/zero"), 1);
  EXPECT_EQ(query("/dev/null"), 1);
  EXPECT_EQ(query("/dev/zero", -1, 1000), 1);
  EXPECT_EQ(messages(), "");
}

TEST_F(embed_test, QueriesAnswerWithoutTokens) {
  run("");
  const struct {
    const char *name;
    std::int64_t limit, offset;
    int result;
  } cases[] = {
      {"data.bin", -1, 0, 1}, {"data.bin", 0, 0, 2},  {"data.bin", -1, 10, 2},
      {"data.bin", 5, 20, 2}, {"empty.bin", -1, 0, 2}, {"missing.bin", -1, 0, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(query(c.name, c.limit, c.offset), c.result) << c.name;
  // A failed query is silent; the directive reports it.
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(reader->directive_token.type, CPP_PADDING);
}

TEST_F(embed_test, HasEmbedParametersUpToTheClosingParenthesis) {
  write("main.c", "x ) limit(0)) vendor::thing(1)) zeb::offset(20)) __limit__(1) prefix(()))\n"
                  "limit(1)\n");
  cpp_setup_conversions(reader);
  ASSERT_TRUE(cpp_open_main_file(reader, (root + "/main.c").c_str(), false));
  EXPECT_TRUE(cpp_token_is_name(cpp_next_token(reader), "x"));
  const location_t where = table.highest_line;
  for (int expected : {1, 2, 0, 2, 1})
    EXPECT_EQ(_cpp_has_embed_query(reader, "data.bin", false, where), expected);
  EXPECT_EQ(_cpp_has_embed_query(reader, "", false, where), 0);
  EXPECT_EQ(messages(), "3 expected ')'\n3 empty filename in '__has_embed'\n");
  // The evaluator's stack of the directive around the query is kept.
  EXPECT_NE(reader->expr.stack, nullptr);
}

TEST_F(embed_test, ResourcesAreDependencies) {
  options().deps.style = 1;
  EXPECT_EQ(run("#embed \"data.bin\" limit(1)\n#embed \"data.bin\" limit(1)\n"), "4848");
  ASSERT_NE(reader->deps, nullptr);
  EXPECT_EQ(reader->deps->dependencies,
            (std::vector<std::string>{root + "/main.c", root + "/data.bin"}));
}

TEST_F(embed_test, TooManyTokensAreRefusedBeforeAnyIsMade) {
  options().language = lang_asm;
  run("");
  cpp_embed_parameters params{};
  const unsigned char byte = 1;
  // Each byte a number and a comma: no token block can hold 2^62 bytes.
  EXPECT_FALSE(_cpp_push_embed_tokens(reader, params, &byte, std::uint64_t(1) << 62, "huge"));
  EXPECT_EQ(messages(), "3 huge is too large\n");
  EXPECT_EQ(reader->directive_token.type, CPP_PADDING);
}

int counted = 0;
bool count_diagnostic(cpp_preprocessor *, int, int, rich_location *, const char *, va_list *) {
  ++counted;
  return true;
}

TEST_F(embed_test, MillionNestedBracketsStayOffTheStack) {
  cpp_reader_callbacks(reader)->report_diagnostic = count_diagnostic;
  counted = 0;
  const std::size_t depth = 1000000;
  EXPECT_EQ(run("#embed \"data.bin\" prefix(" + std::string(depth, '(') + ")\nx\n"), "x");
  // One report for each bracket still open, the parameter's own included.
  EXPECT_EQ(counted, int(depth));
}

} // namespace
