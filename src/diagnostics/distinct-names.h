// Names for the nodes or the edges of a graph that stay apart in the
// document they are written into, where the writer may merge ids (bytes
// that are not UTF-8 all becoming U+FFFD, say) or refuse some texts.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

namespace diagnostics {

class distinct_names {
public:
  // OWNER gives the object registered under a text as its id, or null.
  explicit distinct_names(std::function<const void *(const std::string &)> owner)
      : m_owner(std::move(owner)) {}

  // The name of OBJECT, whose id is ID: the id itself when the object is
  // the one registered under it and AS_IS says the document writes it as
  // it stands; otherwise BASE, or BASE followed by "_N" for the smallest N
  // that keeps the name apart from every registered id and every name
  // given. BASE must be a text that the document writes as it stands.
  // The same object always gets the same name.
  const std::string &get(const void *object, const std::string &id, bool as_is,
                         const std::string &base);

private:
  bool taken(const std::string &name) const { return m_owner(name) || m_used.contains(name); }

  std::function<const void *(const std::string &)> m_owner;
  std::map<const void *, std::string> m_names;
  std::set<std::string> m_used;
  // The next N to try after each base, so that many objects sharing one
  // base cost no more than one each.
  std::map<std::string, unsigned> m_next_suffix;
};

} // namespace diagnostics
