// The POSIX entry points, the historical pair over one process-wide pattern,
// and the lower-level compile call, all over the compiler and the search.
#include "portability/regex-code.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace regex {
namespace {

// Indexed directly by result code, so the order must follow regex_error_code: entry 8, for
// REG_EPAREN, is the text about an unmatched opening parenthesis.
const char *const error_texts[] = {
    "Success",
    "No match",
    "Invalid regular expression",
    "Invalid collation character",
    "Invalid character class name",
    "Trailing backslash",
    "Invalid back reference",
    "Unmatched [ or [^",
    "Unmatched ( or \\(",
    "Unmatched \\{",
    "Invalid content of \\{\\}",
    "Invalid range end",
    "Memory exhausted",
    "Invalid preceding regular expression",
    "Premature end of regular expression",
    "Regular expression too big",
    "Unmatched ) or \\)",
};
static_assert(sizeof error_texts / sizeof error_texts[0] == REG_ERPAREN + 1);

// Frees the buffers but not the struct, which belongs to the caller. Nulling the pointers means a
// repeated call frees only nulls, which does nothing.
void release(regex_program *compiled) {
  std::free(compiled->program);
  std::free(compiled->fastmap);
  std::free(compiled->translate);
  compiled->program = nullptr;
  compiled->fastmap = nullptr;
  compiled->translate = nullptr;
  compiled->allocated = compiled->used = 0;
}

// The pattern of re_comp and re_exec.
regex_program &process_pattern() {
  // Starts out zeroed, so a null program means that no pattern has been compiled yet.
  static regex_program pattern{};
  return pattern;
}

} // namespace

// Whatever the struct held is overwritten without being freed, so a pattern compiled earlier needs
// regfree before its struct is used again.
int regcomp(regex_program *compiled, const char *pattern, int cflags) {
  *compiled = regex_program{};
  // Without a fastmap the pattern still works, only slower.
  compiled->fastmap = static_cast<char *>(std::malloc(256));
  if (cflags & REG_ICASE) {
    compiled->translate = static_cast<unsigned char *>(std::malloc(256));
    if (!compiled->translate) {
      release(compiled);
      return REG_ESPACE;
    }
    // The loop stays within 0 to 255, values isupper accepts, and folds by the locale in force at
    // compile time: in ASCII, entry 65 (A) becomes 97 (a).
    for (int c = 0; c < 256; ++c)
      compiled->translate[c] = uint8_t(isupper(c) ? tolower(c) : c);
  }
  uint64_t syntax = cflags & REG_EXTENDED ? posix_extended_syntax : posix_basic_syntax;
  if (cflags & REG_NEWLINE) {
    // Dot stops matching newline and negated lists exclude it: the basic word 0x102C6 becomes
    // 0x10286, then 0x10386.
    syntax &= ~uint64_t(syntax_dot_newline);
    syntax |= syntax_hat_lists_not_newline;
    compiled->newline_anchors = 1;
  }
  // The field is one bit wide: storing the masked value 8 directly would keep only its low bit, 0.
  compiled->no_subexpression_report = (cflags & REG_NOSUB) != 0;
  int code = code::compile(pattern, std::strlen(pattern), syntax, compiled);
  if (code != REG_NOERROR) {
    release(compiled);
    // The POSIX interface has one code for unbalanced parentheses.
    return code == REG_ERPAREN ? REG_EPAREN : code;
  }
  if (compiled->fastmap && regex_compile_fastmap(compiled) == -2) {
    std::free(compiled->fastmap);
    compiled->fastmap = nullptr;
  }
  return REG_NOERROR;
}

int regexec(const regex_program *compiled, const char *string, size_t nmatch, regmatch_t match[],
            int eflags) {
  // Execution flags live in the program struct, so they are set on a copy and the caller's pattern
  // stays unchanged. The copy shares the heap buffers and must not be released.
  regex_program copy = *compiled;
  copy.not_at_line_start = (eflags & REG_NOTBOL) != 0;
  copy.not_at_line_end = (eflags & REG_NOTEOL) != 0;
  copy.register_mode = regex_registers_fixed;
  // Every failure to answer, lack of memory included, is "no match": the
  // caller asks only whether the string matches.
  size_t length = std::strlen(string);
  if (length > INT_MAX)
    return REG_NOMATCH;
  int size = int(length);
  int found;
  if (copy.no_subexpression_report || nmatch == 0) {
    found = regex_search(&copy, string, size, 0, size, nullptr);
  } else {
    // Entries beyond the pattern's subexpressions need no registers.
    size_t used = nmatch < copy.subexpression_count + 1 ? nmatch : copy.subexpression_count + 1;
    // One block holds the starts and then the ends. With nmatch 10 and two subexpressions, used is
    // 3: six offsets are allocated, and on a match entries 3 to 9 are set to -1.
    auto *offsets = static_cast<regoff_t *>(std::malloc(2 * used * sizeof(regoff_t)));
    if (!offsets)
      return REG_NOMATCH;
    regex_registers registers = {uint32_t(used), offsets, offsets + used};
    found = regex_search(&copy, string, size, 0, size, &registers);
    if (found >= 0)
      for (size_t i = 0; i < nmatch; ++i) {
        match[i].rm_so = i < used ? registers.starts[i] : -1;
        match[i].rm_eo = i < used ? registers.ends[i] : -1;
      }
    std::free(offsets);
  }
  return found >= 0 ? REG_NOERROR : REG_NOMATCH;
}

size_t regerror(int code, const regex_program *, char *buffer, size_t size) {
  if (code < 0 || code > REG_ERPAREN)
    std::abort();
  const char *text = error_texts[code];
  size_t length = std::strlen(text) + 1;
  if (size > 0) {
    // For "No match" length is 9: a buffer of 5 gets "No m" and the NUL, yet 9 is returned, so a
    // caller can ask with size 0 and then allocate.
    size_t copied = length <= size ? length - 1 : size - 1;
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
  }
  return length;
}

void regfree(regex_program *compiled) {
  release(compiled);
}

// A pattern that fails to compile leaves the previous one in place, so that
// a later null pattern answers for a pattern that really exists.
const char *re_comp(const char *pattern) {
  regex_program &current = process_pattern();
  if (!pattern)
    return current.program ? nullptr : "No previous regular expression";
  regex_program fresh{};
  fresh.program = static_cast<unsigned char *>(std::malloc(200));
  fresh.fastmap = static_cast<char *>(std::malloc(256));
  if (!fresh.program || !fresh.fastmap) {
    release(&fresh);
    return error_texts[REG_ESPACE];
  }
  fresh.allocated = 200;
  fresh.newline_anchors = 1;
  int code = code::compile(pattern, std::strlen(pattern), code::default_syntax(), &fresh);
  if (code != REG_NOERROR) {
    release(&fresh);
    return error_texts[code];
  }
  // The old buffers are freed first, since the assignment overwrites the pointers to them. It then
  // hands over those of fresh, which must not be released afterwards.
  release(&current);
  current = fresh;
  return nullptr;
}

int re_exec(const char *string) {
  size_t length = std::strlen(string);
  if (length > INT_MAX)
    return 0;
  int size = int(length);
  return regex_search(&process_pattern(), string, size, 0, size, nullptr) >= 0;
}

// No field is reset and nothing is freed here on failure, so the struct must be initialised
// beforehand and its buffers stay the caller's to release.
const char *regex_compile_pattern(const char *pattern, size_t length, regex_program *compiled) {
  int code = code::compile(pattern, length, code::default_syntax(), compiled);
  return code == REG_NOERROR ? nullptr : error_texts[code];
}

// Affects later re_comp and regex_compile_pattern calls; regcomp picks its own syntax word.
uint64_t regex_set_default_syntax(uint64_t syntax) {
  uint64_t previous = code::default_syntax();
  code::default_syntax() = syntax;
  return previous;
}

void regex_set_registers(regex_program *compiled, regex_registers *registers, uint32_t count,
                         regoff_t *starts, regoff_t *ends) {
  if (count > 0) {
    compiled->register_mode = regex_registers_reallocate;
    registers->count = count;
    registers->starts = starts;
    registers->ends = ends;
  } else {
    // The old array pointers are dropped, not freed.
    compiled->register_mode = regex_registers_unallocated;
    registers->count = 0;
    registers->starts = registers->ends = nullptr;
  }
}

} // namespace regex
