// Making, setting up and deleting a reader: creation, option
// post-processing, the built-in macro nodes and the named operators.

#include "libpreproc/internal.h"
#include "libpreproc/directives-internal.h"
#include "libpreproc/lex-internal.h"
#include "libpreproc/files-internal.h"
#include "libpreproc/pragma-internal.h"
#include "libpreproc/traditional-internal.h"

#include "portability/alloc-or-die.h"

#include <cstdlib>
#include <cstring>

namespace {

// Gives the buffer obstack a chunk allocator taking size_t. The chunks go back through plain free,
// the release function passed beside it in cpp_new_reader, so this must keep returning memory that
// free accepts.
void *buffer_chunk_alloc(size_t size) {
  return malloc_or_die(size);
}

// One built-in macro: its spelling, the kind stored in the identifier node, and whether
// enter_builtin also sets NODE_WARN on that node.
struct builtin_row {
  const char *name;
  cpp_builtin_kind kind;
  bool always_warn_if_redefined;
};

// In this order: traditional mode enters only the first 18 rows, and the
// last row (__STDC__) only some clients want as a built-in.
constexpr builtin_row builtin_rows[] = {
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
// cpp_install_builtins takes a prefix of the table by count, so where a row stands decides which
// modes get it. The assertion makes anyone who adds a row come back to these counts.
constexpr std::size_t builtin_count = sizeof builtin_rows / sizeof builtin_rows[0];
static_assert(builtin_count == 20);
// Stops short of _Pragma and __STDC__, the last two rows. A row inserted above them for
// traditional mode too must raise this number.
constexpr std::size_t traditional_builtin_count = 18;

struct named_operator_row {
  const char *name;
  cpp_token_kind kind;
};

// Each kind occurs once, so the table reads both ways: mark_named_operators goes from name to
// kind, cpp_named_operator_spelling from kind to name.
constexpr named_operator_row named_operators[] = {
    {"and", CPP_AND_AND}, {"and_eq", CPP_AND_EQ}, {"bitand", CPP_AND},    {"bitor", CPP_OR},
    {"compl", CPP_COMPL}, {"not", CPP_NOT},       {"not_eq", CPP_NOT_EQ}, {"or", CPP_OR_OR},
    {"or_eq", CPP_OR_EQ}, {"xor", CPP_XOR},       {"xor_eq", CPP_XOR_EQ},
};
static_assert(sizeof named_operators / sizeof named_operators[0] == 11);

// The callbacks block is 27 function pointers, every one null until the
// client sets it.
static_assert(sizeof(cpp_client_hooks) == 27 * sizeof(void (*)()));

// The callback-dependent rows that make no sense for assembly.
bool needs_attribute_callback(cpp_builtin_kind kind) {
  // Covers four rows, since __has_attribute and __has_cpp_attribute share BT_HAS_ATTRIBUTE.
  return kind == BT_HAS_ATTRIBUTE || kind == BT_HAS_STD_ATTRIBUTE || kind == BT_HAS_BUILTIN;
}

// Turns the row's identifier into a built-in macro. Used both at installation and by
// _cpp_restore_builtin, so it must work on a node that has been used before; NODE_WARN is only
// added here, not cleared.
void enter_builtin(cpp_preprocessor *reader, const builtin_row &row) {
  cpp_identifier_node *node = _cpp_lookup_identifier(reader, row.name);
  cpp_node_set_kind(node, NK_BUILTIN_MACRO);
  node->value.builtin = row.kind;
  if (row.always_warn_if_redefined)
    node->bits |= NODE_WARN;
}

// Adds FLAGS to whatever bits the nodes have and records the operator each name stands for. The
// operator kind is stored even when FLAGS lacks NODE_OPERATOR, as when the names are only to be
// warned about.
void mark_named_operators(cpp_preprocessor *reader, std::uint32_t flags) {
  for (const named_operator_row &row : named_operators) {
    cpp_identifier_node *node = _cpp_lookup_identifier(reader, row.name);
    node->bits |= flags;
    cpp_node_set_operator_kind(node, row.kind);
  }
}

cpp_identifier_node *module_node(cpp_preprocessor *reader, const char *spelling) {
  cpp_identifier_node *node = _cpp_lookup_identifier(reader, spelling);
  node->bits |= NODE_MODULE;
  return node;
}

// The spellings that end in a space make nodes of their own, distinct from the plain words: an
// identifier read from source cannot contain a space, so "export " does not collide with "export".
// All seven nodes get NODE_MODULE.
void enter_module_nodes(cpp_preprocessor *reader) {
  reader->node_export_directive = module_node(reader, "export ");
  reader->node_export = module_node(reader, "export");
  reader->node_module_directive = module_node(reader, "module ");
  reader->node_module = module_node(reader, "module");
  reader->node_import_directive = module_node(reader, "import ");
  reader->node_import = module_node(reader, "import");
  reader->node_internal_import = module_node(reader, "__import");
}

// The checks are independent and change no option, so one bad target description can raise several
// reports. With precision 64, int 32, char 8 and wchar_t 32 none fires; widening wchar_t to 64
// trips only the last.
void report_sanity_problems(cpp_preprocessor *reader) {
  const cpp_option_block &o = reader->opts;
  if (o.precision > 128)
    cpp_report_error(reader, CPP_DL_ICE,
                     "preprocessor arithmetic has maximum precision of %lu bits; target "
                     "requires %lu bits",
                     128ul, (unsigned long)o.precision);
  if (o.int_bits > o.precision)
    cpp_report_error(reader, CPP_DL_ICE,
                     "CPP arithmetic must be at least as precise as a target %<int%>");
  if (o.char_bits < 8)
    cpp_report_error(reader, CPP_DL_ICE, "target %<char%> is less than 8 bits wide");
  if (o.wchar_bits < o.char_bits)
    cpp_report_error(reader, CPP_DL_ICE, "target %<wchar_t%> is narrower than target %<char%>");
  if (o.int_bits < o.char_bits)
    cpp_report_error(reader, CPP_DL_ICE, "target %<int%> is narrower than target %<char%>");
  if (o.wchar_bits > 32)
    cpp_report_error(reader, CPP_DL_ICE,
                     "CPP on this host cannot handle wide character constants over %lu bits, "
                     "but the target requires %lu bits",
                     32ul, (unsigned long)o.wchar_bits);
}

} // namespace

// Fills in a run record that the caller supplies; only the token array is allocated here, zeroed.
// LIMIT points one past the last token.
void _cpp_alloc_token_run(cpp_token_run *run, unsigned count) {
  run->base = static_cast<cpp_token *>(calloc_or_die(count, sizeof(cpp_token)));
  run->limit = run->base + count;
  run->next = nullptr;
}

cpp_preprocessor *cpp_new_reader(std::int32_t language, string_table *identifiers,
                                 line_map_table *table, string_table *poison_locations) {
  // The file cache quotes sources in other character sets through us.
  cpp_install_converted_source_reader();
  cpp_lexer_init();

  auto *reader = static_cast<cpp_preprocessor *>(calloc_or_die(1, sizeof(cpp_preprocessor)));
  // The defaults must come first, because cpp_set_language then overwrites the options that depend
  // on the language.
  _cpp_set_option_defaults(&reader->opts);
  cpp_set_language(reader, language);

  reader->line_table = table;
  // Derived once, before the client can reach the options through cpp_reader_options.
  reader->state.keep_comments = !reader->opts.drop_comments;
  // Several of these fixed tokens share a type, so the type alone does not tell padding_token from
  // avoid_paste or directive_token, nor eof_token from end_of_argument.
  reader->padding_token.type = CPP_PADDING;
  reader->eof_token.type = CPP_EOF;
  reader->avoid_paste.type = CPP_PADDING;
  reader->end_of_argument.type = CPP_EOF;
  reader->directive_token.type = CPP_PADDING;
  // The first run's record is part of the reader itself; cpp_delete_reader relies on this when it
  // frees the runs.
  _cpp_alloc_token_run(&reader->first_run, cpp_token_run_size);
  reader->current_run = &reader->first_run;
  reader->next_token_slot = reader->first_run.base;
  reader->time_cache = -1;
  reader->time_status = 0;
  reader->forced_location = 0;

  obstack_initialize(&reader->buffer_obstack, 0, 0, buffer_chunk_alloc, free);
  _cpp_init_identifier_tables(reader, identifiers, poison_locations);
  init_directive_names(reader);
  register_builtin_pragmas(reader);
  _cpp_init_op_stack(reader);
  _cpp_create_file_tables(reader);
  return reader;
}

void cpp_delete_reader(cpp_preprocessor *reader) {
  _cpp_destroy_contexts(reader);
  _cpp_free_pushed_macros(reader);
  _cpp_destroy_traditional(reader);
  _cpp_destroy_lexer(reader);
  _cpp_free_op_stack(reader);
  if (reader->deps)
    deps_destroy(reader->deps);
  _cpp_free_file_tables(reader);
  std::free(reader->macro_buffer);
  // A null target releases the whole obstack rather than unwinding to some object in it.
  obstack_free_to(&reader->buffer_obstack, nullptr);
  _cpp_destroy_identifier_tables(reader);
  cpp_close_converters(reader);
  for (cpp_token_run *run = &reader->first_run, *next; run; run = next) {
    // Read before the record holding it is freed. The first record lies inside the reader and goes
    // with it below, so only later records are freed singly, while every run's token array is.
    next = run->next;
    free(run->base);
    if (run != &reader->first_run)
      free(run);
  }
  free(reader);
}

cpp_option_block *cpp_reader_options(cpp_preprocessor *reader) {
  // Points into the reader, so it is valid until cpp_delete_reader. Settings should be in place
  // before cpp_finalize_options, which derives others from them.
  return &reader->opts;
}

cpp_client_hooks *cpp_reader_callbacks(cpp_preprocessor *reader) {
  // Also points into the reader. has_attribute has to be set before cpp_install_builtins, which
  // tests it to decide which rows to enter.
  return &reader->hooks;
}

line_map_table *cpp_get_line_table(cpp_preprocessor *reader) {
  return reader->line_table;
}

void cpp_set_line_table(cpp_preprocessor *reader, line_map_table *table) {
  reader->line_table = table;
}

// Belongs after the client's option changes and before cpp_install_builtins: it can clear the
// traditional option, which selects the rows entered there. It is meant to run once, as the
// expansion_blocked count goes up on each call for preprocessed input.
void cpp_finalize_options(cpp_preprocessor *reader) {
  cpp_option_block &o = reader->opts;
  report_sanity_problems(reader);

  if (o.cplusplus)
    o.warn_traditional = false;

  if (o.preprocessed) {
    // Preprocessed input has had its macros expanded already, unless only directives were
    // processed.
    if (!o.directives_only)
      reader->state.expansion_blocked++;
    o.traditional = false;
    if (o.warn_trigraphs == 2)
      o.warn_trigraphs = !o.trigraphs;
  } else {
    // The value 2 means undecided and becomes the opposite of the trigraphs option: 1 when
    // trigraphs are off, 0 when they are on. Traditional mode then turns both off, so that test
    // has to follow this one.
    if (o.warn_trigraphs == 2)
      o.warn_trigraphs = !o.trigraphs;
    if (o.traditional)
      o.trigraphs = o.warn_trigraphs = false;
  }

  if (o.module_control_lines)
    enter_module_nodes(reader);

  if (o.cplusplus && o.operator_names)
    mark_named_operators(
        reader, NODE_OPERATOR |
                    (o.warn_operator_name_identifiers ? NODE_DIAGNOSTIC | NODE_WARN_OPERATOR : 0));
  else if (o.warn_operator_name_identifiers)
    mark_named_operators(reader, NODE_DIAGNOSTIC | NODE_WARN_OPERATOR);
}

namespace {

// Flags the name without defining it; the lookup creates the node if needed, so a macro that stays
// undefined can carry the warning too.
void mark_warn(cpp_preprocessor *reader, const char *name) {
  _cpp_lookup_identifier(reader, name)->bits |= NODE_WARN;
}

// The standard macros defined from text, by language.
void define_standard_macros(cpp_preprocessor *reader, bool hosted) {
  const cpp_option_block &o = reader->opts;
  // Zero for a language without a version, in which case __STDC_VERSION__ stays undefined. A
  // version of 202002 in a C++ row would give __cplusplus the value 202002L.
  const long version = cpp_languages[o.language].version;
  if (!o.traditional && !(o.stdc_zero_for_system_headers && !o.strict_iso))
    cpp_define_builtin_text(reader, "__STDC__ 1");
  else if (o.cplusplus)
    mark_warn(reader, "__STDC__");
  if (o.cplusplus) {
    cpp_define_macro_formatted(reader, "__cplusplus=%ldL", version);
    mark_warn(reader, "__cplusplus");
    // This and the lang_cxx20 test compare enumerators by order, so a new language must be placed
    // in the enumeration with these ranges in mind.
    if (o.language > lang_cxx98) {
      mark_warn(reader, "__STDC_VERSION__");
      mark_warn(reader, "__STDC_MB_MIGHT_NEQ_WC__");
      if (o.language <= lang_cxx20)
        mark_warn(reader, "__STDCPP_STRICT_POINTER_SAFETY__");
    }
  } else if (o.language == lang_asm) {
    // Tested before the version, so assembly does not get __STDC_VERSION__ whatever its table row
    // holds.
    cpp_define_builtin_text(reader, "__ASSEMBLER__ 1");
  } else if (version) {
    // The C languages' table versions are the values of __STDC_VERSION__.
    cpp_define_macro_formatted(reader, "__STDC_VERSION__=%ldL", version);
  }
  if (o.char16_char32_literals && o.language != lang_zebcxx98 && o.language != lang_cxx98) {
    cpp_define_builtin_text(reader, "__STDC_UTF_16__ 1");
    cpp_define_builtin_text(reader, "__STDC_UTF_32__ 1");
  }
  cpp_define_builtin_text(reader, hosted ? "__STDC_HOSTED__ 1" : "__STDC_HOSTED__ 0");
  cpp_define_builtin_text(reader, "__STDC_EMBED_NOT_FOUND__ 0");
  cpp_define_builtin_text(reader, "__STDC_EMBED_FOUND__ 1");
  cpp_define_builtin_text(reader, "__STDC_EMBED_EMPTY__ 2");
  if (o.objective_c)
    cpp_define_builtin_text(reader, "__OBJC__ 1");
}

} // namespace

void cpp_install_builtins(cpp_preprocessor *reader, bool hosted) {
  const cpp_option_block &o = reader->opts;
  // Normally 19 rows, leaving out __STDC__, which define_standard_macros defines as the text 1.
  // With stdc_zero_for_system_headers and no strict_iso all 20 are entered, and that function
  // skips its text definition under the same condition. Traditional mode takes 18 and gets
  // __STDC__ neither way.
  std::size_t count = builtin_count - 1;
  if (o.traditional)
    count = traditional_builtin_count;
  else if (o.stdc_zero_for_system_headers && !o.strict_iso)
    count = builtin_count;
  for (std::size_t i = 0; i < count; i++) {
    const builtin_row &row = builtin_rows[i];
    if (needs_attribute_callback(row.kind) &&
        (o.language == lang_asm || !reader->hooks.has_attribute))
      continue;
    enter_builtin(reader, row);
  }
  define_standard_macros(reader, hosted);
}

// Searches the full table without regard to mode, callbacks or language, so the caller must know
// that the built-in belongs in this reader. A name that is not in the table is ignored.
void _cpp_restore_builtin(cpp_preprocessor *reader, const char *name) {
  for (const builtin_row &row : builtin_rows)
    if (std::strcmp(row.name, name) == 0) {
      enter_builtin(reader, row);
      return;
    }
}

// Does not depend on the reader's options: CPP_AND_AND gives "and" and CPP_AND gives "bitand" in
// any language. The result is a constant string, not to be freed.
const char *cpp_named_operator_spelling(cpp_token_kind kind) {
  for (const named_operator_row &row : named_operators)
    if (row.kind == kind)
      return row.name;
  return nullptr;
}
