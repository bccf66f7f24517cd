// Readers: the language table and its presets, post-options, the built-in
// macro nodes, named operators and identifiers.

#include "reader-fixture.h"

#include "libpreproc/internal.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// WORD holds one preset option per bit, numbered as in language_bit_fields. For lang_stdc89,
// 0x2040 is bits 6 and 13, so strict_iso and trigraphs are on and the other presets are off.
struct language_row {
  const char *name;
  std::uint32_t word;
  long version;
};

// The language table, index by index.
const language_row expected_languages[] = {
    {"lang_zebc89", 0x18084, 0},          {"lang_zebc99", 0x1838d, 199901},
    {"lang_zebc11", 0x1839d, 201112},     {"lang_zebc17", 0x1839d, 201710},
    {"lang_zebc23", 0xb1bdbbd, 202311},   {"lang_zebc2y", 0xfbbdbbd, 202500},
    {"lang_stdc89", 0x2040, 0},           {"lang_stdc94", 0x20c0, 199409},
    {"lang_stdc99", 0x20cd, 199901},      {"lang_stdc11", 0x21dd, 201112},
    {"lang_stdc17", 0x21dd, 201710},      {"lang_stdc23", 0xb1bd9fd, 202311},
    {"lang_stdc2y", 0xfbbd9fd, 202500},   {"lang_zebcxx98", 0x90180ae, 199711},
    {"lang_cxx98", 0x90120ea, 199711},    {"lang_zebcxx11", 0x90187bf, 201103},
    {"lang_cxx11", 0x90127fb, 201103},    {"lang_zebcxx14", 0x9019fbf, 201402},
    {"lang_cxx14", 0x9013ffb, 201402},    {"lang_zebcxx17", 0x901dfbf, 201703},
    {"lang_cxx17", 0x9015fff, 201703},    {"lang_zebcxx20", 0x901dfbf, 202002},
    {"lang_cxx20", 0x901dfff, 202002},    {"lang_zebcxx23", 0x97ddfbf, 202302},
    {"lang_cxx23", 0x97ddfff, 202302},    {"lang_zebcxx26", 0xb7ddfbf, 202603},
    {"lang_cxx26", 0xb7ddfff, 202603},    {"lang_zebcxx_next", 0xb7ddfbf, 202700},
    {"lang_cxx_next", 0xb7ddfff, 202700}, {"lang_asm", 0x4, 1},
};
// The array is sized by its initializers, so a language without a row here stops the build instead
// of letting the loop below read past the end.
static_assert(sizeof expected_languages / sizeof expected_languages[0] == CPP_LANGUAGE_COUNT);

// A row's position is its language number, so looking a name up must give back the index it was
// found at.
TEST(language_table, RowsAndNames) {
  for (int i = 0; i < CPP_LANGUAGE_COUNT; i++) {
    SCOPED_TRACE(expected_languages[i].name);
    EXPECT_STREQ(cpp_languages[i].name, expected_languages[i].name);
    EXPECT_EQ(cpp_languages[i].word, expected_languages[i].word);
    EXPECT_EQ(cpp_languages[i].version, expected_languages[i].version);
    EXPECT_EQ(cpp_language_by_name(expected_languages[i].name), i);
  }
  // An unknown name must give -1, since 0 is the valid index of lang_zebc89.
  EXPECT_EQ(cpp_language_by_name("lang_cxx99"), -1);
}

// The field each language bit presets.
const char *const language_bit_fields[28] = {
    "c99",
    "cplusplus",
    "p_exponent_numbers",
    "extended_identifiers",
    "c11_identifier_chars",
    "xid_identifier_chars",
    "strict_iso",
    "digraphs",
    "char16_char32_literals",
    "raw_strings",
    "user_defined_literals",
    "binary_constants",
    "digit_separators",
    "trigraphs",
    "u8_char_constants",
    "va_opt",
    "scope_operator",
    "decimal_float_constants",
    "size_t_constants",
    "elifdef",
    "warning_directive",
    "delimited_escapes",
    "named_universal_escapes",
    "octal_0o_prefix",
    "true_false_in_if",
    "embed",
    "imaginary_constants",
    "extended_basic_chars",
};

class reader_test : public reader_fixture {};

// Works in two steps: the option field table must tie each bit to the expected name, and then each
// language is applied in turn and its word is compared bit by bit with the options it leaves.
TEST_F(reader_test, SetLanguageCopiesExactlyTheTwentyEightBits) {
  int preset_fields = 0;
  for (std::size_t i = 0; i < cpp_option_field_count; i++) {
    const cpp_option_field &field = cpp_option_fields[i];
    // A negative language bit marks a field that no language presets.
    if (field.language_bit < 0)
      continue;
    preset_fields++;
    EXPECT_STREQ(field.name, language_bit_fields[field.language_bit]);
  }
  EXPECT_EQ(preset_fields, 28);

  // Every other field keeps what the client set.
  options().pedantic = true;
  // Like pedantic, this field has no language bit. Both are set once, before the loop, so they
  // must survive all the language changes in a row.
  options().exec_charset = "IBM1047";
  for (int language = 0; language < CPP_LANGUAGE_COUNT; language++) {
    SCOPED_TRACE(cpp_languages[language].name);
    cpp_set_language(reader, language);
    EXPECT_EQ(options().language, language);
    for (int bit = 0; bit < 28; bit++) {
      const cpp_option_field *field = cpp_find_option_field(language_bit_fields[bit]);
      ASSERT_NE(field, nullptr);
      // Reading through the recorded offset makes a wrong offset fail here as well as a wrong bit.
      // The cast needs the preset fields to be bool.
      const bool value = *reinterpret_cast<const bool *>(
          reinterpret_cast<const char *>(&options()) + field->offset);
      // With lang_asm, for example, the word 0x4 has bit 2 alone, so p_exponent_numbers must read
      // true and the other 27 fields false, whatever the language before it had set.
      EXPECT_EQ(value, bool((cpp_languages[language].word >> bit) & 1)) << field->name;
    }
    EXPECT_TRUE(options().pedantic);
    EXPECT_STREQ(options().exec_charset, "IBM1047");
  }
}

TEST_F(reader_test, CallbacksStartEmpty) {
  // The fixture's own reader would not do, because remake has already installed the recording
  // callback in it.
  cpp_preprocessor *fresh = cpp_new_reader(lang_cxx17, nullptr, &table, nullptr);
  const cpp_client_hooks empty = {};
  EXPECT_EQ(std::memcmp(cpp_reader_callbacks(fresh), &empty, sizeof empty), 0);
  cpp_delete_reader(fresh);
  EXPECT_EQ(cpp_get_line_table(reader), &table);
  fresh_line_table other;
  cpp_set_line_table(reader, other.get());
  EXPECT_EQ(cpp_get_line_table(reader), other.get());
}

TEST_F(reader_test, SettingFieldsByName) {
  struct setting {
    const char *field;
    const char *text;
    bool accepted;
    const char *printed;
  };
  // The rows share one set of options and depend on their order: a refused text must leave the
  // value stored by the accepted row before it. So 256 is refused for warn_trigraphs and 255 is
  // still printed, and "7x" is refused whole rather than read as 7.
  const setting settings[] = {
      {"pedantic", "1", true, "1"},
      {"pedantic", "2", false, "1"},
      {"warn_trigraphs", "255", true, "255"},
      {"warn_trigraphs", "256", false, "255"},
      {"c90_c99_compat", "-128", true, "-128"},
      {"c90_c99_compat", "-129", false, "-128"},
      {"tab_stop", "-7", true, "-7"},
      {"tab_stop", "7x", false, "-7"},
      {"precision", "256", true, "256"},
      {"precision", "-1", false, "256"},
      {"exec_charset", "null", true, "(null)"},
      {"exec_charset", "EBCDIC-US", true, "EBCDIC-US"},
      {"deps.style", "2", true, "2"},
      {"deps.modules", "1", true, "1"},
  };
  for (const setting &s : settings) {
    SCOPED_TRACE(std::string(s.field) + "=" + s.text);
    const cpp_option_field *field = cpp_find_option_field(s.field);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(cpp_set_option_field(&options(), *field, s.text), s.accepted);
    char *text = nullptr;
    std::size_t size = 0;
    // The stream's buffer and size are dependable only after a flush or close, so the text is
    // compared after fclose. The buffer then belongs to the caller, hence the free.
    FILE *out = open_memstream(&text, &size);
    cpp_print_option_field(out, &options(), *field);
    std::fclose(out);
    EXPECT_EQ(std::string(text, size), s.printed);
    free(text);
  }
  // The name before the dot is no field by itself, although "deps.style" and "deps.modules" are.
  EXPECT_EQ(cpp_find_option_field("deps"), nullptr);
  EXPECT_EQ(cpp_find_option_field("no_such_field"), nullptr);
}

TEST_F(reader_test, PostOptionsSanityChecksReportAndGoOn) {
  struct sanity_case {
    const char *field;
    const char *value;
    const char *message;
  };
  // Each row spoils one width and leaves the others at their defaults, so that exactly one check
  // fires. An int_bits of 65 is too wide for the default arithmetic, while 4 is narrower than the
  // default char.
  const sanity_case cases[] = {
      {"precision", "256",
       "preprocessor arithmetic has maximum precision of 128 bits; target requires 256 bits"},
      {"int_bits", "65", "CPP arithmetic must be at least as precise as a target 'int'"},
      {"char_bits", "7", "target 'char' is less than 8 bits wide"},
      {"wchar_bits", "4", "target 'wchar_t' is narrower than target 'char'"},
      {"int_bits", "4", "target 'int' is narrower than target 'char'"},
      {"wchar_bits", "64",
       "CPP on this host cannot handle wide character constants over 32 bits, but the target "
       "requires 64 bits"},
  };
  for (const sanity_case &c : cases) {
    SCOPED_TRACE(c.field);
    // A new reader brings back the default widths, but remake does not empty the list of
    // diagnostics, so that is cleared separately.
    remake(lang_zebc17);
    diagnostics.clear();
    // The setter must accept these values: it checks only that the text fits the field, and how
    // the widths relate is judged when the options are finalized.
    ASSERT_TRUE(cpp_set_option_field(&options(), *cpp_find_option_field(c.field), c.value));
    cpp_finalize_options(reader);
    ASSERT_EQ(diagnostics.size(), 1u);
    // The level is that of an internal error, yet cpp_finalize_options returns, which lets the
    // loop go on to the next row.
    EXPECT_EQ(diagnostics[0].level, CPP_DL_ICE);
    EXPECT_EQ(diagnostics[0].reason, 0);
    EXPECT_EQ(diagnostics[0].message, c.message);
  }
  // Untouched defaults must report nothing, which ties each message above to the one field its row
  // changed.
  remake(lang_zebc17);
  diagnostics.clear();
  cpp_finalize_options(reader);
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(reader_test, PostOptionsDerivedSettings) {
  struct derived_case {
    const char *name;
    cpp_language language;
    bool preprocessed, traditional, trigraphs, directives_only;
    // Expected afterwards.
    bool traditional_after, trigraphs_after;
    unsigned warn_trigraphs_after;
  };
  // The expected warn_trigraphs is 1 only where trigraphs and traditional both end up off.
  // Traditional mode turns trigraphs off but leaves the warning at 0; preprocessed input drops
  // traditional mode first, so that row ends like the first one.
  const derived_case cases[] = {
      {"trigraphs off", lang_zebc17, false, false, false, false, false, false, 1},
      {"trigraphs on", lang_stdc17, false, false, true, false, false, true, 0},
      {"traditional", lang_zebc17, false, true, true, false, true, false, 0},
      {"preprocessed", lang_zebc17, true, true, false, false, false, false, 1},
      {"directives only", lang_zebc17, true, false, true, true, false, true, 0},
  };
  for (const derived_case &c : cases) {
    SCOPED_TRACE(c.name);
    // Finalizing has already settled warn_trigraphs in the previous reader, and a settled 0 or 1
    // is kept, so each row needs a new one.
    remake(c.language);
    options().preprocessed = c.preprocessed;
    options().traditional = c.traditional;
    options().trigraphs = c.trigraphs;
    options().directives_only = c.directives_only;
    // Set in each row to show that the C languages keep it; the C++ reader after the loop must
    // clear it.
    options().warn_traditional = true;
    cpp_finalize_options(reader);
    EXPECT_EQ(options().traditional, c.traditional_after);
    EXPECT_EQ(options().trigraphs, c.trigraphs_after);
    EXPECT_EQ(options().warn_trigraphs, c.warn_trigraphs_after);
    EXPECT_TRUE(options().warn_traditional);
  }
  remake(lang_cxx17);
  options().warn_traditional = true;
  cpp_finalize_options(reader);
  EXPECT_FALSE(options().warn_traditional);
  // A client's own choice of 0 or 1 is kept.
  remake(lang_zebc17);
  // Trigraphs are off here, as in the first row, where an unset option became 1. A 0 that stays 0
  // therefore shows that the client's value was not overwritten.
  options().warn_trigraphs = 0;
  cpp_finalize_options(reader);
  EXPECT_EQ(options().warn_trigraphs, 0);
}

TEST_F(reader_test, ModuleNodes) {
  remake(lang_cxx20);
  cpp_finalize_options(reader);
  // C++20 alone does not mark the module words; module_control_lines has to be on before the
  // options are finalized.
  EXPECT_EQ(node("import")->bits & NODE_MODULE, 0u);
  remake(lang_cxx20);
  options().module_control_lines = true;
  cpp_finalize_options(reader);
  // The spellings with a trailing blank are identifiers of their own, since node takes the whole
  // string as the name. Both forms must carry the flag.
  for (const char *name :
       {"export", "export ", "module", "module ", "import", "import ", "__import"})
    EXPECT_NE(node(name)->bits & NODE_MODULE, 0u) << '"' << name << '"';
}

// NAME is the operator written as a word and SPELLING the punctuator; both belong to the same
// token kind.
struct named_operator {
  const char *name;
  cpp_token_kind kind;
  const char *spelling;
};
const named_operator named_operators[] = {
    {"and", CPP_AND_AND, "&&"},   {"and_eq", CPP_AND_EQ, "&="}, {"bitand", CPP_AND, "&"},
    {"bitor", CPP_OR, "|"},       {"compl", CPP_COMPL, "~"},    {"not", CPP_NOT, "!"},
    {"not_eq", CPP_NOT_EQ, "!="}, {"or", CPP_OR_OR, "||"},      {"or_eq", CPP_OR_EQ, "|="},
    {"xor", CPP_XOR, "^"},        {"xor_eq", CPP_XOR_EQ, "^="},
};

TEST_F(reader_test, NamedOperatorTable) {
  for (const named_operator &op : named_operators) {
    EXPECT_STREQ(cpp_named_operator_spelling(op.kind), op.name);
    EXPECT_STREQ(cpp_token_kinds[op.kind].spelling, op.spelling);
  }
  // A plus has a punctuator but no word, and a name has neither, so both give null.
  EXPECT_EQ(cpp_named_operator_spelling(CPP_PLUS), nullptr);
  EXPECT_EQ(cpp_named_operator_spelling(CPP_NAME), nullptr);
}

TEST_F(reader_test, NamedOperatorMarking) {
  struct marking_case {
    const char *name;
    cpp_language language;
    bool operator_names, warn;
    std::uint32_t flags;
  };
  // NODE_OPERATOR needs both C++ and operator_names, so the last row gets no flags although
  // operator_names is on. The two warning flags follow the warn option alone, in C and C++ alike.
  const marking_case cases[] = {
      {"C++", lang_cxx17, true, false, NODE_OPERATOR},
      {"C++ warned", lang_cxx17, true, true, NODE_OPERATOR | NODE_DIAGNOSTIC | NODE_WARN_OPERATOR},
      {"C++ without operator names", lang_cxx17, false, false, 0},
      {"C++ without operator names, warned", lang_cxx17, false, true,
       NODE_DIAGNOSTIC | NODE_WARN_OPERATOR},
      {"C warned", lang_stdc11, true, true, NODE_DIAGNOSTIC | NODE_WARN_OPERATOR},
      {"C", lang_stdc11, true, false, 0},
  };
  for (const marking_case &c : cases) {
    SCOPED_TRACE(c.name);
    remake(c.language);
    options().operator_names = c.operator_names;
    options().warn_operator_name_identifiers = c.warn;
    cpp_finalize_options(reader);
    for (const named_operator &op : named_operators) {
      cpp_identifier_node *n = node(op.name);
      // The mask keeps bits 16 to 24, and comparing for equality catches an extra flag there as
      // well as a missing one.
      EXPECT_EQ(n->bits & 0x01ff0000u, c.flags) << op.name;
      EXPECT_FALSE(cpp_node_is_directive(n));
      // A word that is only warned about still records its token kind. The code must not make the
      // node pass for a directive, which the line before checks.
      EXPECT_EQ(cpp_node_code(n), c.flags ? unsigned(op.kind) : 0u) << op.name;
    }
  }
}

struct builtin_expectation {
  const char *name;
  cpp_builtin_kind kind;
  bool warn;
};
// Two names share BT_HAS_ATTRIBUTE, so a kind does not lead back to a single name. The date, time
// and file name macros are the ones without NODE_WARN.
const builtin_expectation builtins[] = {
    {"__TIMESTAMP__", BT_TIMESTAMP, false},
    {"__TIME__", BT_TIME, false},
    {"__DATE__", BT_DATE, false},
    {"__FILE__", BT_FILE, false},
    {"__FILE_NAME__", BT_FILE_NAME, false},
    {"__BASE_FILE__", BT_BASE_FILE, false},
    {"__LINE__", BT_SPECLINE, true},
    {"__INCLUDE_LEVEL__", BT_INCLUDE_LEVEL, true},
    {"__COUNTER__", BT_COUNTER, true},
    {"__has_attribute", BT_HAS_ATTRIBUTE, true},
    {"__has_c_attribute", BT_HAS_STD_ATTRIBUTE, true},
    {"__has_cpp_attribute", BT_HAS_ATTRIBUTE, true},
    {"__has_builtin", BT_HAS_BUILTIN, true},
    {"__has_include", BT_HAS_INCLUDE, true},
    {"__has_include_next", BT_HAS_INCLUDE_NEXT, true},
    {"__has_embed", BT_HAS_EMBED, true},
    {"__has_feature", BT_HAS_FEATURE, true},
    {"__has_extension", BT_HAS_EXTENSION, true},
    {"_Pragma", BT_PRAGMA, true},
    {"__STDC__", BT_STDC, true},
};

// Being installed is what counts: the tests check which macros get defined and never look at the
// answer.
int has_attribute_answer(cpp_preprocessor *, bool) {
  return 0;
}

TEST_F(reader_test, BuiltinRowsAndFlags) {
  // Pins the numbers of four kinds, so that reordering the enumeration stops the build.
  static_assert(BT_SPECLINE == 0 && BT_DATE == 1 && BT_TIMESTAMP == 9 && BT_HAS_EXTENSION == 18);
  cpp_reader_callbacks(reader)->has_attribute = has_attribute_answer;
  // Asks for the built-in form of __STDC__, which can otherwise be an ordinary macro defined as 1
  // and would fail its row.
  options().stdc_zero_for_system_headers = true;
  install_builtins(true);
  for (const builtin_expectation &b : builtins) {
    SCOPED_TRACE(b.name);
    cpp_identifier_node *n = node(b.name);
    EXPECT_EQ(cpp_node_get_kind(n), NK_BUILTIN_MACRO);
    EXPECT_EQ(n->value.builtin, b.kind);
    EXPECT_EQ(bool(n->bits & NODE_WARN), b.warn);
  }
}

TEST_F(reader_test, BuiltinGating) {
  struct gating_case {
    const char *name;
    cpp_language language;
    bool traditional, stdc_zero, strict_iso, attribute_callback;
    // Which of _Pragma, __STDC__ (a built-in, or defined as 1),
    // __has_builtin are defined.
    bool pragma, stdc, has_builtin;
  };
  // Traditional mode removes _Pragma and __STDC__. The __has_builtin group needs the attribute
  // callback and is missing in assembly even with it.
  const gating_case cases[] = {
      {"plain", lang_zebc17, false, false, false, true, true, true, true},
      {"traditional", lang_zebc17, true, true, false, true, false, false, true},
      {"stdc zero", lang_zebc17, false, true, false, true, true, true, true},
      {"stdc zero but strict", lang_stdc17, false, true, true, true, true, true, true},
      {"no attribute callback", lang_zebc17, false, false, false, false, true, true, false},
      {"assembly", lang_asm, false, false, false, true, true, true, false},
  };
  for (const gating_case &c : cases) {
    SCOPED_TRACE(c.name);
    remake(c.language);
    options().traditional = c.traditional;
    options().stdc_zero_for_system_headers = c.stdc_zero;
    options().strict_iso = c.strict_iso;
    // The new reader does not inherit the callback from the last one, and it must be in place
    // before the built-ins are installed.
    if (c.attribute_callback)
      cpp_reader_callbacks(reader)->has_attribute = has_attribute_answer;
    install_builtins(true);
    auto defined = [&](const char *name) {
      return cpp_macro_defined_p(reader, reinterpret_cast<const unsigned char *>(name),
                                 std::uint32_t(std::strlen(name)));
    };
    EXPECT_EQ(defined("_Pragma"), c.pragma);
    // This tells only whether the name is defined, not in which of its two forms, so the rows with
    // stdc_zero on and off expect the same answer.
    EXPECT_EQ(defined("__STDC__"), c.stdc);
    EXPECT_EQ(defined("__has_builtin"), c.has_builtin);
    // The three attribute macros come and go with __has_builtin, so they share its column.
    EXPECT_EQ(defined("__has_attribute"), c.has_builtin);
    EXPECT_EQ(defined("__has_c_attribute"), c.has_builtin);
    EXPECT_EQ(defined("__has_cpp_attribute"), c.has_builtin);
    // These two depend on none of the settings and must exist in traditional mode and assembly
    // too.
    EXPECT_TRUE(defined("__has_include"));
    EXPECT_TRUE(defined("__COUNTER__"));
  }
}

TEST_F(reader_test, RestoreBuiltin) {
  install_builtins(true);
  cpp_identifier_node *line = node("__LINE__");
  // Kind, flag and value are stripped by hand, so that restoring has to put each of them back.
  cpp_node_set_kind(line, NK_PLAIN);
  line->bits &= ~NODE_WARN;
  line->value.macro = nullptr;
  // Restoring goes by name, while LINE still points at the node found earlier; the checks pass
  // only if both are the same node.
  _cpp_restore_builtin(reader, "__LINE__");
  EXPECT_EQ(cpp_node_get_kind(line), NK_BUILTIN_MACRO);
  EXPECT_EQ(line->value.builtin, BT_SPECLINE);
  EXPECT_NE(line->bits & NODE_WARN, 0u);
}

TEST_F(reader_test, Identifiers) {
  cpp_identifier_node *a = node("alpha");
  EXPECT_EQ(node("alpha"), a);
  // One near miss has the same length and the other is a prefix, so neither comparing lengths nor
  // comparing the first characters would be enough.
  EXPECT_NE(node("alphb"), a);
  EXPECT_NE(node("alph"), a);
  EXPECT_STREQ(cpp_node_name(a), "alpha");
  EXPECT_EQ(cpp_node_name_length(a), 5u);
  EXPECT_EQ(cpp_node_get_kind(a), NK_PLAIN);
  // The spelling pointer comes first, as macro maps read it.
  const char *first_field;
  // Copying the bytes reads the first field without naming it. The pointers themselves are
  // compared, not the text they point to.
  std::memcpy(&first_field, a, sizeof first_field);
  EXPECT_EQ(first_field, cpp_node_name(a));

  EXPECT_EQ(cpp_special_identifier(reader, cpp_special_node::defined_), node("defined"));
  EXPECT_EQ(cpp_special_identifier(reader, cpp_special_node::true_), node("true"));
  EXPECT_EQ(cpp_special_identifier(reader, cpp_special_node::false_), node("false"));
  // The options were never finalized in this test, so these flags must come from making the
  // reader.
  EXPECT_EQ(node("__VA_ARGS__")->bits & 0x01ff0000u, NODE_DIAGNOSTIC);
  EXPECT_EQ(node("__VA_OPT__")->bits & 0x01ff0000u, NODE_DIAGNOSTIC);
  EXPECT_EQ(node("defined")->bits, 0u);
}

// Asking whether a name is a macro must leave the identifier table as it was. The count is taken
// before the question and compared after it.
TEST_F(reader_test, MacroDefinedNeverInserts) {
  auto defined = [&](const char *name) {
    return cpp_macro_defined_p(reader, reinterpret_cast<const unsigned char *>(name),
                               std::uint32_t(std::strlen(name)));
  };
  const std::uint32_t before = cpp_identifier_table(reader)->element_count;
  EXPECT_FALSE(defined("never_seen"));
  EXPECT_EQ(cpp_identifier_table(reader)->element_count, before);
  cpp_identifier_node *plain = node("plain");
  // The name is in the table now, but being known does not make it a macro.
  EXPECT_FALSE(defined("plain"));
  // Only the kind changes and no definition is attached, so the answer must rest on the kind
  // alone. A macro's parameter, tried next, does not count as defined.
  cpp_node_set_kind(plain, NK_USER_MACRO);
  EXPECT_TRUE(defined("plain"));
  cpp_node_set_kind(plain, NK_MACRO_ARG);
  EXPECT_FALSE(defined("plain"));
  install_builtins(true);
  EXPECT_TRUE(defined("__LINE__"));
}

// Returning 1 keeps the walk going; the caller relies on this to count past the first identifier.
int count_identifiers(cpp_preprocessor *, cpp_identifier_node *, void *data) {
  ++*static_cast<int *>(data);
  return 1;
}

// Takes a reader of each language through its whole setup, with the options for module words and
// operator warnings on, so that their marking runs too.
TEST_F(reader_test, ReadersForEveryLanguage) {
  for (int language = 0; language < CPP_LANGUAGE_COUNT; language++) {
    SCOPED_TRACE(cpp_languages[language].name);
    remake(language);
    cpp_reader_callbacks(reader)->has_attribute = has_attribute_answer;
    options().module_control_lines = true;
    options().warn_operator_name_identifiers = true;
    cpp_finalize_options(reader);
    cpp_setup_conversions(reader);
    install_builtins(language != lang_asm);
    int count = 0;
    cpp_for_each_identifier(reader, count_identifiers, &count);
    // A floor rather than an exact count, since the languages define different sets of names.
    EXPECT_GT(count, 20);
    // The list is not cleared between languages, so one diagnostic fails all the later rounds as
    // well; the first language traced is the one to look at.
    EXPECT_TRUE(diagnostics.empty());
  }
}

} // namespace

namespace {

using reader_death_test = reader_test;

TEST_F(reader_death_test, LanguageOutsideTheTable) {
  // CPP_LANGUAGE_COUNT is the first index past the table, and -1 is what cpp_language_by_name
  // gives for an unknown name. Each call dies in a child process, whose error output must mention
  // the function, so the fixture's reader stays usable.
  EXPECT_DEATH(cpp_set_language(reader, CPP_LANGUAGE_COUNT), "cpp_set_language");
  EXPECT_DEATH(cpp_set_language(reader, -1), "cpp_set_language");
}

} // namespace
