// Reader of the AArch64 definition file: one record per line, words
// separated by blanks, a double-quoted text as one word, '#' lines ignored.
// A record's first word says its kind; after the fixed fields, a keyword
// word ("on", "adds", "needs", ...) starts the list that the following
// words fill.
#include "definitions.h"

#include "portability/char-classes.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace isagen {

namespace {

// Holds the file name by reference, so that string must outlive the reader. A failure is reported
// and remembered in ok but does not stop the reading, so one run can report faults on several
// lines.
struct reader {
  const std::string &file;
  int line;
  bool ok = true;

  void fail(const std::string &message) {
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, message.c_str());
    ok = false;
  }
};

// The quotes are stripped from the text, so this flag is what keeps a quoted "on" from being taken
// for a keyword.
struct word {
  std::string text;
  bool quoted;
};

std::vector<word> split_words(const std::string &text, reader &r) {
  std::vector<word> words;
  size_t i = 0;
  while (i < text.size()) {
    if (is_space_char(text[i])) {
      i++;
      continue;
    }
    if (text[i] == '"') {
      size_t end = text.find('"', i + 1);
      if (end == std::string::npos) {
        // The words before the quote are still returned and handled as a record; the failure is
        // already noted in the reader.
        r.fail("unterminated quoted text");
        return words;
      }
      words.push_back({text.substr(i + 1, end - i - 1), true});
      i = end + 1;
      continue;
    }
    // The character here is neither a blank nor a quote, so an unquoted word is never empty. A
    // quote also ends the word: a"b c" splits into a and a quoted b c.
    size_t start = i;
    while (i < text.size() && !is_space_char(text[i]) && text[i] != '"')
      i++;
    words.push_back({text.substr(start, i - start), false});
  }
  return words;
}

// A number in C notation (decimal, or hexadecimal after "0x"), or -1.
long parse_number(const std::string &text) {
  if (text.empty())
    return -1;
  char *end;
  long value = std::strtol(text.c_str(), &end, 0);
  // Trailing characters, as in 12x, and negative values give -1 too, so a result of 0 or more is a
  // whole, valid number.
  return *end || value < 0 ? -1 : value;
}

// Fills the keyword lists of a record from WORDS[FIRST...]. LISTS pairs
// each keyword with its list; a keyword that takes one value goes through
// SINGLE.
struct keyword_list {
  const char *keyword;
  // Points into the caller's record, which has to stay in place until fill_lists returns.
  std::vector<std::string> *list;
};

// Words go to the list of the latest keyword: "on a b adds c" puts a and b in one list and c in
// the other. Stops at the first fault and returns false, and the callers then drop the record. A
// caller that passes quoted_keyword must pass quoted_value as well.
bool fill_lists(const std::vector<word> &words, size_t first, std::vector<keyword_list> lists,
                reader &r, std::optional<std::string> *quoted_value = nullptr,
                const char *quoted_keyword = nullptr) {
  std::vector<std::string> *current = nullptr;
  for (size_t i = first; i < words.size(); i++) {
    const word &w = words[i];
    if (quoted_keyword && !w.quoted && w.text == quoted_keyword) {
      if (i + 1 >= words.size() || !words[i + 1].quoted) {
        r.fail(std::string("'") + quoted_keyword + "' needs a quoted text");
        return false;
      }
      *quoted_value = words[++i].text;
      // The quoted text is the keyword's only value, so a plain word after it needs a new keyword
      // first.
      current = nullptr;
      continue;
    }
    bool keyword = false;
    for (const keyword_list &k : lists)
      if (!w.quoted && w.text == k.keyword) {
        current = k.list;
        keyword = true;
      }
    if (keyword)
      continue;
    // Catches a word before the first keyword, and a quoted text where a list entry belongs.
    if (!current || w.quoted) {
      r.fail("unexpected word '" + w.text + "'");
      return false;
    }
    current->push_back(w.text);
  }
  return true;
}

void read_arch(const std::vector<word> &words, reader &r, definitions &defs) {
  if (words.size() < 3) {
    r.fail("an architecture needs an identifier and a name");
    return;
  }
  arch_def a{r.line, words[1].text, words[2].text, {}, {}};
  // The lists point into the local record, so it is moved into the definitions only after they are
  // filled.
  if (fill_lists(words, 3, {{"on", &a.bases}, {"adds", &a.adds}}, r))
    defs.arches.push_back(std::move(a));
}

void read_extension(const std::vector<word> &words, reader &r, definitions &defs) {
  if (words.size() < 2) {
    r.fail("an extension needs a name");
    return;
  }
  extension_def e{r.line, words[1].text, {}, {}, {}, {}, {}};
  if (fill_lists(words, 2,
                 {{"needs", &e.needs},
                  {"alias", &e.parts},
                  {"off-keeps", &e.off_keeps},
                  {"off-also", &e.off_also}},
                 r, &e.host_words, "host"))
    defs.extensions.push_back(std::move(e));
}

// PART is a number, BIG+LITTLE, or "none".
int parse_part(const std::string &text) {
  if (text == "none")
    return -1;
  size_t plus = text.find('+');
  if (plus == std::string::npos) {
    long part = parse_number(text);
    return part > 0xfff ? -2 : int(part);
  }
  long big = parse_number(text.substr(0, plus));
  long little = parse_number(text.substr(plus + 1));
  if (big < 0 || little < 0 || big > 0xfff || little > 0xfff)
    return -2;
  // Each number fits in 12 bits, so the pair packs without overlap: 0x1+0x2 becomes 0x1002.
  return int(big << 12 | little);
}

void read_core(const std::vector<word> &words, reader &r, definitions &defs) {
  if (words.size() < 5) {
    r.fail("a core needs a name, an architecture, an implementer and a part");
    return;
  }
  core_def c{r.line, words[1].text, words[2].text, 0, 0, -1, {}};
  long implementer = parse_number(words[3].text);
  c.part = parse_part(words[4].text);
  if (implementer < 0 || implementer > 0xff) {
    r.fail("bad implementer '" + words[3].text + "'");
    return;
  }
  if (c.part == -2) {
    r.fail("bad part '" + words[4].text + "'");
    return;
  }
  c.implementer = unsigned(implementer);
  // Collected as a list because that is what fill_lists fills; the check below then accepts
  // exactly one number.
  std::vector<std::string> variant;
  if (!fill_lists(words, 5, {{"variant", &variant}, {"adds", &c.adds}}, r))
    return;
  if (!variant.empty()) {
    c.variant = variant.size() == 1 ? int(parse_number(variant[0])) : -1;
    if (c.variant < 0) {
      r.fail("a variant is one number");
      return;
    }
  }
  defs.cores.push_back(std::move(c));
}

} // namespace

bool read_definitions(const std::string &path, definitions &defs) {
  // Stored first because the reader refers to this string, not to path.
  defs.file = path;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read\n", path.c_str());
    return false;
  }
  reader r{defs.file, 0};
  std::string text;
  while (std::getline(in, text)) {
    // Counted before the line is split, so messages number lines from 1.
    r.line++;
    std::vector<word> words = split_words(text, r);
    if (words.empty() || (!words[0].quoted && words[0].text[0] == '#'))
      continue;
    const std::string &kind = words[0].text;
    if (kind == "arch")
      read_arch(words, r, defs);
    else if (kind == "ext")
      read_extension(words, r, defs);
    else if (kind == "core")
      read_core(words, r, defs);
    else
      r.fail("unknown record '" + kind + "'");
  }
  // Records read without fault stay in defs even when this is false.
  return r.ok;
}

} // namespace isagen
