// Builds the three character-property tables behind display widths
// (width, combining marks, printable characters) from a Unicode character
// database directory, and writes them as constant C++ arrays.
//
// Usage: gen-unicode-tables UCD-DIR OUTPUT
//
// Every table is a run-length encoding of one small value per code point:
// an ascending array of run ends and a parallel array of values. The first
// run covers the code points that the lookups never consult, so the
// generator forces them to one value and the lookups start at index 1.

#include "portability/char-classes.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint32_t code_point_count = 0x110000;

[[noreturn]] void fail(const std::string &message) {
  std::fprintf(stderr, "gen-unicode-tables: %s\n", message.c_str());
  std::exit(1);
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank_char(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && (is_blank_char(s.back()) || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::uint32_t parse_code_point(std::string_view text, const std::string &where) {
  text = trim(text);
  std::uint32_t value = 0;
  if (text.empty() || text.size() > 6)
    fail(where + ": bad code point '" + std::string(text) + "'");
  for (char c : text) {
    unsigned digit = hex_digit_value_table[static_cast<unsigned char>(c)];
    if (digit == not_a_hex_digit)
      fail(where + ": bad code point '" + std::string(text) + "'");
    value = value * 16 + digit;
  }
  if (value >= code_point_count)
    fail(where + ": code point out of range");
  return value;
}

// Calls FN(first, last, fields) for every data line of a database file of
// the "XXXX..YYYY ; field ; field # comment" shape.
void for_each_range_line(const std::string &path,
                         const std::function<void(std::uint32_t, std::uint32_t,
                                                  const std::vector<std::string_view> &)> &fn) {
  std::ifstream in(path);
  if (!in)
    fail("cannot read " + path);
  std::string line;
  unsigned line_number = 0;
  while (std::getline(in, line)) {
    line_number++;
    std::string_view view(line);
    if (auto hash = view.find('#'); hash != std::string_view::npos)
      view = view.substr(0, hash);
    if (trim(view).empty())
      continue;
    std::vector<std::string_view> fields;
    while (true) {
      auto semi = view.find(';');
      fields.push_back(trim(view.substr(0, semi)));
      if (semi == std::string_view::npos)
        break;
      view.remove_prefix(semi + 1);
    }
    std::string where = path + ":" + std::to_string(line_number);
    std::string_view range = fields[0];
    std::uint32_t first, last;
    if (auto dots = range.find(".."); dots != std::string_view::npos) {
      first = parse_code_point(range.substr(0, dots), where);
      last = parse_code_point(range.substr(dots + 2), where);
    } else {
      first = last = parse_code_point(range, where);
    }
    if (last < first)
      fail(where + ": reversed range");
    fn(first, last, fields);
  }
}

// What the database says about every code point.
struct character_data {
  std::vector<std::string> general_category = std::vector<std::string>(code_point_count, "Cn");
  std::vector<unsigned> combining_class = std::vector<unsigned>(code_point_count, 0);
  // Version in which the code point was assigned, as major * 100 + minor;
  // 0 for unassigned.
  std::vector<unsigned> age = std::vector<unsigned>(code_point_count, 0);
  std::vector<char> east_asian_width = std::vector<char>(code_point_count, 'N');
  std::vector<bool> hangul_jungseong_or_jongseong = std::vector<bool>(code_point_count, false);
  std::vector<bool> prepended_concatenation_mark = std::vector<bool>(code_point_count, false);
};

void read_unicode_data(const std::string &dir, character_data &data) {
  // Ranges of similar characters appear as a "<..., First>" line followed by
  // a "<..., Last>" line.
  std::uint32_t range_first = 0;
  bool in_range = false;
  for_each_range_line(dir + "/UnicodeData.txt",
                      [&](std::uint32_t cp, std::uint32_t, const std::vector<std::string_view> &f) {
                        if (f.size() < 4)
                          fail("UnicodeData.txt: short line");
                        std::string_view name = f[1];
                        bool first = name.ends_with(", First>");
                        bool last = name.ends_with(", Last>");
                        if (first) {
                          range_first = cp;
                          in_range = true;
                          return;
                        }
                        std::uint32_t from = cp;
                        if (last) {
                          if (!in_range)
                            fail("UnicodeData.txt: range end without start");
                          from = range_first;
                          in_range = false;
                        }
                        unsigned ccc = std::strtoul(std::string(f[3]).c_str(), nullptr, 10);
                        for (std::uint32_t c = from; c <= cp; c++) {
                          data.general_category[c] = std::string(f[2]);
                          data.combining_class[c] = ccc;
                        }
                      });
}

unsigned parse_version(std::string_view text) {
  auto dot = text.find('.');
  if (dot == std::string_view::npos)
    fail("DerivedAge.txt: bad version '" + std::string(text) + "'");
  unsigned major = std::strtoul(std::string(text.substr(0, dot)).c_str(), nullptr, 10);
  unsigned minor = std::strtoul(std::string(text.substr(dot + 1)).c_str(), nullptr, 10);
  return major * 100 + minor;
}

void read_database(const std::string &dir, character_data &data) {
  read_unicode_data(dir, data);
  for_each_range_line(dir + "/DerivedAge.txt",
                      [&](std::uint32_t first, std::uint32_t last, const auto &f) {
                        unsigned version = parse_version(f.at(1));
                        for (std::uint32_t c = first; c <= last; c++)
                          data.age[c] = version;
                      });
  for_each_range_line(dir + "/EastAsianWidth.txt",
                      [&](std::uint32_t first, std::uint32_t last, const auto &f) {
                        std::string_view value = f.at(1);
                        char kind = value == "W" ? 'W' : value == "F" ? 'F' : 'N';
                        for (std::uint32_t c = first; c <= last; c++)
                          data.east_asian_width[c] = kind;
                      });
  for_each_range_line(dir + "/HangulSyllableType.txt",
                      [&](std::uint32_t first, std::uint32_t last, const auto &f) {
                        if (f.at(1) == "V" || f.at(1) == "T")
                          for (std::uint32_t c = first; c <= last; c++)
                            data.hangul_jungseong_or_jongseong[c] = true;
                      });
  for_each_range_line(dir + "/PropList.txt",
                      [&](std::uint32_t first, std::uint32_t last, const auto &f) {
                        if (f.at(1) == "Prepended_Concatenation_Mark")
                          for (std::uint32_t c = first; c <= last; c++)
                            data.prepended_concatenation_mark[c] = true;
                      });
}

bool assigned(const character_data &data, std::uint32_t c) {
  return data.general_category[c] != "Cn";
}

// Ideographs assigned after the newest database that a build machine can be
// expected to carry, but which the width table must already know: CJK
// Unified Ideographs Extension J. Extend this list only for characters that
// the installed database lacks.
struct newer_wide_range {
  std::uint32_t first, last;
};
constexpr newer_wide_range newer_wide_ranges[] = {{0x323B0, 0x33479}};

int width_of(const character_data &data, std::uint32_t c) {
  const std::string &gc = data.general_category[c];
  if (gc == "Mn" || gc == "Me")
    return 0;
  if (gc == "Cf") {
    // Format characters take no cell, except those that a renderer shows
    // as a mark: the prepended concatenation marks (number signs drawn over
    // the digits that follow), the interlinear annotation characters and the
    // Egyptian hieroglyph format controls.
    bool shown = data.prepended_concatenation_mark[c] || (c >= 0xFFF9 && c <= 0xFFFB) ||
                 (c >= 0x13430 && c <= 0x1343F);
    return shown ? 1 : 0;
  }
  // Conjoining jamo vowels and trailing consonants combine with the leading
  // consonant's cell; the two Hangul fillers are invisible.
  if (data.hangul_jungseong_or_jongseong[c] || c == 0x3164 || c == 0xFFA0)
    return 0;
  for (const auto &range : newer_wide_ranges)
    if (c >= range.first && c <= range.last)
      return 2;
  if (assigned(data, c) && (data.east_asian_width[c] == 'W' || data.east_asian_width[c] == 'F'))
    return 2;
  // Circled numbers on black squares are ambiguous-width but drawn as wide
  // by the terminals that show them at all.
  if (c >= 0x3248 && c <= 0x324F)
    return 2;
  return 1;
}

// The combining and printable tables describe a fixed, older repertoire, so
// that answers do not change from one database release to the next.
constexpr unsigned stable_repertoire_version = 12 * 100 + 1;

bool in_stable_repertoire(const character_data &data, std::uint32_t c) {
  return data.age[c] != 0 && data.age[c] <= stable_repertoire_version;
}

int combining_of(const character_data &data, std::uint32_t c) {
  return in_stable_repertoire(data, c) && data.combining_class[c] != 0;
}

int printable_of(const character_data &data, std::uint32_t c) {
  if (!in_stable_repertoire(data, c))
    return 0;
  const std::string &gc = data.general_category[c];
  return !(gc == "Cc" || gc == "Cf" || gc == "Cs" || gc == "Co" || gc == "Cn");
}

struct table_spec {
  const char *name;
  const char *value_type;
  // Code points below this are never looked up; they all go to run 0 with
  // value FIRST_VALUE.
  std::uint32_t first_consulted;
  int first_value;
  // The last code point that the table describes; above it the lookup's
  // default applies.
  std::uint32_t last;
  int (*value_of)(const character_data &, std::uint32_t);
};

void write_table(std::ostream &out, const character_data &data, const table_spec &spec) {
  std::vector<std::uint32_t> ends;
  std::vector<int> values;
  ends.push_back(spec.first_consulted - 1);
  values.push_back(spec.first_value);
  for (std::uint32_t c = spec.first_consulted; c <= spec.last; c++) {
    int value = spec.value_of(data, c);
    // Run 0 stays on its own even when the next run has the same value:
    // the lookups skip it.
    if (ends.size() > 1 && values.back() == value)
      ends.back() = c;
    else {
      ends.push_back(c);
      values.push_back(value);
    }
  }
  out << "constexpr std::uint32_t " << spec.name << "_ends[" << ends.size() << "] = {";
  char buffer[16];
  for (std::size_t i = 0; i < ends.size(); i++) {
    std::snprintf(buffer, sizeof buffer, "0x%04X", ends[i]);
    out << (i % 8 == 0 ? "\n    " : " ") << buffer << ",";
  }
  out << "\n};\n";
  out << "constexpr " << spec.value_type << " " << spec.name << "_values[" << values.size()
      << "] = {";
  for (std::size_t i = 0; i < values.size(); i++)
    out << (i % 16 == 0 ? "\n    " : " ") << values[i] << ",";
  out << "\n};\n\n";
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gen-unicode-tables UCD-DIR OUTPUT\n");
    return 2;
  }
  std::string dir = argv[1];
  character_data data;
  read_database(dir, data);

  const table_spec tables[] = {
      {"width_table", "unsigned char", 0x300, 1, 0xE01EF, width_of},
      {"combining_table", "bool", 0x300, 0, 0x10FFFE, combining_of},
      {"printable_table", "bool", 0x20, 0, 0x10FFFE, printable_of},
  };
  std::ostringstream text;
  text << "// Generated by tools/unicode-tables/gen-unicode-tables from the Unicode\n"
          "// character database; do not edit.\n\n";
  for (const auto &spec : tables)
    write_table(text, data, spec);

  std::string output = argv[2];
  std::string temporary = output + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text.str();
    if (!out.flush())
      fail("cannot write " + temporary);
  }
  if (std::rename(temporary.c_str(), output.c_str()) != 0)
    fail("cannot rename " + temporary + " to " + output);
  return 0;
}
