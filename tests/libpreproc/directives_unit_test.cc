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

} // namespace
