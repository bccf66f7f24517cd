/*
 * Names each object once and remembers the answer: its own id where that may stand, else a base
 * text, numbered if taken, so base "n" asked for twice can give "n", then "n_1".
 */
#include "diagnostics/distinct-names.h"

namespace diagnostics {

const std::string &distinct_names::get(const void *object, const std::string &id, bool as_is,
                                       const std::string &base) {
  auto found = m_names.find(object);
  if (found != m_names.end())
    return found->second;
  std::string name;
  if (as_is && m_owner(id) == object) {
    name = id;
  } else {
    name = base;
    unsigned &next = m_next_suffix[base];
    if (next > 0 || taken(name)) {
      do
        name = base + "_" + std::to_string(++next);
      while (taken(name));
    }
  }
  m_used.insert(name);
  return m_names.emplace(object, std::move(name)).first->second;
}

} // namespace diagnostics
