// Reading the Unicode character database: the one parser of its files that
// every table generator under tools/unicode-tables uses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ucd {

constexpr std::uint32_t code_point_count = 0x110000;

[[noreturn]] void fail(const std::string &message);

std::string_view trim(std::string_view s);

// A code point written as 1 to 6 hexadecimal digits; WHERE names the place
// for the failure message.
std::uint32_t parse_code_point(std::string_view text, const std::string &where);

using fields = std::vector<std::string_view>;

// Calls FN(line, where) for every line of PATH; WHERE is "PATH:LINE" for
// failure messages.
void for_each_line(const std::string &path,
                   const std::function<void(std::string_view, const std::string &)> &fn);

// Calls FN(first, last, fields) for every data line of a database file of
// the "XXXX..YYYY ; field ; field # comment" shape; fields[0] is the range.
void for_each_range_line(
    const std::string &path,
    const std::function<void(std::uint32_t, std::uint32_t, const fields &)> &fn);

// Calls FN(first, last, fields) for every entry of UnicodeData.txt; a
// "<..., First>" line and its "<..., Last>" line make one entry covering
// the range, with the First line's fields.
void for_each_unicode_data_entry(
    const std::string &dir,
    const std::function<void(std::uint32_t, std::uint32_t, const fields &)> &fn);

// Replaces PATH with TEXT through a temporary file, so that a failed run
// never leaves a half-written output behind.
void write_output(const std::string &path, const std::string &text);

} // namespace ucd
