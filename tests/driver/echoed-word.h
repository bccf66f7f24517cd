// A word as a "-###" echo writes it, for expected echoes that hold scratch
// paths: under TMPDIR they may need quoting or not.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

// WORD as itself when made only of letters, digits, '_', '-', '.' and '/',
// else in double quotes with '"', '\\' and '$' escaped.
inline std::string echoed(const std::string &word) {
  if (!word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_-./", c);
      }))
    return word;
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"' || c == '\\' || c == '$')
      quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}
