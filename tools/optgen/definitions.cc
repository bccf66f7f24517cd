// Reader of the option definition files.
//
// Every record is one line.  An option record starts with the option text
// (which begins with '-') and goes on with attributes: bare words such as
// "joined" or "reject-negative", and KEY=VALUE pairs whose value is either a
// bare word or a double-quoted string with \t, \" and \\ escapes.  Other
// records start with a keyword: "enum", "value" (a value of the enumeration
// above it), "remap", "field" and "expect".  Lines that are empty or start
// with '#' are ignored.
#include "definitions.h"

#include "portability/char-classes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace optgen {

// Reads definition files line by line into the shared definitions object: each line is split into
// tokens, the first token selects a record reader, and that reader checks the rest and appends one
// record. Every failure goes through line_reader::fail, which prints the position and returns
// false, and the false travels up and ends the reading of that file. Repeated calls add to the
// same object, and order_enumerations belongs after the last of them, because "value" lines attach
// to the enumeration read most recently. Positions in the word tables double as bit numbers, so
// their order is part of the data format.
const char *const language_names[16] = {
    "Ada",     "DezURED", "RarUdi", "Algol68", "C",        "C++",  "Cobol",  "D",
    "Fortran", "Go",      "LTO",    "LTOView", "Modula-2", "ObjC", "ObjC++", "Rust"};

// The position is the bit in option_def::switches: "reject-negative" is entry 7 and so 0x80. The
// empty entries keep bits 1 and 2 unnamed, and removing them would shift every later switch.
const char *const switch_words[switch_word_count] = {"disabled",
                                                     "",
                                                     "",
                                                     "separate-alias",
                                                     "negative-alias",
                                                     "no-driver-argument",
                                                     "reject-driver",
                                                     "reject-negative",
                                                     "missing-argument-ok",
                                                     "unsigned",
                                                     "wide",
                                                     "lower-case",
                                                     "byte-size"};

namespace {

// The position is cast to var_kind by read_option and var_kind_name goes the opposite way, so the
// name table must follow the order of the enumerators.
int kind_index(const std::string &word) {
  for (size_t i = 0; i < std::size(option_variable_kind_names); i++)
    if (word == option_variable_kind_names[i].word)
      return int(i);
  return -1;
}

// The position of WORD in the list, or -1.
template <size_t N> int word_index(const char *const (&words)[N], const std::string &word) {
  for (size_t i = 0; i < N; i++)
    if (word == words[i])
      return int(i);
  return -1;
}

// Takes four shapes: word, "string", key=word and key="string". A string on its own has quoted
// set, has_value clear and an empty key, so readers must test for an empty key before looking at
// its first character.
struct token {
  std::string key;   // the word, or the part before '='
  std::string value; // after '=' (unquoted), or the whole quoted string
  bool has_value = false;
  bool quoted = false;
};

class line_reader {
public:
  line_reader(const std::string &file, int line) : pos_{file, line} {}

  // Always returns false, so that a reader can report and give up in one return statement.
  bool fail(const std::string &message) {
    std::fprintf(stderr, "%s:%d: %s\n", pos_.file.c_str(), pos_.line, message.c_str());
    return false;
  }

  // Splits TEXT into tokens; false (with a message) on a malformed string.
  bool split(const std::string &text, std::vector<token> &out) {
    size_t i = 0, n = text.size();
    while (i < n) {
      while (i < n && is_blank_char(text[i]))
        i++;
      // Blanks at the end of the line must not produce an empty token.
      if (i == n)
        break;
      token t;
      if (text[i] == '"') {
        if (!read_string(text, i, t.value))
          return false;
        t.quoted = true;
      } else {
        size_t start = i;
        // A word ends at its first '=', except when it begins with '-', since '=' can belong to an
        // option's text: kind=enum is split into key and value, while -Werror= stays whole. An '='
        // in first place is also kept as part of the word.
        while (i < n && text[i] != ' ' && text[i] != '\t' &&
               !(text[i] == '=' && i > start && text[start] != '-'))
          i++;
        t.key = text.substr(start, i - start);
        // Only words without a leading '-' can stop on '='. The value then runs to the next blank,
        // so a=b=c gives the key a and the value b=c, and a= gives an empty value with has_value
        // set.
        if (i < n && text[i] == '=') {
          t.has_value = true;
          i++;
          if (i < n && text[i] == '"') {
            if (!read_string(text, i, t.value))
              return false;
            t.quoted = true;
          } else {
            size_t vstart = i;
            while (i < n && text[i] != ' ' && text[i] != '\t')
              i++;
            t.value = text.substr(vstart, i - vstart);
          }
        }
      }
      out.push_back(std::move(t));
    }
    return true;
  }

  const source_pos &pos() const { return pos_; }

private:
  bool read_string(const std::string &text, size_t &i, std::string &out) {
    i++; // opening quote
    while (i < text.size() && text[i] != '"') {
      char c = text[i++];
      if (c == '\\') {
        // A backslash at the very end has nothing to escape; leaving the loop here makes the test
        // below report the string as unterminated.
        if (i == text.size())
          break;
        char e = text[i++];
        if (e == 't')
          c = '\t';
        else if (e == 'n')
          c = '\n';
        else if (e == '"' || e == '\\')
          c = e;
        else
          return fail(std::string("unknown escape \\") + e);
      }
      out.push_back(c);
    }
    if (i == text.size())
      return fail("unterminated string");
    i++; // closing quote
    // Without this test, "a"b would quietly become two tokens.
    if (i < text.size() && text[i] != ' ' && text[i] != '\t')
      return fail("a string must be followed by a blank");
    return true;
  }

  source_pos pos_;
};

// Numbers are decimal, with an optional '-'; "010" is ten.
bool parse_int(const std::string &text, int64_t &out) {
  // A lone "-" has length 1, so it is not taken for a sign and fails the digit test; empty text is
  // refused by the next check.
  size_t digits = text.size() > 1 && text[0] == '-' ? 1 : 0;
  if (digits == text.size())
    return false;
  // Checked beforehand because strtoll itself would accept leading blanks or a '+' and stop
  // quietly at trailing text.
  for (size_t i = digits; i < text.size(); i++)
    if (!is_digit_char(text[i]))
      return false;
  // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
  // otherwise be mistaken for this number's. OUT is written only on success.
  errno = 0;
  char *end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE)
    return false;
  out = v;
  return true;
}

bool parse_range(const std::string &text, std::pair<int32_t, int32_t> &out) {
  size_t dots = text.find("..");
  int64_t lo, hi;
  // The order of the tests matters: LO and HI have values only after both parses succeed. "-5..10"
  // gives -5 and 10, and "3..3" is a valid range of one number. LO needs no upper test of its own,
  // as it may not exceed HI.
  if (dots == std::string::npos || !parse_int(text.substr(0, dots), lo) ||
      !parse_int(text.substr(dots + 2), hi) || lo < INT32_MIN || hi > INT32_MAX || lo > hi)
    return false;
  out = {static_cast<int32_t>(lo), static_cast<int32_t>(hi)};
  return true;
}

// The words of a comma-separated list.
std::vector<std::string> split_commas(const std::string &text) {
  std::vector<std::string> words;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    // The last word takes the rest of the text. Empty words are kept, so "C,,D" gives three words
    // and empty text gives one; read_languages then rejects the empty word as an unknown language.
    words.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (comma == std::string::npos)
      return words;
    start = comma + 1;
  }
}

bool read_languages(line_reader &in, const std::string &list, uint32_t &languages) {
  for (const std::string &name : split_commas(list)) {
    int found = word_index(language_names, name);
    if (found < 0)
      return in.fail("unknown language '" + name + "'");
    // Adds to the bits already in LANGUAGES: "C,C++" sets bits 4 and 5, which is 0x30. A repeated
    // name changes nothing.
    languages |= 1u << found;
  }
  return true;
}

// Collects the attributes in any order into a local record that is appended only at the end, so a
// failing line leaves no partial option behind. Whether the attributes fit together is not decided
// here but in check_rows.
bool read_option(line_reader &in, const std::vector<token> &tokens, definitions &defs) {
  option_def def;
  def.pos = in.pos();
  def.text = tokens[0].key;
  if (tokens[0].has_value)
    return in.fail("malformed option text");
  for (size_t i = 1; i < tokens.size(); i++) {
    const token &t = tokens[i];
    const std::string &k = t.key;
    if (!t.has_value) {
      if (t.quoted)
        return in.fail("unexpected string");
      // These words are tested before the class words because class_bit knows "joined" too; the
      // order makes it set the field of its own rather than a bit in classes.
      if (k == "joined")
        def.joined = true;
      else if (k == "separate")
        def.separate = true;
      else if (k == "ignored")
        def.alias = alias_kind::ignored;
      else if (k == "removed")
        def.alias = alias_kind::removed;
      else if (auto bit = class_bit(k))
        def.classes |= 1u << *bit;
      else if (auto sbit = switch_bit(k))
        def.switches |= 1u << *sbit;
      else
        return in.fail("unknown attribute '" + k + "'");
      continue;
    }
    const std::string &v = t.value;
    int64_t number;
    if (k == "lang") {
      if (!read_languages(in, v, def.languages))
        return false;
    } else if (k == "alias") {
      def.alias = alias_kind::option;
      def.alias_target = v;
    } else if (k == "alias-arg") {
      // Storing the argument does not turn the row into an alias; without alias= beside it,
      // check_rows rejects the row.
      def.alias_argument = v;
    } else if (k == "negative-alias-arg") {
      def.negative_alias_argument = v;
    } else if (k == "cancels") {
      def.cancels = v;
    } else if (k == "var") {
      def.variable = v;
    } else if (k == "kind") {
      int found = kind_index(v);
      if (found < 0)
        return in.fail("unknown variable kind '" + v + "'");
      // The cast relies on kind_index having returned a valid position, so the negative result
      // must be handled first.
      def.kind = static_cast<var_kind>(found);
    } else if (k == "enum") {
      def.enumeration = v;
    } else if (k == "value") {
      if (!parse_int(v, number))
        return in.fail("bad value '" + v + "'");
      def.value = number;
    } else if (k == "init") {
      if (!parse_int(v, number))
        return in.fail("bad initial value '" + v + "'");
      def.init = number;
    } else if (k == "range") {
      std::pair<int32_t, int32_t> r;
      if (!parse_range(v, r))
        return in.fail("bad range '" + v + "' (expected MIN..MAX)");
      def.range = r;
    } else if (k == "missing") {
      def.missing_message = v;
    } else if (k == "warning") {
      def.warning_message = v;
    } else if (k == "help") {
      def.help = v;
    } else {
      return in.fail("unknown attribute '" + k + "'");
    }
  }
  defs.options.push_back(std::move(def));
  return true;
}

// The value joins the last enumeration in DEFS, so it must be read before order_enumerations
// rearranges the list. DEFS persists between files, hence a "value" line at the top of a second
// file would join the last enumeration of the first.
bool read_enum_value(line_reader &in, const std::vector<token> &tokens, definitions &defs) {
  if (defs.enums.empty())
    return in.fail("value outside an enumeration");
  if (tokens.size() < 3 || !tokens[1].quoted)
    return in.fail("expected: value \"TEXT\" NUMBER [set=N] [canonical] [driver-only]");
  enum_value_def value;
  value.pos = in.pos();
  value.text = tokens[1].value;
  int64_t number;
  // The number is parsed in 64 bits and limited here, so the cast below cannot change it. A quoted
  // third token has an empty key and fails the parse.
  if (!parse_int(tokens[2].key, number) || number < INT32_MIN || number > INT32_MAX)
    return in.fail("bad enumeration value '" + tokens[2].key + "'");
  value.value = static_cast<int32_t>(number);
  for (size_t i = 3; i < tokens.size(); i++) {
    const token &t = tokens[i];
    if (t.key == "canonical" && !t.has_value)
      value.canonical = true;
    else if (t.key == "driver-only" && !t.has_value)
      value.driver_only = true;
    else if (t.key == "set" && t.has_value && parse_int(t.value, number))
      value.set = static_cast<int>(number);
    else
      return in.fail("unknown value attribute '" + t.key + "'");
  }
  defs.enums.back().values.push_back(std::move(value));
  return true;
}

bool read_enum(line_reader &in, const std::vector<token> &tokens, definitions &defs) {
  if (tokens.size() < 2 || tokens[1].has_value || tokens[1].quoted)
    return in.fail("expected: enum NAME index=N [heading=\"...\"] [unknown=\"...\"]");
  enum_def e;
  e.pos = in.pos();
  e.name = tokens[1].key;
  for (size_t i = 2; i < tokens.size(); i++) {
    const token &t = tokens[i];
    int64_t number;
    if (t.key == "index" && t.has_value && parse_int(t.value, number) && number >= 0)
      e.index = static_cast<int>(number);
    else if (t.key == "heading" && t.has_value)
      e.heading = t.value;
    else if (t.key == "unknown" && t.has_value)
      e.unknown_message = t.value;
    else
      return in.fail("unknown enumeration attribute '" + t.key + "'");
  }
  // The attribute loop accepts no negative index, so a negative one here means that index= was not
  // given.
  if (e.index < 0)
    return in.fail("enumeration '" + e.name + "' without index=N");
  defs.enums.push_back(std::move(e));
  return true;
}

bool read_remap(line_reader &in, const std::vector<token> &tokens, definitions &defs) {
  if (tokens.size() < 2 || !tokens[1].quoted)
    return in.fail(
        "expected: remap \"PREFIX\" [second=\"...\"] new=\"...\" [needs-more] [negated]");
  remap_def r;
  r.pos = in.pos();
  r.old_prefix = tokens[1].value;
  // Tracked apart from the text because new="" is a valid, empty prefix that could not be told
  // from a missing one.
  bool have_new = false;
  for (size_t i = 2; i < tokens.size(); i++) {
    const token &t = tokens[i];
    if (t.key == "second" && t.has_value)
      r.second_prefix = t.value;
    else if (t.key == "new" && t.has_value) {
      r.new_prefix = t.value;
      have_new = true;
    } else if (t.key == "needs-more" && !t.has_value)
      r.needs_more = true;
    else if (t.key == "negated" && !t.has_value)
      r.negated = true;
    else
      return in.fail("unknown remap attribute '" + t.key + "'");
  }
  if (!have_new)
    return in.fail("remap without new=");
  defs.remaps.push_back(std::move(r));
  return true;
}

bool read_field(line_reader &in, const std::vector<token> &tokens, definitions &defs) {
  static const char *const types[] = {"int",  "int64",  "unsigned", "uint64",
                                      "bool", "string", "pointer"};
  if (tokens.size() < 3)
    return in.fail("expected: field NAME TYPE [init=VALUE]");
  field_def f;
  f.pos = in.pos();
  f.name = tokens[1].key;
  f.type = tokens[2].key;
  bool known = false;
  for (const char *type : types)
    known |= f.type == type;
  if (!known)
    return in.fail("unknown field type '" + f.type + "'");
  for (size_t i = 3; i < tokens.size(); i++) {
    int64_t number;
    // The initial value must be an integer whatever the field's type is.
    if (tokens[i].key == "init" && tokens[i].has_value && parse_int(tokens[i].value, number))
      f.init = number;
    else
      return in.fail("unknown field attribute '" + tokens[i].key + "'");
  }
  defs.fields.push_back(std::move(f));
  return true;
}

bool read_level(line_reader &in, const std::vector<token> &tokens, definitions &defs) {
  level_def level;
  level.pos = in.pos();
  int64_t rule;
  // The size is tested first, as the other tests index up to the fourth token. A quoted string
  // there has an empty key, which is caught before its first character is read.
  if (tokens.size() < 4 || (tokens[1].key != "suite" && tokens[1].key != "target") ||
      !parse_int(tokens[2].key, rule) || tokens[3].key.empty() || tokens[3].key[0] != '-')
    return in.fail("expected: level suite|target RULE OPTION [value=N]");
  if (rule < 1 || rule > 11)
    return in.fail("level rules run from 1 to 11");
  level.target = tokens[1].key == "target";
  level.rule = static_cast<int>(rule);
  level.option = tokens[3].key;
  // RULE is reused as scratch space for value=, which works because level.rule has been stored
  // above. For "level suite 3 -Wx value=2" the record gets rule 3 and value 2.
  for (size_t i = 4; i < tokens.size(); i++) {
    if (tokens[i].key == "value" && tokens[i].has_value && parse_int(tokens[i].value, rule))
      level.value = rule;
    else
      return in.fail("unknown level attribute '" + tokens[i].key + "'");
  }
  defs.levels.push_back(std::move(level));
  return true;
}

bool read_implication(line_reader &in, const std::vector<token> &tokens, definitions &defs) {
  implication_def implication;
  implication.pos = in.pos();
  if (tokens.size() < 3 || tokens[1].has_value || tokens[1].key.empty() || tokens[1].key[0] != '-')
    return in.fail("expected: implies TRIGGER (OPTION [when-all=A,B] | lang=NAME,...)");
  implication.trigger = tokens[1].key;
  for (size_t i = 2; i < tokens.size(); i++) {
    const token &t = tokens[i];
    // Only the first word beginning with '-' becomes the implied option; a second one falls
    // through to the error at the end of the chain.
    if (!t.has_value && !t.quoted && !t.key.empty() && t.key[0] == '-' && !implication.implied)
      implication.implied = t.key;
    else if (t.key == "when-all" && t.has_value)
      implication.when_all = split_commas(t.value);
    else if (t.key == "lang" && t.has_value) {
      if (!read_languages(in, t.value, implication.languages))
        return false;
    } else
      return in.fail("unknown implication attribute '" + t.key + "'");
  }
  // The two sides are equal when both an option and languages are given or when neither is, and
  // both cases are refused.
  if (implication.implied.has_value() == (implication.languages != 0))
    return in.fail("an implication names either an implied option or the languages of a trigger");
  defs.implications.push_back(std::move(implication));
  return true;
}

bool read_url(line_reader &in, const std::vector<token> &tokens, definitions &defs) {
  const char *const usage =
      "expected: url OPTION \"SUFFIX\" | url OPTION LANGUAGE=\"SUFFIX\"... else=\"SUFFIX\"|none";
  if (tokens.size() < 3 || tokens[1].has_value || tokens[1].key.empty() || tokens[1].key[0] != '-')
    return in.fail(usage);
  url_def url;
  url.pos = in.pos();
  url.option = tokens[1].key;
  // The short form has one suffix for all languages. It is stored as a single variant with
  // language mask 0, the same mark that else= leaves in the long form.
  if (tokens.size() == 3 && tokens[2].quoted && !tokens[2].has_value) {
    url.variants.push_back({0, tokens[2].value});
    defs.urls.push_back(std::move(url));
    return true;
  }
  for (size_t i = 2; i < tokens.size(); i++) {
    const token &t = tokens[i];
    if (!t.has_value)
      return in.fail(usage);
    // Mask 0 identifies the else= variant, so once it is last in the list another variant may not
    // be added.
    if (!url.variants.empty() && url.variants.back().languages == 0)
      return in.fail("nothing may follow the else= variant");
    url_variant_def variant;
    if (t.key != "else") {
      int found = word_index(language_names, t.key);
      if (found < 0)
        return in.fail("unknown language '" + t.key + "'");
      variant.languages = 1u << found;
    }
    // else=none leaves the suffix unset, while none after a language is refused. C="a" C++="b"
    // else=none thus yields the masks 0x10, 0x20 and 0, the last without a suffix.
    if (t.quoted)
      variant.suffix = t.value;
    else if (t.value != "none" || variant.languages)
      return in.fail("a variant is a quoted suffix, or none after else=");
    url.variants.push_back(std::move(variant));
  }
  // The list cannot be empty here: there are at least three tokens, and each one from the third on
  // has either added a variant or failed.
  if (url.variants.back().languages != 0)
    return in.fail("the last variant must be else=");
  defs.urls.push_back(std::move(url));
  return true;
}

bool read_expectation(line_reader &in, const std::vector<token> &tokens, definitions &defs) {
  expectation e;
  e.pos = in.pos();
  // Joins the words between the keyword and the count with single spaces, the form that measure
  // uses for its keys: "expect class driver 12" becomes "class driver" and 12. For a line that is
  // too short the loop adds nothing useful, and the size test below rejects it.
  for (size_t i = 1; i + 1 < tokens.size(); i++)
    e.what += (i > 1 ? " " : "") + tokens[i].key;
  if (tokens.size() < 3 || !parse_int(tokens.back().key, e.count))
    return in.fail("expected: expect WHAT... COUNT");
  defs.expectations.push_back(std::move(e));
  return true;
}

} // namespace

std::optional<uint32_t> class_bit(const std::string &word) {
  for (uint32_t i = 0; i < class_word_count; i++)
    if (word == class_words[i])
      return 16 + i;
  return std::nullopt;
}

std::optional<uint32_t> switch_bit(const std::string &word) {
  for (uint32_t i = 0; i < switch_word_count; i++)
    if (*switch_words[i] && word == switch_words[i])
      return i;
  return std::nullopt;
}

const char *var_kind_name(var_kind kind) {
  return option_variable_kind_names[static_cast<int>(kind)].word;
}

// Sorts by index and then requires each index to equal its position, which catches gaps and
// duplicates alike: 0, 2 fails at position 1, and 0, 1, 1 at position 2. The sort is stable, so of
// two equal indexes the one read later is reported. Positions in defs.enums taken before this call
// may no longer be right after it.
bool order_enumerations(definitions &defs) {
  std::stable_sort(defs.enums.begin(), defs.enums.end(),
                   [](const enum_def &a, const enum_def &b) { return a.index < b.index; });
  for (size_t i = 0; i < defs.enums.size(); i++) {
    const enum_def &e = defs.enums[i];
    if (e.index == static_cast<int>(i))
      continue;
    std::fprintf(stderr, "%s:%d: enumeration '%s' has index %d where %zu is next\n",
                 e.pos.file.c_str(), e.pos.line, e.name.c_str(), e.index, i);
    return false;
  }
  return true;
}

// Stops at the first malformed line, and records from the lines before it remain in DEFS, so the
// contents are usable only when the result is true.
bool read_definitions(const std::string &file, definitions &defs) {
  std::ifstream stream(file);
  if (!stream) {
    std::fprintf(stderr, "%s: cannot open\n", file.c_str());
    return false;
  }
  std::string text;
  int line = 0;
  while (std::getline(stream, text)) {
    line++;
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos || text[first] == '#')
      continue;
    line_reader in(file, line);
    std::vector<token> tokens;
    if (!in.split(text.substr(first), tokens))
      return false;
    const std::string &head = tokens[0].key;
    bool ok;
    // A lone "-" is too short to be an option and a quoted first token has an empty key; both end
    // up as unknown records.
    if (!tokens[0].quoted && head.size() > 1 && head[0] == '-')
      ok = read_option(in, tokens, defs);
    else if (head == "enum")
      ok = read_enum(in, tokens, defs);
    else if (head == "value")
      ok = read_enum_value(in, tokens, defs);
    else if (head == "remap")
      ok = read_remap(in, tokens, defs);
    else if (head == "field")
      ok = read_field(in, tokens, defs);
    else if (head == "level")
      ok = read_level(in, tokens, defs);
    else if (head == "implies")
      ok = read_implication(in, tokens, defs);
    else if (head == "url")
      ok = read_url(in, tokens, defs);
    else if (head == "expect")
      ok = read_expectation(in, tokens, defs);
    else
      ok = in.fail("unknown record '" + head + "'");
    if (!ok)
      return false;
  }
  return true;
}

} // namespace optgen
