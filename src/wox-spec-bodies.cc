// The ends of brace bodies, found in one pass per outermost body.
#include "wox-spec-bodies.h"

#include <cstddef>

bool body_ends::find(const char *body, const char *text_end, body_extent *extent) {
  auto found = m_known.find(body);
  if (found == m_known.end()) {
    scan(body, text_end);
    found = m_known.find(body);
    if (found == m_known.end())
      return false;
  }
  *extent = found->second;
  return true;
}

// Every ':' may start a body (a condition cannot hold '{', '}' or ';'), so
// each one is recorded with the depth it is at; the ';' at that depth or
// the '}' that closes it ends all such bodies at once.  Positions that are
// not body starts cost an entry that is never asked for.
void body_ends::scan(const char *body, const char *text_end) {
  m_open.clear();
  m_last_subst.assign(1, nullptr);
  m_open.push_back({body, 0});
  int depth = 0;
  auto close_depth = [&](const char *terminator) {
    while (!m_open.empty() && m_open.back().depth == depth) {
      const char *start = m_open.back().start;
      const char *subst = m_last_subst[std::size_t(depth)];
      m_known[start] = {terminator, subst && subst >= start};
      m_open.pop_back();
    }
  };
  for (const char *p = body; p < text_end && *p; p++) {
    switch (*p) {
    case '{':
      depth++;
      if (m_last_subst.size() <= std::size_t(depth))
        m_last_subst.push_back(nullptr);
      m_last_subst[std::size_t(depth)] = nullptr;
      break;
    case '}':
      close_depth(p);
      if (depth == 0)
        return;
      depth--;
      break;
    case ';':
      close_depth(p);
      if (depth == 0)
        return;
      break;
    case ':':
      m_open.push_back({p + 1, depth});
      break;
    case '%':
      if (p + 1 < text_end && p[1] == '*')
        m_last_subst[std::size_t(depth)] = p;
      break;
    default:
      break;
    }
  }
}
