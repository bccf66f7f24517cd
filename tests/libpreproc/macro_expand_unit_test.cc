// The context chain's state that no probe output shows: text contexts of
// traditional mode, conditional macros and scanning without output.

#include "pp-text-reader.h"
#include "reader-fixture.h"

#include "libpreproc/macro-internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using macro_expand_unit = reader_fixture;

TEST_F(macro_expand_unit, TextContextDisablesItsMacroUntilPopped) {
  cpp_identifier_node *f = node("F");
  const unsigned char outer[] = "a b\n";
  const unsigned char inner[] = "c\n";
  _cpp_enter_text_context(reader, f, outer, 4);
  cpp_token_context *first = reader->context;
  ASSERT_NE(first->prev, nullptr);
  EXPECT_EQ(first->macro, f);
  EXPECT_EQ(first->text_cursor, outer);
  EXPECT_EQ(first->text_limit, outer + 4);
  EXPECT_TRUE(f->bits & NODE_DISABLED);

  // A second context of the same macro: popping it keeps the macro off.
  _cpp_enter_text_context(reader, f, inner, 2);
  cpp_pool_buffer *block = _cpp_take_buffer(reader, 64);
  reader->context->owned_block = block;
  _cpp_pop_context(reader);
  EXPECT_EQ(reader->context, first);
  EXPECT_EQ(first->next, nullptr);
  EXPECT_TRUE(f->bits & NODE_DISABLED);
  // The owned block went back to the pool.
  EXPECT_EQ(reader->free_pool, block);

  _cpp_pop_context(reader);
  EXPECT_EQ(reader->context->prev, nullptr);
  EXPECT_FALSE(f->bits & NODE_DISABLED);
}

cpp_identifier_node *find(cpp_preprocessor *reader, const char *name) {
  return cpp_find_identifier(reader, reinterpret_cast<const unsigned char *>(name),
                             std::uint32_t(std::strlen(name)));
}

// The client expands a conditional macro as W when the next token is
// "yes", and not at all otherwise.
cpp_identifier_node *choose_w(cpp_preprocessor *reader, const cpp_token *) {
  const cpp_token *next = cpp_look_ahead_token(reader, 0);
  return cpp_token_is_name(next, "yes") ? find(reader, "W") : nullptr;
}

std::string spell_all(cpp_preprocessor *reader) {
  std::string text;
  for (const cpp_token *token; (token = cpp_next_token_no_padding(reader))->type != CPP_EOF;)
    text += reinterpret_cast<const char *>(cpp_token_text(reader, *token)) + std::string(" ");
  return text;
}

TEST(macro_expand_text, ConditionalMacroExpandsWhatTheClientChooses) {
  pp_text_reader text(lang_zebc17);
  text.start();
  cpp_preprocessor *reader = text.get();
  cpp_define_macro(reader, "V=1");
  cpp_define_macro(reader, "W=2");
  find(reader, "V")->bits |= NODE_CONDITIONAL;
  const char input[] = "V yes V no\n";
  text.enter_text(input, sizeof input - 1, "t.c");
  // Without the hook a conditional macro is never expanded.
  EXPECT_EQ(spell_all(reader), "V yes V no ");

  cpp_reader_callbacks(reader)->expand_conditional_macro = choose_w;
  text.enter_text(input, sizeof input - 1, "u.c");
  EXPECT_EQ(spell_all(reader), "2 yes V no ");

  // Looking ahead sees the rest of an expansion first.
  cpp_define_macro(reader, "X=V yes");
  const char nested[] = "X\n";
  text.enter_text(nested, sizeof nested - 1, "v.c");
  EXPECT_EQ(spell_all(reader), "2 yes ");
}

// A started reader of C-like text with location tracking at TRACKING.
std::unique_ptr<pp_text_reader> started_reader(std::uint8_t tracking) {
  auto text = std::make_unique<pp_text_reader>(lang_zebc17);
  text->options()->track_macro_expansion = tracking;
  text->start();
  return text;
}

TEST(macro_expand_text, KnowsExpansionsOfSystemHeaderMacros) {
  // Built-in macros count as system macros too, with contexts tracked or
  // not.
  for (std::uint8_t tracking : {0, 2}) {
    SCOPED_TRACE(int(tracking));
    const std::unique_ptr<pp_text_reader> text = started_reader(tracking);
    cpp_preprocessor *reader = text->get();
    cpp_install_builtins(reader, true);
    cpp_define_macro(reader, "S=1");
    cpp_define_macro(reader, "U=2");
    find(reader, "S")->value.macro->flags |= MACRO_SYSTEM_HEADER;
    const char input[] = "S U 3 __LINE__ __FILE__ __COUNTER__ 4\n";
    text->enter_text(input, sizeof input - 1, "t.c");
    const bool expected[] = {true, false, false, true, true, true, false};
    for (bool system : expected) {
      const cpp_token *token = cpp_next_token_no_padding(reader);
      EXPECT_EQ(cpp_in_system_header_macro(reader), system) << cpp_token_text(reader, *token);
    }
  }
}

TEST(macro_expand_text, LeavesTheEndOfADirective) {
  pp_text_reader text(lang_zebc17);
  text.start();
  cpp_preprocessor *reader = text.get();
  cpp_define_macro(reader, "E=");
  const char input[] = "x E\n";
  text.enter_text(input, sizeof input - 1, "t.c");
  EXPECT_EQ(cpp_next_token_no_padding(reader)->type, CPP_NAME);
  // As if the line were a directive's: its end comes after E's expansion.
  reader->state.directive_mode = 1;
  EXPECT_EQ(cpp_next_token_no_padding(reader)->type, CPP_EOF);
  EXPECT_EQ(reader->lookahead_count, 1u);
  reader->state.directive_mode = 0;
}

// Scanning without output runs the directives, with #if operands expanded,
// but expands nothing else.
TEST(macro_expand_text, ScanWithoutOutputRunsOnlyDirectives) {
  pp_text_reader text(lang_zebc17);
  text.start();
  cpp_preprocessor *reader = text.get();
  const char input[] = "#define A 1\nA A\n#if A\n#define C\n#endif\n";
  text.enter_text(input, sizeof input - 1, "t.c");
  const std::uint64_t expanded_before = num_macro_tokens_counter;
  cpp_scan_without_output(reader);
  EXPECT_TRUE(cpp_node_is_macro(find(reader, "C")));
  cpp_identifier_node *a = find(reader, "A");
  ASSERT_TRUE(cpp_node_is_macro(a));
  // Only the #if operand expanded A.
  EXPECT_TRUE(a->value.macro->flags & MACRO_USED);
  EXPECT_EQ(num_macro_tokens_counter - expanded_before, std::uint64_t(1));
}

std::size_t run_count(const cpp_preprocessor *reader) {
  std::size_t count = 0;
  for (const cpp_token_run *run = &reader->first_run; run; run = run->next)
    count++;
  return count;
}

// One line of some 27,000 tokens: arguments of 1,200 tokens that an expansion
// hands back after what follows them, names whose '(' is looked for and
// not found, empty expansions, and an expansion that ends in a name whose
// '(' comes from the line. The filler before each block moves those past
// every offset in a run. The line's token runs are reused, so they stay a
// few; every token still spells what it should, and the last one handed out
// is intact after the next call within the line.
TEST(macro_expand_text, ALongLineReusesItsTokenRuns) {
  for (std::uint8_t tracking : {0, 2}) {
    SCOPED_TRACE(int(tracking));
    const std::unique_ptr<pp_text_reader> text = started_reader(tracking);
    cpp_preprocessor *reader = text->get();
    cpp_define_macro(reader, "SWAP(a,b)=b a");
    cpp_define_macro(reader, "NOTHING()=");
    cpp_define_macro(reader, "ID(x)=x");
    cpp_define_macro(reader, "CAT(a,b)=a ## b");
    cpp_define_macro(reader, "CALLER()=ID");
    std::string line;
    std::vector<std::string> expected;
    for (int block = 0; block < 20; block++) {
      const std::string n = std::to_string(block);
      for (int i = 0; i < block * 37 % 251; i++) {
        line += " f";
        expected.push_back("f");
      }
      line += " SWAP(a" + n + ",";
      for (int i = 0; i < 1200; i++) {
        line += " b" + std::to_string(i);
        expected.push_back("b" + std::to_string(i));
      }
      line += ") ID x" + n + " NOTHING() CALLER()(y" + n + ") CAT(p, " + n + ")";
      for (const std::string &spelling : {"a" + n, "ID"s, "x" + n, "y" + n, "p" + n})
        expected.push_back(spelling);
    }
    line += '\n';
    text->enter_text(line.data(), line.size(), "t.c");

    std::vector<std::string> seen;
    const cpp_token *last = nullptr;
    std::string last_spelling;
    std::size_t most_runs = 0;
    for (;;) {
      const cpp_token *token = cpp_next_token(reader);
      // Reading the next line (here the end of input) ends the line's
      // tokens.
      if (last && !(token->flags & TOKEN_BOL))
        ASSERT_EQ(reinterpret_cast<const char *>(cpp_token_text(reader, *last)), last_spelling)
            << "after " << seen.size() << " tokens";
      most_runs = std::max(most_runs, run_count(reader));
      if (token->type == CPP_EOF)
        break;
      if (token->type == CPP_PADDING)
        continue;
      last = token;
      last_spelling = reinterpret_cast<const char *>(cpp_token_text(reader, *token));
      seen.push_back(last_spelling);
    }
    EXPECT_EQ(seen, expected);
    // 27,000 tokens would fill 108 runs; an argument spans six.
    EXPECT_LE(most_runs, 8u);
  }
}

// P(P(...P(1)...)) nested DEPTH deep, read at TRACKING with DEFINITIONS
// (P's among them): checks that each level put BEFORE and AFTER around
// the one inside, and returns how much the reader's COUNTER grew.
std::uint64_t nested_work(std::uint8_t tracking, std::initializer_list<const char *> definitions,
                          const char *before, const char *after, int depth,
                          std::uint64_t cpp_preprocessor::*counter) {
  const std::unique_ptr<pp_text_reader> text = started_reader(tracking);
  cpp_preprocessor *reader = text->get();
  for (const char *definition : definitions)
    cpp_define_macro(reader, definition);
  std::string source, expected = "1";
  for (int i = 0; i < depth; i++) {
    source += "P(";
    expected = before + expected + after;
  }
  source += "1" + std::string(std::size_t(depth), ')') + "\n";
  text->enter_text(source.data(), source.size(), "t.c");
  const std::uint64_t start = reader->*counter;
  std::string seen;
  for (const cpp_token *token; (token = cpp_next_token(reader))->type != CPP_EOF;)
    if (token->type != CPP_PADDING)
      seen += reinterpret_cast<const char *>(cpp_token_text(reader, *token));
  EXPECT_EQ(seen, expected) << depth;
  return reader->*counter - start;
}

// Four times the depth may cost at most five times the work.
void expect_linear(const std::function<std::uint64_t(int)> &work) {
  const std::uint64_t shallow = work(150);
  const std::uint64_t deep = work(600);
  EXPECT_GT(shallow, 0u);
  EXPECT_LE(deep, 5 * shallow);
}

// F(F(...F(1)...)): each level gathers its argument from the row the
// level around it views, taking the nested parentheses at once; reading
// them token by token made the work grow with the square of the depth.
// That holds at every tracking level, for a macro that adds tokens at each
// level too; the output stays what the nesting gives.
TEST(macro_expand_text, GathersNestedInvocationsInLinearWork) {
  for (const bool wrapped : {false, true})
    for (std::uint8_t tracking : {0, 1, 2}) {
      SCOPED_TRACE(std::string(wrapped ? "(x)" : "x") + " at " + std::to_string(tracking));
      expect_linear([&](int depth) {
        return nested_work(tracking, {wrapped ? "P(x)=(x)" : "P(x)=x"}, wrapped ? "(" : "",
                           wrapped ? ")" : "", depth, &cpp_preprocessor::gathered_token_reads);
      });
    }
}

// A body that puts tokens around its argument: each level's expansion
// holds the one inside it, and the level around it reads it again. With
// tracking off the settled part of each row goes outward whole, so the
// tokens moved grow in step with the depth. (With tracking on, every level
// gives every token a location of its own.)
TEST(macro_expand_text, RescansNestedInvocationsInLinearWork) {
  struct nesting {
    const char *definition;
    const char *before;
    const char *after;
  };
  const nesting cases[] = {
      {"P(x)=(x)", "(", ")"},  {"P(x)=(x y)", "(", "y)"},     {"P(x)=[x] H", "[", "]7"},
      {"P(x)=G(x)", "<", ">"}, {"P(x)={ x , 1 }", "{", ",1}"}, {"P(x)=x", "", ""},
  };
  for (const nesting &shape : cases) {
    SCOPED_TRACE(shape.definition);
    expect_linear([&](int depth) {
      return nested_work(0, {shape.definition, "H=7", "G(x)=<x>"}, shape.before, shape.after,
                         depth, &cpp_preprocessor::rescanned_token_moves);
    });
  }
}

} // namespace
