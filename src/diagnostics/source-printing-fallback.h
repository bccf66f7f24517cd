// Stand-in for fix-it change sets until they land: a change set only
// counts the hints given to it.
#pragma once

class file_cache;
class rich_location;

namespace diagnostics {

class change_set {
public:
  explicit change_set(file_cache &cache) : m_file_cache(cache) {}
  void add_all_fixits(rich_location *richloc);
  unsigned get_num_fixits_seen() const { return m_num_fixits_seen; }

private:
  [[maybe_unused]] file_cache &m_file_cache;
  unsigned m_num_fixits_seen = 0;
};

} // namespace diagnostics
