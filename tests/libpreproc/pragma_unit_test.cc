// The pragma registry and what no probe output shows: deferred pragmas as
// tokens (from #pragma, from _Pragma and from inside macro arguments),
// client handlers, the words given back for an unknown pragma, and the
// names kept across a change of identifier table.

#include "reader-fixture.h"

#include "libpreproc/lex-internal.h"
#include "libpreproc/pragma-internal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string recorded;

// The tokens up to the end of the line or input, paddings left out: each
// as its spelling, a deferred pragma as "PRAGMA:N" (kept in SEEN) and its
// end as "EOL"; with MARKS, "+" for whitespace before a token and "!" for
// the no-expand flag.
std::string read_words(cpp_preprocessor *reader, bool marks,
                       std::vector<cpp_token> *seen = nullptr) {
  std::string words;
  for (const cpp_token *token; (token = cpp_next_token(reader))->type != CPP_EOF;) {
    if (token->type == CPP_PADDING)
      continue;
    if (!words.empty())
      words += ' ';
    if (marks && (token->flags & TOKEN_PREV_WHITE))
      words += '+';
    if (marks && (token->flags & TOKEN_NO_EXPAND))
      words += '!';
    if (token->type == CPP_PRAGMA) {
      words += "PRAGMA:" + std::to_string(token->val.pragma_id);
      if (seen)
        seen->push_back(*token);
    } else if (token->type == CPP_PRAGMA_EOL) {
      words += "EOL";
    } else {
      words += reinterpret_cast<const char *>(cpp_token_text(reader, *token));
    }
  }
  return words;
}

void record_unknown(cpp_preprocessor *reader, location_t) {
  recorded += "unknown " + read_words(reader, true) + ";";
}

void record_handler(cpp_preprocessor *reader) {
  recorded += "handler " + read_words(reader, true) + ";";
}

class pragma_test : public reader_fixture {
protected:
  pragma_test() { recorded.clear(); }

  // Pushes TEXT as the main file t.c, with the built-in macros installed.
  void start(const std::string &text) {
    install_builtins(false);
    push_text(text, "t.c", LC_ENTER);
  }

  // The expanded stream to its end.
  std::string stream() { return read_words(reader, false, &pragmas); }

  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const recorded_diagnostic &d : diagnostics)
      out.push_back(std::to_string(d.level) + " " + d.message);
    return out;
  }

  std::vector<cpp_token> pragmas;
};

TEST_F(pragma_test, RefusesConflictingRegistrations) {
  const std::size_t before = [&] {
    char **names = cpp_snapshot_pragma_names(reader);
    std::size_t count = 0;
    while (names[count])
      count++;
    cpp_reload_pragma_names(reader, names);
    return count;
  }();
  cpp_add_pragma_handler(reader, nullptr, "fresh", nullptr, false);
  cpp_add_pragma_handler(reader, nullptr, "WOX", record_handler, false);
  cpp_add_pragma_handler(reader, "once", "x", record_handler, false);
  cpp_add_deferred_pragma(reader, "WOX", "y", 1, false, true);
  cpp_add_deferred_pragma(reader, nullptr, "z", 1, false, true);
  cpp_add_pragma_handler(reader, nullptr, "once", record_handler, false);
  cpp_add_deferred_pragma(reader, "WOX", "poison", 2, false, false);
  const std::vector<std::string> expected = {
      "4 registering pragma with NULL handler",
      "4 registering 'WOX' as both a pragma and a pragma namespace",
      "4 registering 'once' as both a pragma and a pragma namespace",
      "4 registering pragmas in namespace 'WOX' with mismatched name expansion",
      "4 registering pragma 'z' with name expansion and no namespace",
      "4 '#pragma once' is already registered",
      "4 '#pragma WOX poison' is already registered",
  };
  EXPECT_EQ(messages(), expected);
  char **names = cpp_snapshot_pragma_names(reader);
  std::size_t after = 0;
  while (names[after])
    after++;
  cpp_reload_pragma_names(reader, names);
  EXPECT_EQ(after, before);
}

// Members come before their namespace; the reloaded names are the nodes of
// the current table.
TEST_F(pragma_test, SnapshotsAndReloadsNames) {
  cpp_add_deferred_pragma(reader, "ns", "go", 7, false, true);
  char **names = cpp_snapshot_pragma_names(reader);
  std::vector<std::string> texts;
  for (char **name = names; *name; name++)
    texts.emplace_back(*name);
  const std::vector<std::string> expected = {"go",     "ns",     "error",         "warning",
                                             "dependency", "system_header", "poison", "WOX",
                                             "pop_macro", "push_macro", "once"};
  EXPECT_EQ(texts, expected);
  cpp_reload_pragma_names(reader, names);
  EXPECT_EQ(reader->pragmas->name, node("ns"));
  EXPECT_EQ(reader->pragmas->u.space->name, node("go"));
}

TEST_F(pragma_test, DeliversDeferredPragmasAsTokens) {
  const struct {
    bool expand, name_expand;
    const char *text;
    const char *stream;
  } cases[] = {
      {false, false, "#define A 1\n#pragma ns go A b\nA\n", "PRAGMA:7 A b EOL 1"},
      {true, false, "#define A 1\n#pragma ns go A b\nA\n", "PRAGMA:7 1 b EOL 1"},
      {false, true, "#define N go\n#pragma ns N x\n", "PRAGMA:7 x EOL"},
      {false, false, "#define N go\n#pragma ns N x\n", ""},
      {false, false, "y _Pragma(\"ns go x\") z\n", "y PRAGMA:7 x EOL z"},
  };
  for (const auto &c : cases) {
    remake(lang_zebc17);
    pragmas.clear();
    cpp_add_deferred_pragma(reader, "ns", "go", 7, c.expand, c.name_expand);
    start(c.text);
    EXPECT_EQ(stream(), c.stream) << c.text;
    EXPECT_TRUE(messages().empty()) << c.text;
  }
  // From the operator: flagged, not expanded again, at the operator.
  ASSERT_EQ(pragmas.size(), 1u);
  EXPECT_EQ(pragmas[0].flags & (TOKEN_PRAGMA_OP | TOKEN_NO_EXPAND),
            TOKEN_PRAGMA_OP | TOKEN_NO_EXPAND);
  const ordinary_line_map *map = nullptr;
  const location_t at =
      linemap_resolve_location(&table, pragmas[0].loc, RESOLVE_SPELLING_LOCATION, &map);
  EXPECT_EQ(SOURCE_COLUMN(map, at), 3u);
}

// A deferred pragma inside a macro's arguments is set aside and delivered
// before the expansion; the arguments span lines, so their tokens must
// survive the pragma's line.
TEST_F(pragma_test, SetsAsideDeferredPragmasInArguments) {
  cpp_add_deferred_pragma(reader, "ns", "go", 7, false, false);
  start("#define F(x, y) [x|y]\nF(a,\n#pragma ns go p q\nb\n#pragma ns go r\n)\n"
       "F(a,\n#pragma ns go s\n");
  EXPECT_EQ(stream(), "PRAGMA:7 p q EOL PRAGMA:7 r EOL [ a | b ] F");
  ASSERT_FALSE(diagnostics.empty());
  EXPECT_EQ(diagnostics.back().message, "unterminated argument list invoking macro 'F'");
}

// A call in an operator's expanded line that swallows the line's end stops
// at the end of the operator's string: the file below is neither read into
// the pragma nor left early, and the pragma still ends where the operator
// does.
TEST_F(pragma_test, OperatorLineEndsAtItsString) {
  cpp_add_deferred_pragma(reader, "ns", "go", 7, true, false);
  start("#define G(x) #x\ny _Pragma(\"ns go G(\") x) z\nw\n");
  EXPECT_EQ(stream(), "y PRAGMA:7 G EOL x ) z w");
  EXPECT_EQ(messages(), std::vector<std::string>{
                            std::to_string(CPP_DL_ERROR) +
                            " unterminated argument list invoking macro 'G'"});
}

TEST_F(pragma_test, RunsClientHandlers) {
  for (const bool expand : {false, true}) {
    remake(lang_zebc17);
    recorded.clear();
    cpp_add_pragma_handler(reader, nullptr, "h", record_handler, expand);
    start("#define A 1\n#pragma h A\nA\n");
    EXPECT_EQ(stream(), "1");
    // The first token of an expansion carries no whitespace of its own.
    EXPECT_EQ(recorded, expand ? "handler 1;" : "handler +A;");
  }
}

// The unknown pragma's words are read again by the callback: stepped back
// when they came from the file, copies that are not expanded again when a
// macro gave the name after the namespace word.
TEST_F(pragma_test, GivesUnknownPragmasBack) {
  cpp_reader_callbacks(reader)->on_unknown_pragma = record_unknown;
  cpp_add_deferred_pragma(reader, "ns", "go", 7, false, true);
  start("#define N other\n#pragma ns zz x\n#pragma ns N y\n#pragma lone\n#pragma\n"
       "_Pragma(\"ns N w\")\n");
  EXPECT_EQ(stream(), "");
  EXPECT_EQ(recorded, "unknown +ns +zz +x;unknown +!ns +!other +y;unknown +lone;unknown ;"
                      "unknown !ns +!other +w;");
}

// The reader's own poison-location table: 64 slots, one entry per poisoned
// spelling holding where it was first poisoned.
TEST_F(pragma_test, RecordsWherePoisonedNamesWerePoisoned) {
  string_table *locations = reader->poison_locations;
  ASSERT_NE(locations, nullptr);
  EXPECT_TRUE(reader->owns_poison_locations);
  EXPECT_EQ(locations->slot_count, 64u);
  EXPECT_EQ(locations->alloc_entry, _cpp_alloc_poison_entry);
  start("#pragma WOX poison A B\n#pragma WOX poison A\n");
  EXPECT_EQ(stream(), "");
  const auto where = [&](const char *name) -> std::string {
    auto *entry = reinterpret_cast<cpp_poison_location *>(string_table_lookup(
        locations, reinterpret_cast<const unsigned char *>(name), std::strlen(name), false));
    if (!entry)
      return "none";
    const expanded_location at = linemap_expand_location(
        &table, linemap_ordinary_map_lookup(&table, entry->location), entry->location);
    return std::to_string(at.line) + ":" + std::to_string(at.column);
  };
  EXPECT_EQ(where("A"), "1:20");
  EXPECT_EQ(where("B"), "1:22");
  EXPECT_EQ(where("C"), "none");
  EXPECT_EQ(locations->element_count, 2u);
  EXPECT_TRUE(messages().empty());
}

} // namespace
