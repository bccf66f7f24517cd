// The parser of the Unicode character database's files; see ucd-reader.h.
#include "ucd-reader.h"

#include "portability/char-classes.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace ucd {

// Ends the process with status 1 instead of returning, so the parsers below can use a value
// straight after checking it, with no error path of their own.
void fail(const std::string &message) {
  std::fprintf(stderr, "unicode-tables: %s\n", message.c_str());
  std::exit(1);
}

// The result is a view into the caller's characters, so it lives only as long as they do.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank_char(s.front()))
    s.remove_prefix(1);
  // Dropping a trailing carriage return lets lines with CRLF endings parse like plain ones.
  while (!s.empty() && (is_blank_char(s.back()) || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::uint32_t parse_code_point(std::string_view text, const std::string &where) {
  text = trim(text);
  std::uint32_t value = 0;
  // Six hexadecimal digits fit in 24 bits, so the accumulation below cannot overflow 32 bits.
  if (text.empty() || text.size() > 6)
    fail(where + ": bad code point '" + std::string(text) + "'");
  for (char c : text) {
    unsigned digit = hex_digit_value_table[static_cast<unsigned char>(c)];
    if (digit == not_a_hex_digit)
      fail(where + ": bad code point '" + std::string(text) + "'");
    value = value * 16 + digit;
  }
  // Six digits can still spell values up to 0xFFFFFF, while callers index arrays of
  // code_point_count elements with the result.
  if (value >= code_point_count)
    fail(where + ": code point out of range");
  return value;
}

void for_each_line(const std::string &path,
                   const std::function<void(std::string_view, const std::string &)> &fn) {
  std::ifstream in(path);
  if (!in)
    fail("cannot read " + path);
  std::string line;
  unsigned line_number = 0;
  while (std::getline(in, line)) {
    line_number++;
    fn(line, path + ":" + std::to_string(line_number));
  }
}

void for_each_range_line(
    const std::string &path,
    const std::function<void(std::uint32_t, std::uint32_t, const fields &)> &fn) {
  for_each_line(path, [&](std::string_view view, const std::string &where) {
    // The comment is cut off before splitting, so a semicolon inside it cannot create extra
    // fields.
    if (auto hash = view.find('#'); hash != std::string_view::npos)
      view = view.substr(0, hash);
    if (trim(view).empty())
      return;
    fields f;
    while (true) {
      auto semi = view.find(';');
      // Without a further semicolon, semi is npos and substr takes the whole rest, so the last
      // field is stored before the loop ends. The views point into the current line and expire
      // once the callback returns.
      f.push_back(trim(view.substr(0, semi)));
      if (semi == std::string_view::npos)
        break;
      view.remove_prefix(semi + 1);
    }
    std::string_view range = f[0];
    std::uint32_t first, last;
    // Both ends are inclusive: "0300..036F" yields 0x300 and 0x36F, and a lone "00AD" yields 0xAD
    // twice.
    if (auto dots = range.find(".."); dots != std::string_view::npos) {
      first = parse_code_point(range.substr(0, dots), where);
      last = parse_code_point(range.substr(dots + 2), where);
    } else {
      first = last = parse_code_point(range, where);
    }
    if (last < first)
      fail(where + ": reversed range");
    fn(first, last, f);
  });
}

void for_each_unicode_data_entry(
    const std::string &dir,
    const std::function<void(std::uint32_t, std::uint32_t, const fields &)> &fn) {
  // The First line's fields are kept as text because the views die with
  // their line.
  std::vector<std::string> first_fields;
  std::uint32_t range_first = 0;
  bool in_range = false;
  for_each_range_line(dir + "/UnicodeData.txt",
                      [&](std::uint32_t cp, std::uint32_t, const fields &f) {
                        // This check lets the code below and the callbacks index f[0] to f[5]
                        // directly.
                        if (f.size() < 6)
                          fail("UnicodeData.txt: short line");
                        std::string_view name = f[1];
                        if (name.ends_with(", First>")) {
                          first_fields.assign(f.begin(), f.end());
                          range_first = cp;
                          in_range = true;
                          return;
                        }
                        if (name.ends_with(", Last>")) {
                          if (!in_range)
                            fail("UnicodeData.txt: range end without start");
                          in_range = false;
                          // These views refer to first_fields, which the next First line
                          // overwrites, so callbacks must copy what they keep.
                          fields kept(first_fields.begin(), first_fields.end());
                          fn(range_first, cp, kept);
                          return;
                        }
                        fn(cp, cp, f);
                      });
}

void write_output(const std::string &path, const std::string &text) {
  std::string temporary = path + ".tmp";
  {
    // The inner scope closes the stream before the rename; binary mode keeps newlines
    // untranslated.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
      fail("cannot write " + temporary);
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0)
    fail("cannot rename " + temporary + " to " + path);
}

} // namespace ucd
