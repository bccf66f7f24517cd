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

#include "ucd-reader.h"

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

using ucd::code_point_count;
using ucd::fail;
using ucd::for_each_range_line;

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
  ucd::for_each_unicode_data_entry(
      dir, [&](std::uint32_t first, std::uint32_t last, const ucd::fields &f) {
        unsigned ccc = std::strtoul(std::string(f[3]).c_str(), nullptr, 10);
        for (std::uint32_t c = first; c <= last; c++) {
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

  ucd::write_output(argv[2], text.str());
  return 0;
}
