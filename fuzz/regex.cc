// Patterns and subjects are outside input wherever a program takes them:
// every pattern must compile or be refused with a code, every search must
// end with a result whose offsets lie inside the subject, and the fastmap
// must never change what a search finds. The quick paths are held against
// the general one: with them switched off a search must give the same
// start, end and groups; and a match anchored at the start found must have
// the length found, while none may start earlier.
//
// Input: a flags byte (regcomp flags in bits 0-3, regexec flags in bits
// 4-5), three bytes of a syntax word for the lower-level interface, the
// pattern's length, the pattern (at most 32 bytes), then the subject (at
// most 64 bytes). Patterns and subjects end at their first NUL.
#include "portability/regex.h"
#include "portability/regex-code.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using namespace regex;

void check(bool condition) {
  if (!condition)
    __builtin_trap();
}

void check_offsets(regoff_t start, regoff_t end, size_t length) {
  check((start == -1 && end == -1) || (start >= 0 && start <= end && size_t(end) <= length));
}

// Whether a search of the whole subject runs out of memory, which regexec
// reports as no match.
bool gives_up(const regex_program *compiled, const std::string &subject, int eflags) {
  regex_program copy = *compiled;
  copy.not_at_line_start = (eflags & REG_NOTBOL) != 0;
  copy.not_at_line_end = (eflags & REG_NOTEOL) != 0;
  int size = int(std::strlen(subject.c_str()));
  regex_registers registers{};
  int with_groups = regex_search(&copy, subject.c_str(), size, 0, size, &registers);
  std::free(registers.starts);
  std::free(registers.ends);
  return with_groups == -2 || regex_search(&copy, subject.c_str(), size, 0, size, nullptr) == -2;
}

void fuzz_posix(const std::string &pattern, const std::string &subject, int cflags, int eflags) {
  regex_program compiled;
  int code = regcomp(&compiled, pattern.c_str(), cflags);
  check(code >= 0 && code < REG_ERPAREN && code != REG_NOMATCH);
  if (code != 0)
    return;
  size_t nmatch = compiled.subexpression_count + 2;
  regmatch_t *match = new regmatch_t[nmatch];
  int found = regexec(&compiled, subject.c_str(), nmatch, match, eflags);
  // Giving up is "no match" too.
  check(found == 0 || found == REG_NOMATCH);
  if (found == 0 && !(cflags & REG_NOSUB)) {
    check(match[0].rm_so >= 0);
    for (size_t i = 0; i < nmatch; ++i)
      check_offsets(match[i].rm_so, match[i].rm_eo, subject.size());
    check(match[nmatch - 1].rm_so == -1);
  }
  // Asking for no offsets takes the other path through regexec.
  int plain = regexec(&compiled, subject.c_str(), 0, nullptr, eflags);
  check(plain == found || gives_up(&compiled, subject, eflags));
  regfree(&compiled);
  delete[] match;
}

// The search's answer against the general path's and against matches
// anchored at each start up to the one found.
void check_model(regex_program *compiled, const std::string &subject) {
  int size = int(subject.size());
  regex_registers quick{}, general{};
  int at = regex_search(compiled, subject.data(), size, 0, size, &quick);
  regex::code::fast_paths() = false;
  int general_at = regex_search(compiled, subject.data(), size, 0, size, &general);
  regex::code::fast_paths() = true;
  if (at != -2 && general_at != -2) {
    check(at == general_at);
    if (at >= 0) {
      check(quick.count == general.count);
      for (uint32_t i = 0; i < quick.count; ++i)
        check(quick.starts[i] == general.starts[i] && quick.ends[i] == general.ends[i]);
    }
  }
  if (at != -2) {
    int last = at >= 0 ? at : size;
    for (int start = 0; start <= last; ++start) {
      int length = regex_match(compiled, subject.data(), size, start, nullptr);
      if (length == -2)
        break;
      if (start < at || at < 0)
        check(length == -1);
      else
        check(length == quick.ends[0] - at);
    }
  }
  std::free(quick.starts);
  std::free(quick.ends);
  std::free(general.starts);
  std::free(general.ends);
}

void fuzz_lower_level(const std::string &pattern, const std::string &subject, uint64_t syntax) {
  regex_set_default_syntax(syntax);
  regex_program with_map{}, without_map{};
  with_map.fastmap = new char[256];
  const char *error = regex_compile_pattern(pattern.data(), pattern.size(), &with_map);
  const char *again = regex_compile_pattern(pattern.data(), pattern.size(), &without_map);
  check((error == nullptr) == (again == nullptr));
  int size = int(subject.size());
  if (!error) {
    regex_registers registers{};
    int at = regex_search(&with_map, subject.data(), size, 0, size, &registers);
    int plain = regex_search(&without_map, subject.data(), size, 0, size, nullptr);
    check(at >= -2 && at <= size);
    check(at == plain || at == -2 || plain == -2);
    if (at >= 0) {
      check(registers.count == with_map.subexpression_count + 1);
      check(registers.starts[0] == at);
      for (uint32_t i = 0; i < registers.count; ++i)
        check_offsets(registers.starts[i], registers.ends[i], subject.size());
      int length = regex_match(&without_map, subject.data(), size, at, nullptr);
      check(length == registers.ends[0] - at || length == -2);
    }
    // Searching backwards from the end finds a start too when there is one.
    int back = regex_search(&without_map, subject.data(), size, size, -size, nullptr);
    check(back >= -2 && back <= size);
    if (back != -2 && plain != -2)
      check((back >= 0) == (plain >= 0));
    std::free(registers.starts);
    std::free(registers.ends);
    check_model(&with_map, subject);
  }
  std::free(with_map.program);
  std::free(without_map.program);
  delete[] with_map.fastmap;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 5)
    return 0;
  int cflags = data[0] & 0xF;
  int eflags = (data[0] >> 4) & 0x3;
  uint64_t syntax =
      (uint64_t(data[1]) | uint64_t(data[2]) << 8 | uint64_t(data[3]) << 16) & 0x3FFFF;
  size_t pattern_length = data[4] % 33;
  data += 5;
  size -= 5;
  if (pattern_length > size)
    pattern_length = size;
  std::string pattern(reinterpret_cast<const char *>(data), pattern_length);
  std::string subject(reinterpret_cast<const char *>(data) + pattern_length,
                      std::min<size_t>(size - pattern_length, 64));
  pattern.resize(std::strlen(pattern.c_str()));
  subject.resize(std::strlen(subject.c_str()));
  fuzz_posix(pattern, subject, cflags, eflags);
  fuzz_lower_level(pattern, subject, syntax);
  return 0;
}
