// The reader record and the library's internal (_cpp_) interfaces. Each
// group of fields belongs to the unit that acts on it.
#pragma once

#include "libpreproc/include/preproc.h"
#include "portability/obstack.h"

#include <cstdint>
#include <ctime>

struct directive_table;
struct cpp_input_buffer;
struct cpp_expr_op;
struct cpp_pool_buffer;
struct cpp_file_tables;
struct cpp_token_context;
struct cpp_expansion_pool;
struct cpp_line_note;
struct cpp_pragma_entry;
struct cpp_pushed_macro;
struct cpp_trad_state;

// The bytes of the reader that steer the lexer.
struct cpp_lexer_state {
  unsigned char directive_mode; // 0 none, 1 directive, 2 include-like, 3 #embed operands
  bool skipping_group;
  bool header_name_wanted;
  bool keep_comments;
  bool variadic_names_allowed;
  bool poisoned_allowed;
  unsigned char expansion_blocked; // a counter
  unsigned char gathering_args;
  bool in_pragma_line;
  unsigned char header_token_countdown;
  bool pragma_expands;
  // Tokens are read only for their directives' effects.
  bool discarding_output;
};

constexpr unsigned cpp_token_run_size = 250;

// The #if evaluator's counters and its operator stack, which persists and
// only grows.
struct cpp_expr_state {
  unsigned skip_evaluation;   // non-zero while the operand is not evaluated
  unsigned condition_nesting; // open '(' and unmatched '?'
  cpp_expr_op *stack;
  cpp_expr_op *limit;
  // The name of a line that is exactly "!defined NAME".
  cpp_identifier_node *guard_candidate;
};

// What may make the file an include-guarded one.
struct cpp_guard_state {
  bool valid;
  cpp_identifier_node *controlling_macro;
  location_t controlling_location;
  cpp_identifier_node *guard_defined;
  location_t guard_defined_location;
};

struct cpp_preprocessor {
  cpp_lexer_state state;

  line_map_table *line_table;
  location_t directive_line;
  // The directive being processed, null outside one.
  const directive_table *directive;

  // Token runs.
  cpp_token *next_token_slot;
  cpp_token_run first_run;
  cpp_token_run *current_run;
  unsigned lookahead_count;
  unsigned token_keep_count;

  // Character-set converters; the two reverse ones are made on first use.
  cpp_converter narrow_cset;
  cpp_converter utf8_cset;
  cpp_converter char16_cset;
  cpp_converter char32_cset;
  cpp_converter wide_cset;
  cpp_converter reverse_narrow_cset;
  cpp_converter reverse_utf8_cset;

  // The reproducible-build time cache (status 0 until first use, then a
  // cpp_time_kind or the errno of a failed clock read) and the date and
  // time texts made from it.
  std::time_t time_cache;
  int time_status;
  const unsigned char *date_text;
  const unsigned char *time_text;

  cpp_token padding_token;
  cpp_token eof_token;

  obstack identifier_nodes;
  obstack buffer_obstack;
  // The note array of the last buffer popped, for the next one pushed: a
  // paste or a built-in pushes a buffer per token.
  cpp_line_note *spare_notes;
  std::uint32_t spare_note_capacity;

  cpp_client_hooks hooks;
  // Errors, internal errors and fatal errors reported so far (suppressed
  // ones too), so that a caller can tell whether its step went wrong.
  std::uint64_t errors_reported;

  string_table *identifiers;
  string_table *poison_locations;

  cpp_option_block opts;

  cpp_identifier_node *node_defined;
  cpp_identifier_node *node_true;
  cpp_identifier_node *node_false;
  cpp_identifier_node *node_va_args;
  cpp_identifier_node *node_va_opt;
  // Module keywords: for export, module and import the keyword and the
  // node of the spelling with a blank after it; then __import.
  cpp_identifier_node *node_export;
  cpp_identifier_node *node_export_directive;
  cpp_identifier_node *node_module;
  cpp_identifier_node *node_module_directive;
  cpp_identifier_node *node_import;
  cpp_identifier_node *node_import_directive;
  cpp_identifier_node *node_internal_import;

  // The input buffer stack and the memory pools of token texts.
  cpp_input_buffer *buffer;
  cpp_pool_buffer *aligned_pool;
  cpp_pool_buffer *unaligned_pool;
  cpp_pool_buffer *free_pool;
  cpp_comment_table saved_comments;
  // The token the directive runner leaves for the stream.
  cpp_token directive_token;
  cpp_expr_state expr;
  cpp_guard_state guard;
  // Set while #error/#warning warned once already about the directive.
  bool warned_warning_directive;
  // Whether the last token a directive read was its end.
  bool directive_end_seen;
  // The directive's name token and where it is; the location of the last
  // macro-name operand read.
  const cpp_token *directive_name_token;
  location_t directive_name_location;
  location_t last_name_location;
  // Reused for parameter saving and definition texts.
  unsigned char *macro_buffer;
  std::size_t macro_buffer_size;

  bool owns_identifiers;
  bool owns_poison_locations;

  location_t forced_location;
  location_t main_file_location;
  location_t diagnostic_override_location;

  // Made on first request when a dependency style is set.
  cpp_deps *deps;

  // Search chains: the bracket chain is a suffix of the quote chain.
  cpp_search_dir *quote_include;
  cpp_search_dir *bracket_include;
  cpp_search_dir *embed_include;
  bool quote_ignores_source_dir;
  cpp_file_tables *files;

  // Macro expansion: the context chain (the base context reads the lexer),
  // where the outermost expansion began, and the two marker tokens.
  cpp_token_context *base_context;
  cpp_token_context *context;
  // What expansions make and recycle (macro-expand.cc); made with the base
  // context.
  cpp_expansion_pool *expansion_pool;
  location_t invocation_location;
  cpp_identifier_node *top_most_macro;
  bool about_to_expand;
  bool ignore_pragma_operator;
  // Set at a module name that is an object-like macro: a '.' or ':' read
  // from then on came from an expansion.
  bool module_dot_colon;
  // Nested expansions running on the C stack (macro-internal.h), and
  // whether the current outermost expansion was already told it nests too
  // deeply.
  unsigned expansion_nesting;
  // Function-like expansions whose arguments the reading loop expands
  // ahead (macro-expand.cc), and how many calls of that loop are running,
  // the client's and those nested in the library.
  unsigned pending_expansions;
  unsigned reading_depth;
  // The tokens argument gathering has read one by one: the work nested
  // invocations cost, which must grow in step with their depth.
  std::uint64_t gathered_token_reads;
  // The tokens that went one by one into an argument expanded ahead or
  // from an expanded argument into a substituted row (rows taken over
  // whole do not count): the work of rescanning nested invocations.
  std::uint64_t rescanned_token_moves;
  // Contexts on the stack that replay a macro's tokens: while there are
  // none, no macro is disabled.
  unsigned macro_contexts;
  // Whether one expansion of the current outermost one passed
  // max_expansion_tokens.
  bool expansion_dropped;
  // The next value of __COUNTER__.
  std::uint32_t counter;
  bool nesting_reported;
  cpp_token avoid_paste;
  cpp_token end_of_argument;

  // Pragmas: the registry's top-level chain and the definitions saved by
  // push_macro, newest first.
  cpp_pragma_entry *pragmas;
  cpp_pushed_macro *pushed_macros;
  // Traditional mode's output buffer, overlay and text contexts; made on
  // first use.
  cpp_trad_state *trad;
};

// Identifier tables.
void _cpp_init_identifier_tables(cpp_preprocessor *reader, string_table *identifiers,
                                 string_table *poison_locations);
void _cpp_destroy_identifier_tables(cpp_preprocessor *reader);
string_table_entry *_cpp_alloc_identifier_node(string_table *table);
string_table_entry *_cpp_alloc_poison_entry(string_table *table);
cpp_identifier_node *_cpp_lookup_identifier(cpp_preprocessor *reader, const char *name);

// Built-in macros.
void _cpp_restore_builtin(cpp_preprocessor *reader, const char *name);

// Macro expansion contexts, and lexing one token from TEXT (LENGTH bytes
// with 16 spare bytes after them) at LOCATION: null unless the text is
// exactly that token. The token lives in the token runs.
const cpp_token *_cpp_lex_single_token(cpp_preprocessor *reader, unsigned char *text,
                                       std::size_t length, location_t location);
void _cpp_push_single_token(cpp_preprocessor *reader, const cpp_token &token,
                            cpp_identifier_node *macro);
// Pushes COUNT tokens from TOKENS, which outlive the context, for NODE (by
// default the current context's macro).
void _cpp_enter_token_context(cpp_preprocessor *reader, cpp_identifier_node *node,
                              const cpp_token *tokens, std::size_t count);
int cpp_builtin_macro_expand(cpp_preprocessor *reader, cpp_identifier_node *node,
                             const cpp_token *name, location_t location);
void _cpp_backup_tokens(cpp_preprocessor *reader, unsigned count);
void _cpp_destroy_contexts(cpp_preprocessor *reader);
// The token *INDEX places ahead in the pending macro contexts, innermost
// first; null when they hold fewer, with *INDEX lowered by what they hold.
const cpp_token *_cpp_look_ahead_in_contexts(cpp_preprocessor *reader, unsigned *index);
void _cpp_pop_context(cpp_preprocessor *reader);

// The _Pragma operator whose name was just read, expanded at LOCATION;
// false when its operand is malformed.
bool _cpp_do_pragma_operator(cpp_preprocessor *reader, location_t location);
// While _Pragma runs its pragma the waiting macro contexts are set aside:
// an empty context reads from the lexer until the chain is reinstated,
// dropping whatever was pushed above the empty one.
cpp_token_context *_cpp_install_empty_context(cpp_preprocessor *reader);
void _cpp_reinstate_context(cpp_preprocessor *reader, cpp_token_context *saved);
// Steps back COUNT tokens: any number read from the lexer, one from a
// macro context.
void _cpp_backup_tokens(cpp_preprocessor *reader, unsigned count);
// Pushes copies of COUNT tokens, owned by the context, to be read next.
void _cpp_push_token_copies(cpp_preprocessor *reader, const cpp_token *tokens, std::size_t count);

// Token runs.
void _cpp_alloc_token_run(cpp_token_run *run, unsigned count);

// Options.
void _cpp_set_option_defaults(cpp_option_block *block);

// The tokens of the current macro context when it holds them directly
// (not as pointers); false otherwise.
bool _cpp_direct_context_tokens(cpp_preprocessor *reader, const cpp_token **first,
                                std::size_t *count);
