// Comments that say a switch case falls through on purpose: what counts
// depends on the -Wimplicit-fallthrough= level, from any comment at all
// (1) through loose and strict word patterns (2, 3, 4) to none (0, 5).
#include "libpreproc/lex-internal.h"

#include <cstring>

namespace {

// The text [P, END) being read; each match moves P past what it took.
struct comment_text {
  const unsigned char *p;
  const unsigned char *end;

  bool at_end() const { return p == end; }
  // Past the end this gives 0, so callers can compare the result with a letter without checking
  // the length.
  unsigned char peek(std::size_t i = 0) const { return p + i < end ? p[i] : 0; }
  bool starts(const char *word) const {
    const std::size_t n = std::strlen(word);
    return std::size_t(end - p) >= n && std::memcmp(p, word, n) == 0;
  }
  bool take(const char *word) {
    if (!starts(word))
      return false;
    p += std::strlen(word);
    return true;
  }
  void skip(const char *set) {
    // strchr also finds the terminating NUL of SET, so the extra test on *p keeps a NUL in the
    // comment from being skipped.
    while (p < end && std::strchr(set, *p) && *p)
      p++;
  }
  bool rest_is(const char *word) const {
    return std::size_t(end - p) == std::strlen(word) && starts(word);
  }
};

constexpr unsigned char lower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Level 2: "fall", an optional 's', spaces, tabs or hyphens, then "thru"
// or "through", anywhere, ignoring case.
bool loose_match(const unsigned char *p, const unsigned char *end) {
  // The shortest match, "fallthru", is 8 characters long.
  while (end - p >= 8) {
    const unsigned char *q = p;
    // Compares W, which must be lower case, with the text at Q, and leaves Q after it on success
    // so that the parts can be chained.
    auto word = [&](const char *w) {
      for (; *w; w++, q++)
        if (q >= end || lower(*q) != static_cast<unsigned char>(*w))
          return false;
      return true;
    };
    if (word("fall")) {
      if (q < end && lower(*q) == 's')
        q++;
      while (q < end && (*q == ' ' || *q == '\t' || *q == '-'))
        q++;
      if (word("thr")) {
        const unsigned char *after_thr = q;
        if (word("u"))
          return true;
        q = after_thr;
        if (word("ough"))
          return true;
      }
    }
    p = q + 1;
  }
  return false;
}

enum class prefix_case { none, upper, mixed, lower };

// Reads an optional "else" or "intentional(ly)" prefix, the word "fall", an optional separator and
// "thru" or "through", then punctuation and perhaps a dash with a remark. Letter case has to be
// consistent between the parts, which is what PREFIX and WORD track.
bool level_3_match(comment_text t) {
  t.skip(" \t.!");
  prefix_case prefix = prefix_case::none;
  const unsigned char first = t.peek();
  if (first == 'E' || first == 'e' || first == 'I' || first == 'i') {
    if (t.take("ELSE") || t.take("Else") || t.take("else")) {
      // Three back from the end is the word's second letter, 'L' in "ELSE" and 'l' in the other
      // two spellings.
      prefix = t.p[-3] == 'L' ? prefix_case::upper
                              : (first == 'E' ? prefix_case::mixed : prefix_case::lower);
      if (t.peek() == ',')
        t.p++;
      if (!t.take(" "))
        return false;
      // "ELSE fall" and "else Fall" are refused, while after "Else" the next word may have either
      // case.
      if ((prefix == prefix_case::upper && t.peek() == 'f') ||
          (prefix == prefix_case::lower && t.peek() == 'F'))
        return false;
    } else if (t.starts("INTENTIONAL ") && t.peek(12) && t.peek(12) != 'f') {
      t.p += 12;
      prefix = prefix_case::upper;
    } else if (t.starts("INTENTIONALLY F")) {
      // Moves over "INTENTIONALLY " only, 14 characters, leaving the 'F' to be read as part of
      // "FALL".
      t.p += 14;
      prefix = prefix_case::upper;
    } else if (t.take("Intentional") || t.take("intentional")) {
      if (!t.take(" ") && !t.take("ly "))
        return false;
      prefix = first == 'I' ? prefix_case::mixed : prefix_case::lower;
      if (prefix == prefix_case::lower && t.peek() == 'F')
        return false;
    } else {
      return false;
    }
  }

  enum class fall_word { upper, capital, lower } word;
  // An upper case prefix accepts only "FALL" here; the next branch turns every other spelling
  // away.
  if (t.take("FALL"))
    word = fall_word::upper;
  else if (prefix == prefix_case::upper)
    return false;
  else if (t.take("Fall"))
    word = fall_word::capital;
  else if (t.take("fall"))
    word = fall_word::lower;
  else
    return false;

  // Whether a separator was present decides the case allowed next: "Fall Through" counts, but
  // "FallThrough" does not, while "Fallthrough" does.
  bool separator = true;
  if (!t.take(word == fall_word::upper ? "S " : "s ") && !t.take(" ") && !t.take("-"))
    separator = false;

  bool through;
  if (word == fall_word::upper)
    through = t.take("THRU") || t.take("THROUGH");
  else if (word == fall_word::capital && separator)
    through = t.take("Thru") || t.take("Through") || t.take("thru") || t.take("through");
  else
    through = t.take("thru") || t.take("through");
  if (!through)
    return false;

  t.skip(" \t.!");
  if (t.at_end())
    return true;
  // Other text after the phrase spoils it: "fall through to case 3" is refused, and "fall through
  // - see above" is accepted.
  if (t.peek() != '-')
    return false;
  // "- see above" and the like, when it runs to the comment's end.
  for (const unsigned char *q = t.p; q < t.end; q++)
    if (*q == '\n' || *q == '\r' || *q == 0)
      return false;
  return true;
}

} // namespace

bool fallthrough_comment_p(cpp_preprocessor *reader, const unsigned char *start,
                           const unsigned char *end, bool block) {
  const int level = reader->opts.fallthrough_comment_level;
  if (level == 0 || level >= 5)
    return false;
  if (level == 1)
    return true;
  // The closing star-slash is still included, which does no harm as this pattern may match
  // anywhere.
  if (level == 2)
    return loose_match(start, end);

  // An unterminated block comment has no closing star-slash to drop.
  const unsigned char *text_end = !block ? end : (end - start >= 2 ? end - 2 : start);
  comment_text whole = {start, text_end};
  // These two forms must fill the comment exactly, without even a space around them. They and the
  // lint form below hold at both level 3 and level 4.
  if (whole.rest_is("-fallthrough") || whole.rest_is("@fallthrough@"))
    return true;
  if (whole.starts("lint -fallthrough")) {
    // 17 is the length of "lint -fallthrough"; only spaces and tabs may follow it.
    comment_text rest = {start + 17, text_end};
    rest.skip(" \t");
    if (rest.at_end())
      return true;
  }
  if (level == 4) {
    comment_text t = whole;
    t.skip(" \t");
    // Level 4 takes just FALLTHRU and FALLTHROUGH, in capitals and as one word, with spaces or
    // tabs around them.
    if (!t.take("FALLTHR"))
      return false;
    if (!t.take("U") && !t.take("OUGH"))
      return false;
    t.skip(" \t");
    return t.at_end();
  }

  return level_3_match(whole);
}
