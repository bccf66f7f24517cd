#include "config/aarch64/host-cpuinfo.h"

#include "config/aarch64/aarch64-isa-tables.h"
#include "portability/char-classes.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// A line holds KEY when KEY occurs in it with a ':' somewhere after the
// key's first character.
bool holds(std::string_view line, std::string_view key) {
  size_t at = line.find(key);
  return at != std::string_view::npos && line.find(':', at + 1) != std::string_view::npos;
}

// The text after the line's first ':'; a holding line always has one.
std::string_view after_colon(std::string_view line) {
  return line.substr(line.find(':') + 1);
}

// The hexadecimal number at the start of TEXT after blanks, with or without
// "0x"; -1 when there are no digits. Large values stop growing at INT_MAX.
int read_hex(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_blank_char(text[i]))
    i++;
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      is_hex_digit_char(text[i + 2]))
    i += 2;
  if (i >= text.size() || !is_hex_digit_char(text[i]))
    return -1;
  long long value = 0;
  for (; i < text.size() && is_hex_digit_char(text[i]); i++)
    value = std::min<long long>(value * 16 + hex_digit_value(text[i]), INT_MAX);
  return int(value);
}

// Records VALUE among the distinct values unless it is already there; a
// fourth distinct value fails detection. Every recorded value is compared,
// the third one too, so that a repeated third value stays one value.
void record(aarch64_cpuinfo &info, int *values, int &count, int value) {
  if (value >= 0 && std::find(values, values + count, value) != values + count)
    return;
  if (count == 3) {
    info.failed = true;
    return;
  }
  values[count++] = value;
}

// The implementer is an 8-bit field: a longer number is compared and
// stored by its low 8 bits.
void read_implementer(aarch64_cpuinfo &info, int value) {
  if (!info.implementer_known) {
    if (value < 0)
      return;
    if (uint8_t(value) == 0xff) {
      info.failed = true;
      return;
    }
    info.implementer = uint8_t(value);
    info.implementer_known = true;
    return;
  }
  if (value < 0 || uint8_t(value) != info.implementer)
    info.failed = true;
}

// Feature words are separated by blanks and newlines.
bool is_word_break(char c) {
  return is_blank_char(c) || c == '\n';
}

aarch64_host_word_set host_words_of(std::string_view text) {
  aarch64_host_word_set words;
  const auto begin = std::begin(aarch64_host_words), end = std::end(aarch64_host_words);
  size_t i = 0;
  while (i < text.size()) {
    if (is_word_break(text[i])) {
      i++;
      continue;
    }
    size_t start = i;
    while (i < text.size() && !is_word_break(text[i]))
      i++;
    std::string_view word = text.substr(start, i - start);
    auto found =
        std::lower_bound(begin, end, word, [](const char *a, std::string_view b) { return a < b; });
    if (found != end && word == *found)
      words |= aarch64_host_word_set::bit(unsigned(found - begin));
  }
  return words;
}

void read_features(aarch64_cpuinfo &info, std::string_view text) {
  const aarch64_host_word_set present = host_words_of(text);
  for (const aarch64_host_extension_row &ext : aarch64_host_extensions) {
    if (ext.alternative_count == 0) {
      info.undetectable |= ext.flag;
      continue;
    }
    bool found = false;
    for (unsigned a = 0; a < ext.alternative_count; a++)
      found = found || present.contains(ext.alternatives[a]);
    if (found)
      info.detected |= ext.flag;
    else
      info.detected &= ~ext.flag;
  }
  info.features_done = true;
}

} // namespace

void aarch64_cpuinfo_line(aarch64_cpuinfo &info, std::string_view line, bool tune) {
  if (holds(line, "implementer"))
    read_implementer(info, read_hex(after_colon(line)));
  else if (holds(line, "variant"))
    record(info, info.variants, info.variant_count, read_hex(after_colon(line)));
  else if (holds(line, "part"))
    record(info, info.parts, info.part_count, read_hex(after_colon(line)));
  else if (!tune && !info.features_done && holds(line, "Features"))
    read_features(info, after_colon(line));
}

void aarch64_read_cpuinfo(FILE *file, aarch64_cpuinfo &info, bool tune) {
  char *buffer = nullptr;
  size_t capacity = 0;
  ssize_t length;
  while (!info.failed && (length = getline(&buffer, &capacity, file)) > 0)
    aarch64_cpuinfo_line(info, std::string_view(buffer, size_t(length)), tune);
  std::free(buffer);
}
