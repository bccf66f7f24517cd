// The directive layer's state that no probe output shows: include-guard
// detection, late (lazy and deferred) definitions, and lines as text.

#include "reader-fixture.h"

#include "libpreproc/macro-internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class directives_test : public reader_fixture {
protected:
  // Pushes TEXT as the main file t.c.
  void push(const std::string &text) { push_text(text, "t.c", LC_ENTER); }
  void run_to_end() {
    while (_cpp_lex_token(reader)->type != CPP_EOF) {
    }
  }
};

TEST_F(directives_test, FindsTheIncludeGuard) {
  options().warn_header_guard = true;
  push("#ifndef G\n#define H\n#endif\n");
  reader->guard.valid = true;
  // Every line is a directive: the first token is the end.
  EXPECT_EQ(_cpp_lex_token(reader)->type, CPP_EOF);
  EXPECT_TRUE(reader->guard.valid);
  EXPECT_EQ(reader->guard.controlling_macro, node("G"));
  // H was defined, not G: the guard-defined macro is handed on.
  EXPECT_EQ(reader->guard.guard_defined, node("H"));
  EXPECT_EQ(SOURCE_LINE(linemap_check_ordinary(LINEMAPS_LAST_MAP(&table, false)),
                        reader->guard.guard_defined_location),
            2u);
}

TEST_F(directives_test, ProperGuardLeavesNoGuardDefinedMacro) {
  push("#ifndef G\n#define G\nint x;\n#endif\n");
  reader->guard.valid = true;
  // The closing #endif makes G the controlling macro again; G itself was
  // defined, so no guard-defined macro is handed on.
  run_to_end();
  EXPECT_EQ(reader->guard.controlling_macro, node("G"));
  EXPECT_EQ(reader->guard.guard_defined, nullptr);
}

TEST_F(directives_test, NegatedDefinedIsTheGuardCandidate) {
  const struct {
    const char *line;
    bool candidate;
  } cases[] = {
      {"#if !defined FOO\n#endif\n", true},
      {"#if !defined(FOO)\n#endif\n", true},
      {"#if !defined FOO && 1\n#endif\n", false},
      {"#if defined FOO\n#endif\n", false},
      {"#if 1 && !defined FOO\n#endif\n", false},
  };
  for (const auto &c : cases) {
    remake(lang_zebc17);
    push(c.line);
    reader->guard.valid = true;
    run_to_end();
    EXPECT_EQ(reader->guard.controlling_macro, c.candidate ? node("FOO") : nullptr) << c.line;
  }
}

cpp_macro_record *deferred_answer;
int lazy_calls;

cpp_macro_record *define_deferred(cpp_preprocessor *, location_t, cpp_identifier_node *) {
  return deferred_answer;
}

void define_lazy(cpp_preprocessor *, cpp_macro_record *, unsigned number) {
  lazy_calls += int(number);
}

TEST_F(directives_test, CompletesLateDefinitions) {
  cpp_reader_callbacks(reader)->define_lazy_macro = define_lazy;
  cpp_reader_callbacks(reader)->define_deferred_macro = define_deferred;
  push("#define L 1\n#define D 2\nx\n#ifdef L\n#endif\n#ifdef D\n#endif\n");
  // Stop after both definitions.
  EXPECT_EQ(_cpp_lex_token(reader)->type, CPP_NAME);
  cpp_identifier_node *lazy = node("L");
  cpp_define_lazily(reader, lazy, 7);
  cpp_identifier_node *deferred = node("D");
  deferred->value.macro = nullptr;
  deferred_answer = nullptr;
  lazy_calls = 0;
  run_to_end();
  EXPECT_EQ(lazy_calls, 7);
  EXPECT_EQ(lazy->value.macro->lazy, 0u);
  // The deferred hook had no definition: the name is plain again.
  EXPECT_EQ(cpp_node_get_kind(deferred), NK_PLAIN);
}

TEST_F(directives_test, WritesTheRestOfALine) {
  push("x once  upon\ttime\nx y  z\n");
  // Each line is read past its first token as a directive's would be.
  EXPECT_EQ(_cpp_lex_token(reader)->type, CPP_NAME);
  reader->state.directive_mode = 1;
  reader->directive_end_seen = false;
  unsigned char *text = cpp_rest_of_line_text(reader, "pragma");
  EXPECT_STREQ(reinterpret_cast<char *>(text), "#pragma once upon time");
  std::free(text);
  reader->state.directive_mode = 0;

  EXPECT_EQ(_cpp_lex_token(reader)->type, CPP_NAME);
  reader->state.directive_mode = 1;
  char *buffer = nullptr;
  std::size_t size = 0;
  std::FILE *stream = open_memstream(&buffer, &size);
  cpp_write_line_to_stream(reader, stream);
  std::fclose(stream);
  EXPECT_EQ(std::string(buffer, size), "y z\n");
  std::free(buffer);
  reader->state.directive_mode = 0;
}

// Definitions from text: the first '=' is the blank, no '=' gives 1, a
// newline ends the text; the unused forms keep their macros out of the
// unused-macro report, and every form leaves the options as they were.
TEST_F(directives_test, DefinesFromText) {
  options().warn_unused_macros = true;
  push("");
  const struct {
    void (*define)(cpp_preprocessor *reader);
    const char *name;
    const char *definition;
    bool exempt;
  } rows[] = {
      {[](cpp_preprocessor *r) { cpp_define_macro(r, "A"); }, "A", "A 1", false},
      {[](cpp_preprocessor *r) { cpp_define_macro(r, "B=2=3\nC"); }, "B", "B 2=3", false},
      {[](cpp_preprocessor *r) { cpp_define_macro_unused(r, "U(x)=x"); }, "U", "U(x) x", true},
      {[](cpp_preprocessor *r) { cpp_define_macro_formatted(r, "F=%d", 7); }, "F", "F 7", false},
      {[](cpp_preprocessor *r) { cpp_define_macro_formatted_unused(r, "G=%s", "g"); }, "G", "G g",
       true},
      {[](cpp_preprocessor *r) { cpp_define_builtin_text(r, "H 4"); }, "H", "H 4", false},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.definition);
    r.define(reader);
    EXPECT_TRUE(options().warn_unused_macros);
    EXPECT_FALSE(options().defining_builtin);
    cpp_identifier_node *n = node(r.name);
    ASSERT_EQ(cpp_node_get_kind(n), NK_USER_MACRO);
    EXPECT_STREQ(reinterpret_cast<const char *>(cpp_macro_definition(reader, n)), r.definition);
    EXPECT_EQ((n->value.macro->flags & MACRO_USED) != 0, r.exempt);
  }
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(directives_test, AssertsAndRemovesAnswersFromText) {
  push("#if #machine(arm)\narm\n#endif\n#if #machine(x86)\nx86\n#endif\n"
       "#if #system\nbsd\n#endif\n#if #cpu\ncpu\n#endif\n");
  cpp_add_assertion(reader, "machine=arm");
  cpp_add_assertion(reader, "machine(x86)");
  cpp_add_assertion(reader, "system=bsd");
  cpp_add_assertion(reader, "cpu=a");
  cpp_remove_assertion(reader, "machine=arm");
  cpp_remove_assertion(reader, "cpu");
  std::string words;
  for (const cpp_token *token; (token = _cpp_lex_token(reader))->type != CPP_EOF;)
    words += std::string(words.empty() ? "" : " ") +
             reinterpret_cast<const char *>(cpp_token_text(reader, *token));
  EXPECT_EQ(words, "x86 bsd");
  // Only the four tests in #if speak; the text forms are silent.
  std::string spoken;
  for (const recorded_diagnostic &d : diagnostics)
    spoken += std::to_string(d.level) + " " + d.message + "\n";
  std::string expected;
  for (int i = 0; i < 4; i++)
    expected += "2 assertions are a WOX extension\n";
  EXPECT_EQ(spoken, expected);
}

// Every name is plain again: macros, poisoned and used marks are gone.
TEST_F(directives_test, UndefinesEverything) {
  push("#define M 1\n#pragma WOX poison P\nM\n");
  EXPECT_EQ(_cpp_lex_token(reader)->type, CPP_NAME);
  cpp_identifier_node *m = node("M");
  m->bits |= NODE_USED | NODE_DISABLED;
  ASSERT_NE(node("P")->bits & NODE_POISONED, 0u);
  cpp_undefine_all(reader);
  for (const char *name : {"M", "P"}) {
    cpp_identifier_node *n = node(name);
    EXPECT_EQ(cpp_node_get_kind(n), NK_PLAIN) << name;
    EXPECT_EQ(n->value.macro, nullptr) << name;
    EXPECT_EQ(n->bits & (NODE_POISONED | NODE_USED | NODE_DISABLED), 0u) << name;
  }
}

} // namespace
