// Patterns and subjects are outside input wherever a program takes them:
// every pattern must compile or be refused with a code, every search must
// end with a result whose offsets lie inside the subject, and the fastmap
// must never change what a search finds. The quick paths are held against
// the general one: with them switched off a search must give the same
// start, end and groups; and a match anchored at the start found must have
// the length found, while none may start earlier.
//
// The same bytes also spell a small extended pattern over "a", "b", ".",
// groups, alternatives, "*", "+", "?" and back-references, and a short
// subject over "a", "b" and "c"; where that pattern is well formed its
// match must be the one a plain backtracking model finds: the leftmost
// start, and from it the longest of all ways through.
//
// Input: a flags byte (regcomp flags in bits 0-3, regexec flags in bits
// 4-5), three bytes of a syntax word for the lower-level interface, the
// pattern's length, the pattern (at most 32 bytes), then the subject (at
// most 64 bytes). Patterns and subjects end at their first NUL.
#include "portability/regex.h"
#include "portability/regex-code.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// The model: a pattern tree and a matcher that tries every way through it.
// A loop may take an empty iteration only as its first or while its
// minimum is not reached, and ends after one; a group keeps the text of
// its last iteration; a back-reference to a group not set fails.
struct model_node {
  enum kind_t { byte, any, group, alternatives, sequence, loop, back_reference } kind;
  char c = 0;
  int number = 0, min = 0, max = 0;
  std::vector<std::unique_ptr<model_node>> parts;
};

class model_parser {
public:
  explicit model_parser(const std::string &pattern) : text_(pattern) {}
  // Null when the pattern is outside what the model knows.
  std::unique_ptr<model_node> parse() {
    auto tree = alternatives();
    return tree && at_ == text_.size() ? std::move(tree) : nullptr;
  }
  int groups() const { return groups_; }

private:
  std::unique_ptr<model_node> alternatives() {
    auto node = std::make_unique<model_node>();
    node->kind = model_node::alternatives;
    for (;;) {
      auto branch = sequence();
      if (!branch)
        return nullptr;
      node->parts.push_back(std::move(branch));
      if (at_ < text_.size() && text_[at_] == '|') {
        ++at_;
        continue;
      }
      return node;
    }
  }
  std::unique_ptr<model_node> sequence() {
    auto node = std::make_unique<model_node>();
    node->kind = model_node::sequence;
    while (at_ < text_.size() && text_[at_] != '|' && text_[at_] != ')') {
      auto atom = this->atom();
      if (!atom)
        return nullptr;
      if (at_ < text_.size() && std::strchr("*+?", text_[at_])) {
        auto loop = std::make_unique<model_node>();
        loop->kind = model_node::loop;
        loop->min = text_[at_] == '+';
        loop->max = text_[at_] == '?' ? 1 : INT32_MAX;
        loop->parts.push_back(std::move(atom));
        atom = std::move(loop);
        ++at_;
        if (at_ < text_.size() && std::strchr("*+?", text_[at_]))
          return nullptr;
      }
      node->parts.push_back(std::move(atom));
    }
    // Empty branches are left out: their reading differs between syntaxes.
    return node->parts.empty() ? nullptr : std::move(node);
  }
  std::unique_ptr<model_node> atom() {
    auto node = std::make_unique<model_node>();
    char c = text_[at_++];
    if (c == 'a' || c == 'b') {
      node->kind = model_node::byte;
      node->c = c;
    } else if (c == '.') {
      node->kind = model_node::any;
    } else if (c == '\\' && at_ < text_.size() && text_[at_] >= '1' && text_[at_] <= '9') {
      node->kind = model_node::back_reference;
      node->number = text_[at_++] - '0';
      if (!(closed_ & 1u << node->number))
        return nullptr;
    } else if (c == '(') {
      node->kind = model_node::group;
      node->number = ++groups_;
      auto inside = alternatives();
      if (!inside || at_ >= text_.size() || text_[at_] != ')')
        return nullptr;
      ++at_;
      if (node->number < 32)
        closed_ |= 1u << node->number;
      node->parts.push_back(std::move(inside));
    } else {
      return nullptr;
    }
    return node;
  }

  const std::string &text_;
  size_t at_ = 0;
  int groups_ = 0;
  // The groups closed so far, by bit: a back-reference may name only them.
  uint32_t closed_ = 0;
};

using model_groups = std::array<std::pair<int, int>, 10>;
using model_next = std::function<void(int, const model_groups &)>;

class model_matcher {
public:
  explicit model_matcher(const std::string &subject) : s_(subject) {}
  bool gave_up() const { return calls_ > 400000; }
  // The end of the longest match from `start`, or -1.
  int longest(const model_node &root, int start) {
    int best = -1;
    model_groups groups;
    groups.fill({-1, -1});
    match(root, start, groups, [&](int end, const model_groups &) { best = std::max(best, end); });
    return best;
  }

private:
  void match(const model_node &n, int pos, const model_groups &g, const model_next &next) {
    if (++calls_ > 400000)
      return;
    const int size = int(s_.size());
    switch (n.kind) {
    case model_node::byte:
      if (pos < size && s_[size_t(pos)] == n.c)
        next(pos + 1, g);
      return;
    case model_node::any:
      if (pos < size)
        next(pos + 1, g);
      return;
    case model_node::back_reference: {
      auto [from, to] = g[size_t(n.number)];
      if (from < 0 || pos + (to - from) > size ||
          s_.compare(size_t(pos), size_t(to - from), s_, size_t(from), size_t(to - from)) != 0)
        return;
      next(pos + (to - from), g);
      return;
    }
    case model_node::group:
      match(*n.parts[0], pos, g, [&](int end, const model_groups &inner) {
        model_groups set = inner;
        set[size_t(n.number)] = {pos, end};
        next(end, set);
      });
      return;
    case model_node::alternatives:
      for (const auto &part : n.parts)
        match(*part, pos, g, next);
      return;
    case model_node::sequence:
      sequence(n, 0, pos, g, next);
      return;
    case model_node::loop:
      loop(n, 0, pos, g, next);
      return;
    }
  }
  void sequence(const model_node &n, size_t i, int pos, const model_groups &g,
                const model_next &next) {
    if (i == n.parts.size()) {
      next(pos, g);
      return;
    }
    match(*n.parts[i], pos, g,
          [&](int end, const model_groups &after) { sequence(n, i + 1, end, after, next); });
  }
  void loop(const model_node &n, int count, int pos, const model_groups &g,
            const model_next &next) {
    if (count >= n.min)
      next(pos, g);
    if (count >= n.max)
      return;
    match(*n.parts[0], pos, g, [&](int end, const model_groups &after) {
      if (end != pos) {
        loop(n, count + 1, end, after, next);
      } else if (count < n.min || count == 0) {
        if (count + 1 >= n.min)
          next(end, after);
        else
          loop(n, count + 1, end, after, next);
      }
    });
  }

  const std::string &s_;
  long calls_ = 0;
};

// The small pattern and subject the input's bytes spell, held against the
// model.
void check_against_model(const std::string &pattern_bytes, const std::string &subject_bytes) {
  static const char *const tokens[] = {"a", "b", ".", "*", "+", "?", "(", ")", "|", "\\1", "\\2",
                                       "a", "(", "b"};
  std::string pattern, subject;
  for (size_t i = 0; i < pattern_bytes.size() && i < 12; ++i)
    pattern += tokens[uint8_t(pattern_bytes[i]) % std::size(tokens)];
  for (size_t i = 0; i < subject_bytes.size() && i < 12; ++i)
    subject += "abc"[uint8_t(subject_bytes[i]) % 3];
  model_parser parser(pattern);
  std::unique_ptr<model_node> tree = parser.parse();
  if (!tree || parser.groups() > 9)
    return;
  regex_program compiled;
  if (regcomp(&compiled, pattern.c_str(), REG_EXTENDED) != 0)
    __builtin_trap();
  model_matcher model(subject);
  int start = -1, end = -1;
  for (int at = 0; at <= int(subject.size()) && start < 0; ++at) {
    int longest = model.longest(*tree, at);
    if (longest >= 0) {
      start = at;
      end = longest;
    }
  }
  regmatch_t match[1];
  int found = regexec(&compiled, subject.c_str(), 1, match, 0);
  if (!model.gave_up() && !gives_up(&compiled, subject, 0)) {
    check((found == 0) == (start >= 0));
    if (found == 0)
      check(match[0].rm_so == start && match[0].rm_eo == end);
  }
  regfree(&compiled);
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
  check_against_model(pattern, subject);
  return 0;
}
