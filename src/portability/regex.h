// Regular expressions with the POSIX interface, two historical entry points
// over one process-wide pattern, and a lower-level compile-and-search
// interface that takes any syntax word. A pattern compiles to byte code for
// a backtracking matcher; a first-byte map lets searches skip start
// positions. Nothing here recurses on the pattern's nesting or the
// subject's length, and running out of memory is a result, never an exit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace regex {

// The syntax word: what the pattern's characters mean.
enum syntax_bits : uint64_t {
  syntax_backslash_escape_in_lists = 0x1,
  syntax_backslash_plus_question = 0x2, // "\+" and "\?" operate, "+" and "?" are plain
  syntax_char_classes = 0x4,
  syntax_context_independent_anchors = 0x8,
  syntax_context_independent_ops = 0x10,
  syntax_context_invalid_ops = 0x20,
  syntax_dot_newline = 0x40,
  syntax_dot_not_null = 0x80,
  syntax_hat_lists_not_newline = 0x100,
  syntax_intervals = 0x200,
  syntax_limited_ops = 0x400,
  syntax_newline_alternates = 0x800,
  syntax_plain_braces = 0x1000,
  syntax_plain_parens = 0x2000,
  syntax_no_back_references = 0x4000,
  syntax_plain_bar = 0x8000,
  syntax_invalid_range_end_error = 0x10000,
  syntax_unmatched_close_paren_ordinary = 0x20000,
};

inline constexpr uint64_t posix_basic_syntax = 0x102C6;
inline constexpr uint64_t posix_extended_syntax = 0x3B2FC;

// Compile flags and execution flags of regcomp and regexec.
inline constexpr int REG_EXTENDED = 1;
inline constexpr int REG_ICASE = 2;
inline constexpr int REG_NEWLINE = 4;
inline constexpr int REG_NOSUB = 8;
inline constexpr int REG_NOTBOL = 1;
inline constexpr int REG_NOTEOL = 2;

// Result codes; regerror gives their texts.
enum regex_error_code : int {
  REG_NOERROR = 0,
  REG_NOMATCH = 1,
  REG_BADPAT = 2,
  REG_ECOLLATE = 3,
  REG_ECTYPE = 4,
  REG_EESCAPE = 5,
  REG_ESUBREG = 6,
  REG_EBRACK = 7,
  REG_EPAREN = 8,
  REG_EBRACE = 9,
  REG_BADBR = 10,
  REG_ERANGE = 11,
  REG_ESPACE = 12,
  REG_BADRPT = 13,
  REG_EEND = 14,
  REG_ESIZE = 15,
  REG_ERPAREN = 16,
};

// The largest bound an interval may give.
inline constexpr int regex_max_repetitions = 32767;

// Register modes of a compiled pattern: how a search treats the caller's
// registers.
enum regex_register_mode : uint8_t {
  regex_registers_unallocated = 0, // allocate them
  regex_registers_reallocate = 1,  // grow them when too small
  regex_registers_fixed = 2,       // use them as they are
};

// A compiled pattern (regex_t of the POSIX interface).
struct regex_program {
  unsigned char *program;   // the byte code (heap)
  uint64_t allocated;       // bytes allocated for it
  uint64_t used;            // bytes in use
  uint64_t syntax;          // the syntax word it was compiled with
  char *fastmap;            // 256 first-byte entries, or null
  unsigned char *translate; // 256-byte translation (case folding), or null
  uint64_t subexpression_count;
  uint8_t can_match_empty : 1;
  uint8_t register_mode : 2;
  uint8_t fastmap_valid : 1;
  uint8_t no_subexpression_report : 1;
  uint8_t not_at_line_start : 1;
  uint8_t not_at_line_end : 1;
  uint8_t newline_anchors : 1;
};
using regex_t = regex_program;
using regoff_t = int32_t;

struct regmatch_t {
  regoff_t rm_so;
  regoff_t rm_eo;
};

// Match registers of the lower-level interface; entry 0 is the whole match,
// -1 marks a subexpression that took no part.
struct regex_registers {
  uint32_t count;
  regoff_t *starts;
  regoff_t *ends;
};

// The POSIX interface.
int regcomp(regex_program *compiled, const char *pattern, int cflags);
int regexec(const regex_program *compiled, const char *string, size_t nmatch, regmatch_t match[],
            int eflags);
// Copies the code's text (cut to fit, always terminated when size > 0) and
// returns its length plus 1. A code outside 0 to 16 aborts.
size_t regerror(int code, const regex_program *compiled, char *buffer, size_t size);
void regfree(regex_program *compiled);

// The historical interface over one process-wide pattern. re_comp returns
// null or an error text; a null pattern keeps the previous one.
const char *re_comp(const char *pattern);
// 1 when the process-wide pattern matches somewhere in the string, else 0.
int re_exec(const char *string);

// The lower-level interface. Compiling takes the process-wide default
// syntax (initially 0) and returns null or an error text.
const char *regex_compile_pattern(const char *pattern, size_t length, regex_program *compiled);
uint64_t regex_set_default_syntax(uint64_t syntax);
// Hands caller-owned register arrays to a compiled pattern; a count of 0
// leaves the search to allocate them.
void regex_set_registers(regex_program *compiled, regex_registers *registers, uint32_t count,
                         regoff_t *starts, regoff_t *ends);

// Searches start positions from `start` over `range` (negative to search
// backwards); returns the first position where a match starts, -1 when
// there is none, or -2 when memory ran out.
int regex_search(regex_program *compiled, const char *string, int size, int start, int range,
                 regex_registers *registers);
// The same over a subject given in two parts; matches never reach beyond
// the position `stop`.
int regex_search_two(regex_program *compiled, const char *string1, int size1, const char *string2,
                     int size2, int start, int range, regex_registers *registers, int stop);
// A match anchored at `position`: its length, -1 when there is none, or -2
// when memory ran out.
int regex_match(regex_program *compiled, const char *string, int size, int position,
                regex_registers *registers);
int regex_match_two(regex_program *compiled, const char *string1, int size1, const char *string2,
                    int size2, int position, regex_registers *registers, int stop);
// Fills the compiled pattern's fastmap: 0, or -2 when memory runs out.
int regex_compile_fastmap(regex_program *compiled);

} // namespace regex
