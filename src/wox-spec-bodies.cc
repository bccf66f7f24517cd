// The ends of brace bodies and of function arguments, found in one pass
// per outermost start.
#include "wox-spec-bodies.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

struct known_end {
  const char *start;
  const char *end; // null while still open
  bool has_subst;  // bodies only
};

struct open_end {
  std::size_t index; // into the store
  int depth;
};

// Within a text the entries are sorted by start: a scan records starts in
// text order, and evaluation asks for them left to right, so a new scan
// nearly always lies past everything recorded before it.
using end_store = std::vector<known_end>;

// One store of each kind for every text under evaluation, and the scratch
// of a scan, so that evaluating a text again reuses the storage of the
// last time.
struct stores {
  end_store bodies;
  end_store parens;
  std::vector<open_end> open;
  std::vector<const char *> last_subst;
};

stores &shared() {
  static stores s_stores;
  return s_stores;
}

// The entry for START among STORE's entries from RANGE.base, if complete
// and ending before TEXT_END (an end recorded by a scan of a longer text
// lies outside a shorter one).  The entry after the last one found is
// tried before a search.
const known_end *known(const end_store &store, body_ends::range &range, const char *start,
                       const char *text_end) {
  std::size_t index = range.next;
  if (index < range.base || index >= store.size() || store[index].start != start) {
    auto found = std::lower_bound(store.begin() + std::ptrdiff_t(range.base), store.end(), start,
                                  [](const known_end &k, const char *s) { return k.start < s; });
    index = std::size_t(found - store.begin());
  }
  if (index == store.size() || store[index].start != start || !store[index].end ||
      store[index].end >= text_end)
    return nullptr;
  range.next = index + 1;
  return &store[index];
}

// Opens an entry for START at DEPTH.
void open_at(end_store &store, const char *start, int depth) {
  shared().open.push_back({store.size(), depth});
  store.push_back({start, nullptr, false});
}

// A scan that started before entries recorded earlier (not the usual left
// to right order) is merged into place; a start recorded twice keeps its
// first entry.
void merge_scan(end_store &store, std::size_t base, std::size_t first) {
  if (first == base || first == store.size() || store[first].start > store[first - 1].start)
    return;
  auto mine = store.begin() + std::ptrdiff_t(base);
  std::stable_sort(mine, store.end(),
                   [](const known_end &a, const known_end &b) { return a.start < b.start; });
  store.erase(
      std::unique(mine, store.end(),
                  [](const known_end &a, const known_end &b) { return a.start == b.start; }),
      store.end());
}

} // namespace

body_ends::body_ends() {
  m_bodies = {shared().bodies.size(), shared().bodies.size()};
  m_parens = {shared().parens.size(), shared().parens.size()};
}

body_ends::~body_ends() {
  shared().bodies.resize(m_bodies.base);
  shared().parens.resize(m_parens.base);
}

bool body_ends::find(const char *body, const char *text_end, body_extent *extent) {
  const known_end *found = known(shared().bodies, m_bodies, body, text_end);
  if (!found) {
    scan_body(body, text_end);
    found = known(shared().bodies, m_bodies, body, text_end);
    if (!found)
      return false;
  }
  *extent = {found->end, found->has_subst};
  return true;
}

const char *body_ends::find_close(const char *open, const char *text_end) {
  const known_end *found = known(shared().parens, m_parens, open, text_end);
  if (!found) {
    scan_parens(open, text_end);
    found = known(shared().parens, m_parens, open, text_end);
  }
  return found ? found->end : nullptr;
}

// Every ':' may start a body (a condition cannot hold '{', '}' or ';'), so
// each one is recorded with the depth it is at; the ';' at that depth or
// the '}' that closes it ends all such bodies at once.  Positions that are
// not body starts cost an entry that is never asked for, and a body that
// runs into the end of the text keeps a null end.
void body_ends::scan_body(const char *body, const char *text_end) {
  end_store &store = shared().bodies;
  std::vector<open_end> &open = shared().open;
  std::vector<const char *> &last_subst = shared().last_subst;
  std::size_t first = store.size();
  open.clear();
  last_subst.assign(1, nullptr);
  open_at(store, body, 0);
  int depth = 0;
  auto close_depth = [&](const char *terminator) {
    while (!open.empty() && open.back().depth == depth) {
      known_end &entry = store[open.back().index];
      const char *subst = last_subst[std::size_t(depth)];
      entry.end = terminator;
      entry.has_subst = subst && subst >= entry.start;
      open.pop_back();
    }
  };
  for (const char *p = body; p < text_end && *p; p++) {
    bool done = false;
    switch (*p) {
    case '{':
      depth++;
      if (last_subst.size() <= std::size_t(depth))
        last_subst.push_back(nullptr);
      last_subst[std::size_t(depth)] = nullptr;
      break;
    case '}':
      close_depth(p);
      done = depth == 0;
      depth--;
      break;
    case ';':
      close_depth(p);
      done = depth == 0;
      break;
    case ':':
      open_at(store, p + 1, depth);
      break;
    case '%':
      if (p + 1 < text_end && p[1] == '*')
        last_subst[std::size_t(depth)] = p;
      break;
    default:
      break;
    }
    if (done)
      break;
  }
  merge_scan(store, m_bodies.base, first);
}

// Parentheses nest without regard to anything else in the text: every
// '(' opens an entry that the next unmatched ')' closes.
void body_ends::scan_parens(const char *open_paren, const char *text_end) {
  end_store &store = shared().parens;
  std::vector<open_end> &open = shared().open;
  std::size_t first = store.size();
  open.clear();
  for (const char *p = open_paren; p < text_end; p++) {
    if (*p == '(') {
      open_at(store, p, 0);
    } else if (*p == ')' && !open.empty()) {
      store[open.back().index].end = p;
      open.pop_back();
      if (open.empty())
        break;
    }
  }
  merge_scan(store, m_parens.base, first);
}
