// Placeholder substitution for expected texts and for masking paths in
// what a program printed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace test_text {

// TEXT with every occurrence of each FROM replaced by its TO, found in one
// pass from left to right, the first FROM listed winning where several
// begin at one place. What was inserted is never searched again: a scratch
// path under an odd TMPDIR may itself hold a placeholder or the text it
// stood for, and searching it again would replace it forever or twice.
inline std::string
replace_all(std::string_view text,
            std::initializer_list<std::pair<std::string_view, std::string_view>> substitutions) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (const auto &[from, to] : substitutions)
      if (!from.empty() && text.compare(i, from.size(), from) == 0) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    if (!replaced)
      out += text[i++];
  }
  return out;
}

inline std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  return replace_all(text, {{from, to}});
}

} // namespace test_text
