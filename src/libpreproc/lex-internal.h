// The lexer's records: input buffers with their line notes, the memory
// pools token texts come from, and the internal entry points shared by the
// line cleaner, the direct lexer, the literal scanners and the token stream.
#pragma once

#include "libpreproc/include/cpp-literals.h"
#include "libpreproc/internal.h"

#include <cstddef>
#include <cstdint>

struct cpp_source_file;

// A place where cleaning changed the text or saw something to warn about.
struct cpp_line_note {
  const unsigned char *pos;
  std::uint32_t kind;
};

// Buffer flags.
constexpr unsigned char BUFFER_NEEDS_LINE = 1;
constexpr unsigned char BUFFER_WARNED_LINE_COMMENT = 2;
constexpr unsigned char BUFFER_PREPROCESSED_TEXT = 4;
constexpr unsigned char BUFFER_STOP_AT_END = 8;
// The code that pushed the buffer pops it: its end reads as the end of the
// input for as long as it stays, and reading never runs on into the buffer
// below (a _Pragma line whose end a macro call swallowed).
constexpr unsigned char BUFFER_OWNER_POPS = 16;

// One input on the reader's buffer stack. The byte at text_end is always
// a newline or a carriage return, and at least 16 bytes from text_end on
// are addressable: the line scan loads 16 bytes at a time.
struct cpp_input_buffer {
  const unsigned char *cursor;
  const unsigned char *line_start;
  unsigned char *next_line_start;
  unsigned char *text;
  unsigned char *text_end;
  void *to_free;
  cpp_line_note *notes;
  std::uint32_t next_note;
  std::uint32_t note_count;
  std::uint32_t note_capacity;
  cpp_input_buffer *below;
  cpp_source_file *file;
  const unsigned char *timestamp_text; // __TIMESTAMP__, made on first use
  void *cond_stack;
  unsigned char flags;
  unsigned char system_header_kind;
  // For a file's buffer: the line table's include depth once it was
  // entered; line markers in it may not leave below that.
  std::uint32_t entry_depth;
};

// A pool block; its header sits right after its data, in one allocation.
struct cpp_pool_buffer {
  cpp_pool_buffer *next;
  unsigned char *base;
  unsigned char *front;
  unsigned char *limit;
};
inline std::size_t pool_room(const cpp_pool_buffer *block) {
  return std::size_t(block->limit - block->front);
}

// Horizontal whitespace as the lexer sees it: NUL counts.
constexpr bool lex_hspace_p(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0';
}
constexpr bool lex_idstart_p(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool lex_idchar_p(unsigned char c) {
  return lex_idstart_p(c) || (c >= '0' && c <= '9');
}
// One past the newline that ends the current cleaned line.
inline const unsigned char *current_line_limit(const cpp_input_buffer *buffer) {
  return buffer->notes[buffer->note_count - 1].pos;
}

// The newest ordinary map, or null before the first.
inline const ordinary_line_map *last_ordinary_map(const line_map_table *table) {
  return LINEMAPS_ORDINARY_USED(table) ? LINEMAPS_LAST_ORDINARY_MAP(table) : nullptr;
}
// The line number of the line table's current line; 0 before any map.
inline linenum_type current_source_line(const line_map_table *table) {
  const ordinary_line_map *map = last_ordinary_map(table);
  return map ? SOURCE_LINE(map, table->highest_line) : 0;
}

// Line cleaning and buffers.
void cpp_clean_next_line(cpp_preprocessor *reader);
void _cpp_process_line_notes(cpp_preprocessor *reader, bool in_comment);
bool _cpp_load_fresh_line(cpp_preprocessor *reader);
// Forgets what an earlier reader or input left in the process-wide lexer
// state; run for every new reader.
void cpp_lexer_init();
// How many continuation bytes after an invalid lead byte its warning
// already covered; process-wide, like the open bidirectional contexts.
extern unsigned invalid_utf8_covered;
// Frees the buffers, pools and saved comments when the reader goes.
void _cpp_destroy_lexer(cpp_preprocessor *reader);
void _cpp_pop_input_buffer(cpp_preprocessor *reader);
// Pops the buffer whose end the lexer has reached, unless its owner pops it.
void _cpp_pop_ended_buffer(cpp_preprocessor *reader);
void _cpp_do_file_change(cpp_preprocessor *reader, lc_reason reason, const char *file_name,
                         linenum_type line, unsigned system_header_kind);

// The first '\n', '\r', '\\' or '?' at or after S; the text must hold one.
const unsigned char *_cpp_search_line(const unsigned char *s);
const unsigned char *_cpp_search_line_portable(const unsigned char *s);
#if defined(__SSE2__)
const unsigned char *_cpp_search_line_sse2(const unsigned char *s);
#endif

// Pools.
cpp_pool_buffer *_cpp_take_buffer(cpp_preprocessor *reader, std::size_t size);
cpp_pool_buffer *_cpp_extend_buffer(cpp_preprocessor *reader, cpp_pool_buffer *block,
                                    std::size_t min_extra);
unsigned char *_cpp_grow_buffer(cpp_preprocessor *reader, cpp_pool_buffer **block,
                                std::size_t min_extra);
void _cpp_release_buffers(cpp_preprocessor *reader, cpp_pool_buffer *chain);
void _cpp_free_buffers(cpp_pool_buffer *chain);
unsigned char *_cpp_bump_alloc(cpp_preprocessor *reader, std::size_t size);
unsigned char *_cpp_bump_alloc_bytes(cpp_preprocessor *reader, std::size_t size);
unsigned char *_cpp_keep_buffer_part(cpp_preprocessor *reader, std::size_t size);
unsigned char *_cpp_save_bytes(cpp_preprocessor *reader, const unsigned char *bytes,
                               std::size_t length);

// The direct lexer.
cpp_token *_cpp_scan_token(cpp_preprocessor *reader);
bool identifier_char_here_p(cpp_preprocessor *reader, bool first, cpp_normalization_state *state);
// The identifier from START: the fast form hashes plain ASCII names; the
// slow form is entered with the cursor past a first character that
// identifier_char_here_p accepted.
cpp_identifier_node *scan_identifier(cpp_preprocessor *reader, const unsigned char *start,
                                     bool slow, cpp_normalization_state *state,
                                     cpp_identifier_node **written_as);
// The pp-number whose first character is just before the cursor.
void scan_pp_number(cpp_preprocessor *reader, cpp_counted_string *str,
                    cpp_normalization_state *state);
void check_lexed_identifier(cpp_preprocessor *reader, cpp_identifier_node *node);
void warn_unnormalized_spelling(cpp_preprocessor *reader, cpp_token *token,
                                const cpp_normalization_state &state, bool identifier);
const unsigned char *warn_invalid_utf8_sequence(cpp_preprocessor *reader);
bool cpp_bidi_checking(const cpp_preprocessor *reader);
// Skips a valid UTF-8 character up to U+10FFFF at the cursor or warns
// about the bytes there; classifies a 0xE2 sequence as a possible control.
// For literals and comments, which only look at bytes at or above 0x80.
void _cpp_examine_high_byte(cpp_preprocessor *reader);
// True when the comment text from START (after its opening) to END (the
// lexer's position after the comment) counts as a fallthrough comment.
bool fallthrough_comment_p(cpp_preprocessor *reader, const unsigned char *start,
                           const unsigned char *end, bool block);

// Literals.
void scan_quoted_literal(cpp_preprocessor *reader, cpp_token *token, const unsigned char *start);

// Bidirectional controls.
// Drops the open contexts and the stack's heap part.
void bidi_reset();
int get_bidi_utf8_1(cpp_preprocessor *reader, const unsigned char *p, location_t *location);
int bidi_kind_of_ucn_escape(const unsigned char *p, bool is_upper_u, const unsigned char **end);
int bidi_kind_of_named_escape(cpp_preprocessor *reader, const unsigned char *p,
                              location_t *location);
location_t get_location_for_byte_range_in_cur_line(cpp_preprocessor *reader, const unsigned char *p,
                                                   std::size_t n);
void warn_bidi_control_char(cpp_preprocessor *reader, int kind, bool is_ucn, location_t location);
void warn_unpaired_bidi_at_close(cpp_preprocessor *reader, const unsigned char *position);
// Classifies the escape at P (its backslash) and reports a control found.
void _cpp_check_bidi_escape(cpp_preprocessor *reader, const unsigned char *p);

// The token stream.
cpp_token *_cpp_lex_token(cpp_preprocessor *reader);
// Null when the client may take tokens from READER; otherwise the end of
// input for the refused request. A traditional reader's lines are text and
// its macros text records: it is read through its output buffer, and only
// its directives, which lex the line laid over their buffer, take tokens
// from it.
const cpp_token *_cpp_refused_token_request(cpp_preprocessor *reader);
// Where text would be read as tokens (a client's request above, a
// traditional macro met by token expansion): reports the internal error
// and gives the end of input.
[[gnu::cold]] const cpp_token *_cpp_refuse_text_as_tokens(cpp_preprocessor *reader);
cpp_token *_cpp_next_temporary_token(cpp_preprocessor *reader);
void backup_lexer_tokens(cpp_preprocessor *reader, unsigned count);
// Called where nothing in the reader holds a token of the line: lexing
// goes on in the second run, behind the run before it, and the older runs
// are written over next. True when it did so (the line had filled more
// than two runs); a line's runs then stay at a few however long it is.
bool _cpp_reuse_token_runs(cpp_preprocessor *reader);
// Runs the directive on the line the '#' token starts; 0 when the line is
// no directive.
int _cpp_dispatch_directive(cpp_preprocessor *reader, bool indented);
// Skips the block comment whose '*' is at the cursor, across lines; true
// when the input ends inside it, with the cursor on the input's final
// newline.
bool _cpp_skip_block_comment(cpp_preprocessor *reader);
