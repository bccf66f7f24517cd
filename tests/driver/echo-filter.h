// The lines of a -v or -### echo that show commands and messages, without
// the environment entries and the configuration details that come with
// them.
#pragma once

#include <string>

inline bool is_echoed_detail(const std::string &line) {
  size_t name = 0;
  while (name < line.size() && ((line[name] >= 'A' && line[name] <= 'Z') || line[name] == '_'))
    name++;
  if (name && name < line.size() && line[name] == '=')
    return true;
  for (const char *prefix : {"Target: ", "Configured with: ", "Thread model: ",
                             "Supported LTO compression algorithms: ", "wox version "})
    if (line.rfind(prefix, 0) == 0)
      return true;
  return false;
}

inline std::string without_echoed_details(const std::string &text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    if (!is_echoed_detail(line))
      out += line;
    at = end;
  }
  return out;
}
