// The lexer's parts below the token lines: the cleaner's notes and
// rewritten text, the two line scans, the pools, token slots and their
// lifetime, lookahead, module control lines, hostile input, and the
// user-defined literal helpers.

#include "literal-fixture.h"

#include "libpreproc/lex-internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Drives the lexer by hand, from the raw scan for special bytes up to whole token streams. Tests
// that call push() follow one path: prepare() first where a language or option matters, then
// push() puts a string on the shared reader, then the test cleans a line or lexes tokens and
// compares spellings, notes or the text from take_diagnostics(). The order counts, because push()
// copies the comment option into the reader's state. State flags such as skipping_group are set
// after push(), just before the token they should affect.
class lexer_test : public literal_fixture {
protected:
  // Pushes TEXT as the main file t.c, in an allocation with the spare
  // bytes buffers need.
  cpp_input_buffer *push(const std::string &text) {
    // The buffer keeps this copy through to_free, so TEXT may go away once push() returns.
    auto *copy = static_cast<unsigned char *>(std::malloc(text.size() + 16));
    std::memcpy(copy, text.data(), text.size());
    // The filler lies beyond the size given to the buffer, so a source with no final new-line,
    // such as "a\r", is still followed by a '\n' byte.
    std::memset(copy + text.size(), '\n', 16);
    cpp_input_buffer *buffer = cpp_push_input_buffer(reader, copy, text.size(), false);
    buffer->to_free = copy;
    // Copied by hand, so drop_comments needs its final value before push().
    reader->state.keep_comments = !reader->opts.drop_comments;
    _cpp_do_file_change(reader, LC_ENTER, "t.c", 1, 0);
    return buffer;
  }

  // The spellings of the tokens up to the end, separated by blanks.
  std::string spellings() {
    std::string text;
    for (const cpp_token *token = _cpp_lex_token(reader); token->type != CPP_EOF;
         token = _cpp_lex_token(reader)) {
      if (!text.empty())
        text += ' ';
      // The blank is added between tokens whatever the source had: "a+b" reads as "a + b".
      text += reinterpret_cast<const char *>(cpp_token_text(reader, *token));
    }
    return text;
  }
};

// The cleaned line and its notes as "TEXT|OFFSET:KIND ...".
std::string cleaned(const cpp_input_buffer *buffer) {
  // The last note ends the line and points one past its new-line, so the text runs up to it. There
  // must be at least one note, or note_count - 1 wraps around.
  const unsigned char *end = buffer->notes[buffer->note_count - 1].pos;
  std::string text(reinterpret_cast<const char *>(buffer->line_start),
                   std::size_t(end - buffer->line_start));
  text += '|';
  for (std::uint32_t i = 0; i < buffer->note_count; i++) {
    const cpp_line_note &note = buffer->notes[i];
    text += std::to_string(note.pos - buffer->line_start) + ':';
    text += note.kind == '\n' ? std::string("NL") : std::string(1, char(note.kind));
    text += ' ';
  }
  return text;
}

TEST_F(lexer_test, CleanerRewritesLinesAndRecordsNotes) {
  const struct {
    // A std::string rather than a char pointer, so that the cases with an embedded NUL keep the
    // bytes after it.
    std::string source;
    int trigraphs;
    // At level 3, eight leading blanks are noted as S at offset 7 and a tab after a blank as T at
    // offset 1. A line of nothing but white space gets neither.
    int leading;
    // A blank at level 1 and a tab at level 2 give a W note where the white space starts. A NUL
    // before the new-line gives none, nor does an empty line.
    int trailing;
    // Offsets count in the cleaned line. For "ab\\\ncd" the splice is noted at 2, where c now
    // stands, and the line ends at 5. A splice with a blank after its backslash has a blank as its
    // kind.
    std::string line;
  } cases[] = {
      {"a \\ \nb\n", 0, 0, 0, "a b\n|2:  4:NL "},
      {"ab\\\ncd\n", 0, 0, 0, "abcd\n|2:\\ 5:NL "},
      {"?\?=x\n", 0, 0, 0, "?\?=x\n|0:= 5:NL "},
      {"?\?=x\n", 1, 0, 0, "#x\n|0:= 3:NL "},
      {"x?\?/\ny\n", 1, 0, 0, "xy\n|1:/ 1:\\ 3:NL "},
      {"a\r\n", 0, 0, 0, "a\n|2:NL "},
      {"a\r", 0, 0, 0, "a\n|2:NL "},
      {"        x\n", 0, 3, 0, "        x\n|7:S 10:NL "},
      {" \tx\n", 0, 3, 0, " \tx\n|1:T 4:NL "},
      {" \t \n", 0, 3, 0, " \t \n|4:NL "},
      {"x \n", 0, 0, 1, "x \n|1:W 3:NL "},
      {"x\t\n", 0, 0, 2, "x\t\n|1:W 3:NL "},
      {"x\0\n"s, 0, 0, 2, "x\0\n|3:NL "s},
      {"x\0\n"s, 0, 0, 1, "x\0\n|3:NL "s},
      {"\n", 0, 0, 1, "\n|1:NL "},
  };
  for (const auto &c : cases) {
    prepare(lang_zebc17, [&](cpp_option_block &o) {
      o.trigraphs = c.trigraphs;
      o.leading_whitespace_check = static_cast<unsigned char>(c.leading);
      o.trailing_whitespace_check = static_cast<unsigned char>(c.trailing);
    });
    cpp_input_buffer *buffer = push(c.source);
    // Cleaning without lexing a token leaves the notes in the buffer for cleaned() to read.
    cpp_clean_next_line(reader);
    EXPECT_EQ(cleaned(buffer), c.line) << c.source;
  }
}

// The buffer is pushed by hand because push() passes false as the last argument. With true, the
// trigraph and the backslash stay, and the line ends at the first physical new-line, offset 6,
// with no other note.
TEST_F(lexer_test, PreprocessedTextKeepsSplicesAndTrigraphs) {
  prepare(lang_zebc17, [](cpp_option_block &o) { o.trigraphs = true; });
  std::string text = "a?\?=\\\nb\n";
  auto *copy = static_cast<unsigned char *>(std::malloc(text.size() + 16));
  std::memcpy(copy, text.data(), text.size() + 1);
  cpp_input_buffer *buffer = cpp_push_input_buffer(reader, copy, text.size(), true);
  buffer->to_free = copy;
  _cpp_do_file_change(reader, LC_ENTER, "t.c", 1, 0);
  cpp_clean_next_line(reader);
  EXPECT_EQ(cleaned(buffer), "a?\?=\\\n|6:NL ");
}

// Both scans find the same first byte at every offset around a page end,
// whatever lies before it.
TEST(lexer_scan, VectorAndPortableScansAgree) {
  constexpr std::size_t page = 4096;
  // Page alignment puts a real page boundary at offset 4096, and the third page leaves room for
  // block reads past the last match.
  auto *memory = static_cast<unsigned char *>(std::aligned_alloc(page, 3 * page));
  std::mt19937 random(7);
  const unsigned char specials[] = {'\n', '\r', '\\', '?'};
  for (std::size_t i = 0; i < 3 * page; i++) {
    unsigned char c = static_cast<unsigned char>(random() % 256);
    // The background must hold none of the four bytes, or a scan could stop before the planted
    // one.
    while (c == '\n' || c == '\r' || c == '\\' || c == '?')
      c = static_cast<unsigned char>(random() % 256);
    memory[i] = c;
  }
  // The 48 starts cover each alignment within 16 bytes on the near side of the boundary, and some
  // beyond it. The 48 distances span three 16-byte vectors.
  for (std::size_t start = page - 40; start < page + 8; start++)
    for (std::size_t match = start; match < start + 48; match++) {
      const unsigned char saved = memory[match];
      memory[match] = specials[match % 4];
      // The portable result is checked against the planted position first, so it can serve as the
      // reference for the others.
      const unsigned char *portable = _cpp_search_line_portable(memory + start);
      EXPECT_EQ(portable, memory + match);
#if defined(__SSE2__)
      EXPECT_EQ(_cpp_search_line_sse2(memory + start), portable)
          << "start " << start << " match " << match;
#endif
      EXPECT_EQ(_cpp_search_line(memory + start), portable);
      // Restoring the byte keeps the planted one unique for the next round.
      memory[match] = saved;
    }
  std::free(memory);
}

TEST_F(lexer_test, PoolBlocksFollowTheSizeRules) {
  // Even a request for nothing gets the minimum of 8000 bytes.
  cpp_pool_buffer *small = _cpp_take_buffer(reader, 0);
  EXPECT_EQ(small->limit - small->base, 8000);
  cpp_pool_buffer *large = _cpp_take_buffer(reader, 20000);
  cpp_pool_buffer *larger = _cpp_take_buffer(reader, 20001);
  // Sizes are rounded up to a multiple of 8, so 20001 becomes 20008.
  EXPECT_EQ(larger->limit - larger->base, 20008);
  _cpp_release_buffers(reader, large);
  // A free block of exactly 20000 bytes is still acceptable for a request of 8000.
  EXPECT_EQ(_cpp_take_buffer(reader, 8000), large);
  _cpp_release_buffers(reader, large);
  _cpp_release_buffers(reader, larger);
  // 20008 > 8000 * 3 / 2 + 8000 = 20000: not reused.
  cpp_pool_buffer *fresh = _cpp_take_buffer(reader, 8000);
  EXPECT_NE(fresh, larger);
  EXPECT_EQ(fresh, large);
  unsigned char *grown_from = small->front;
  std::memcpy(grown_from, "abc", 3);
  // Growing needs 10 + 2 * 8000 bytes: the free 20008-byte block fits.
  cpp_pool_buffer *block = small;
  unsigned char *copy = _cpp_grow_buffer(reader, &block, 10);
  EXPECT_EQ(std::memcmp(copy, "abc", 3), 0);
  EXPECT_EQ(block, larger);
  // The old block stays linked behind the new one, so the release below needs only the new head.
  EXPECT_EQ(block->next, small);
  _cpp_release_buffers(reader, block);
  _cpp_release_buffers(reader, fresh);
}

TEST_F(lexer_test, TokensSurviveALongLineWhileKept) {
  // Distinct names make an overwritten slot show up as a wrong spelling.
  std::string line;
  for (int i = 0; i < 600; i++)
    line += "t" + std::to_string(i) + " ";
  push(line + "\nnext\n");
  // Raised before lexing, so the slots are not reused while the vector points into them.
  reader->token_keep_count++;
  std::vector<const cpp_token *> tokens;
  for (int i = 0; i < 600; i++)
    tokens.push_back(_cpp_lex_token(reader));
  // Shows that the line really outgrew the first run of slots.
  EXPECT_NE(reader->current_run, &reader->first_run);
  for (int i = 0; i < 600; i++)
    ASSERT_STREQ(cpp_node_name(tokens[std::size_t(i)]->val.ident.node),
                 ("t" + std::to_string(i)).c_str());
  reader->token_keep_count--;
  EXPECT_TRUE(cpp_token_is_name(_cpp_lex_token(reader), "next"));
}

TEST_F(lexer_test, LookingAheadConsumesNothing) {
  push("a b\n");
  // The index counts from 0, so 1 is the second token, here b.
  EXPECT_TRUE(cpp_token_is_name(cpp_look_ahead_token(reader, 1), "b"));
  EXPECT_TRUE(cpp_token_is_name(_cpp_lex_token(reader), "a"));
  EXPECT_TRUE(cpp_token_is_name(_cpp_lex_token(reader), "b"));
  const cpp_token *end = cpp_look_ahead_token(reader, 0);
  EXPECT_EQ(end->type, CPP_EOF);
  // The same address shows that the token seen ahead is handed out, not lexed again.
  EXPECT_EQ(_cpp_lex_token(reader), end);
}

TEST_F(lexer_test, TemporaryTokensLeavePendingTokensInOrder) {
  push("a b c\n");
  // Lexes all three names ahead, so the scratch slot is taken while they wait. Marking it as
  // padding must not touch them.
  cpp_look_ahead_token(reader, 2);
  cpp_token *scratch = _cpp_next_temporary_token(reader);
  scratch->type = CPP_PADDING;
  EXPECT_EQ(spellings(), "a b c");
}

TEST_F(lexer_test, RecognisesModuleControlLines) {
  prepare(lang_cxx20, [](cpp_option_block &o) { o.module_control_lines = true; });
  push("module foo.bar:baz;\nexport int x;\nmodule x(\n");
  // The first spelling ends in a blank, so it differs from the plain name module.
  const char *expected[] = {"module ", "foo", ".", "bar", ":", "baz", ";"};
  for (const char *spelling : expected) {
    const cpp_token *token = _cpp_lex_token(reader);
    EXPECT_STREQ(reinterpret_cast<const char *>(cpp_token_text(reader, *token)), spelling);
    if (token->type == CPP_NAME)
      EXPECT_TRUE(token->flags & TOKEN_NO_EXPAND) << spelling;
  }
  EXPECT_EQ(_cpp_lex_token(reader)->type, CPP_PRAGMA_EOL);
  // Not a module line: export comes back as an ordinary, expandable name, and int still follows
  // it.
  const cpp_token *exported = _cpp_lex_token(reader);
  EXPECT_TRUE(cpp_token_is_name(exported, "export"));
  EXPECT_FALSE(exported->flags & TOKEN_NO_EXPAND);
  EXPECT_TRUE(cpp_token_is_name(_cpp_lex_token(reader), "int"));
  while (_cpp_lex_token(reader)->type != CPP_EOF) {
  }
  EXPECT_EQ(take_diagnostics(), "3 0 module name followed by '('\n");
}

TEST_F(lexer_test, SkippedGroupsDropEveryTokenButTheEnd) {
  prepare(lang_cxx20, [](cpp_option_block &o) { o.module_control_lines = true; });
  push("a\nmodule x(\nb\n");
  EXPECT_TRUE(cpp_token_is_name(_cpp_lex_token(reader), "a"));
  // Set after a is read. The malformed module line would give a diagnostic if it were not skipped.
  reader->state.skipping_group = true;
  EXPECT_EQ(_cpp_lex_token(reader)->type, CPP_EOF);
  EXPECT_EQ(take_diagnostics(), "");
}

TEST_F(lexer_test, HostileInputStaysLinear) {
  std::string tokens;
  while (tokens.size() < 2 * 1024 * 1024)
    tokens += "a+b ";
  // Three long stretches: tokens, NULs that must yield a single diagnostic, and a comment that
  // never closes and yields no token.
  push(tokens + "\n" + std::string(4096, '\0') + "\n/*" + std::string(10 * 1024 * 1024, 'x') +
       "\n");
  std::size_t count = 0;
  while (_cpp_lex_token(reader)->type != CPP_EOF)
    count++;
  // Each four-byte "a+b " gives three tokens. The time taken is not checked, so quadratic work
  // would show only as a slow run.
  EXPECT_EQ(count, tokens.size() / 4 * 3);
  EXPECT_EQ(take_diagnostics(), "0 0 null character(s) ignored\n3 0 unterminated comment\n");
}

TEST_F(lexer_test, UnterminatedLiteralsAtTheEnd) {
  prepare(lang_cxx17);
  const struct {
    const char *source;
    const char *diagnostics;
  } cases[] = {
      {"\"s", "2 0 missing terminating \" character\n"},
      {"'c", "2 0 missing terminating ' character\n"},
      {"u8\"s", "2 0 missing terminating \" character\n"},
      {"R\"(r", "3 0 unterminated raw string\n"},
      {"R\"abc", "3 0 invalid new-line in raw string delimiter\n3 0 unterminated raw string\n"},
  };
  for (const auto &c : cases) {
    push(c.source);
    // Called only to read up to the end, so that the diagnostics are there to take.
    spellings();
    EXPECT_EQ(take_diagnostics(), c.diagnostics) << c.source;
  }
}

TEST_F(lexer_test, WarnsAboutAMacroAsLiteralSuffix) {
  prepare(lang_cxx17);
  // __FILE__ has to be a macro here. It is then split off as its own token, while _x, which is no
  // macro, stays a suffix.
  install_builtins(true);
  push("\"s\"__FILE__ \"t\"_x\n");
  EXPECT_EQ(spellings(), "\"s\" __FILE__ \"t\"_x");
  EXPECT_EQ(take_diagnostics(), "0 19 invalid suffix on literal; C++11 requires a space between "
                                "literal and string macro\n");
}

TEST_F(lexer_test, ReadsHeaderNamesWhereWanted) {
  push("<a b.h> <c\n");
  reader->state.header_name_wanted = true;
  const cpp_token *name = _cpp_lex_token(reader);
  EXPECT_EQ(name->type, CPP_HEADER_NAME);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(name->val.str.text), name->val.str.len),
            "<a b.h>");
  // With no closing '>' on the line, the '<' falls back to an operator, without a diagnostic.
  EXPECT_EQ(_cpp_lex_token(reader)->type, CPP_LESS);
  EXPECT_TRUE(cpp_token_is_name(_cpp_lex_token(reader), "c"));
  EXPECT_EQ(take_diagnostics(), "");
}

TEST_F(lexer_test, ForcedLocationsReplaceEveryTokensOwn) {
  push("a b\n");
  const location_t forced = _cpp_lex_token(reader)->loc;
  cpp_set_forced_token_location(reader, forced);
  EXPECT_EQ(_cpp_lex_token(reader)->loc, forced);
  cpp_clear_forced_token_location(reader);
  EXPECT_EQ(_cpp_lex_token(reader)->type, CPP_EOF);
}

TEST_F(lexer_test, KeepsCommentsAndSavesThem) {
  prepare(lang_zebc17, [](cpp_option_block &o) { o.drop_comments = false; });
  push("/* a */ b // c/*x*/\n");
  EXPECT_EQ(spellings(), "/* a */ b // c/*x*/");
  push("d // e/*y*/\n");
  EXPECT_TRUE(cpp_token_is_name(_cpp_lex_token(reader), "d"));
  // In a directive a line comment is kept as a block comment.
  reader->state.directive_mode = 1;
  const cpp_token *comment = _cpp_lex_token(reader);
  EXPECT_STREQ(reinterpret_cast<const char *>(comment->val.str.text), "/* e|*y*|*/");
  reader->state.directive_mode = 0;
  const cpp_comment_table *saved = cpp_saved_comment_table(reader);
  // The table collects across both pushed buffers, in the order of lexing.
  ASSERT_EQ(saved->count, 3u);
  EXPECT_STREQ(reinterpret_cast<const char *>(saved->entries[0].text), "/* a */");
  EXPECT_STREQ(reinterpret_cast<const char *>(saved->entries[1].text), "// c/*x*/");
  EXPECT_STREQ(reinterpret_cast<const char *>(saved->entries[2].text), "/* e|*y*|*/");
}

TEST_F(lexer_test, LongRawStringsSpanPoolBlocks) {
  prepare(lang_cxx17);
  // About 15000 bytes, more than one 8000-byte block. The backslash before a new-line must
  // survive, because splices do not apply in raw strings.
  const std::string body = std::string(5000, 'x') + "\n" + std::string(5000, 'y') + "\\\n" +
                           std::string(5000, 'z') + "\n";
  const std::string literal = "R\"(" + body + ")\"";
  push(literal + " tail\n");
  const cpp_token *token = _cpp_lex_token(reader);
  EXPECT_EQ(token->type, CPP_STRING);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(token->val.str.text), token->val.str.len),
            literal);
  EXPECT_TRUE(cpp_token_is_name(_cpp_lex_token(reader), "tail"));
  EXPECT_EQ(take_diagnostics(), "");
}

TEST(lexer_literals, UserDefinedKindsAndSuffixes) {
  EXPECT_EQ(cpp_string_kind_to_userdef(CPP_UTF8STRING), CPP_UTF8STRING_USERDEF);
  EXPECT_EQ(cpp_userdef_to_string_kind(CPP_WSTRING_USERDEF), CPP_WSTRING);
  EXPECT_EQ(cpp_char_kind_to_userdef(CPP_CHAR16), CPP_CHAR16_USERDEF);
  EXPECT_EQ(cpp_userdef_to_char_kind(CPP_UTF8CHAR_USERDEF), CPP_UTF8CHAR);
  // A kind with no user-defined form is returned unchanged.
  EXPECT_EQ(cpp_string_kind_to_userdef(CPP_NAME), CPP_NAME);
  EXPECT_TRUE(cpp_is_userdef_string_kind(CPP_STRING_USERDEF));
  EXPECT_FALSE(cpp_is_userdef_char_kind(CPP_STRING_USERDEF));
  const cpp_token string = literal_token(CPP_UTF8STRING_USERDEF, "u8\"a\"_s");
  // The prefix, both quotes and the a take five bytes.
  EXPECT_EQ(cpp_userdef_suffix_start(string), string.val.str.text + 5);
  const cpp_token character = literal_token(CPP_CHAR_USERDEF, "'\\''_c");
  // The escaped quote must not be taken for the closing one, so the suffix starts after four
  // bytes.
  EXPECT_EQ(cpp_userdef_suffix_start(character), character.val.str.text + 4);
}

} // namespace
