// Builds the preprocessor's tables for universal character names from the
// Unicode character database and the standards' identifier ranges:
//   - the character table: runs of code points sharing identifier flags and
//     a canonical combining class;
//   - the canonical composition pairs that the normalisation check needs;
//   - the Hangul jamo short names of algorithmic syllable names;
//   - the name tree: a compressed prefix tree of every character name and
//     alias, with the pool of name fragments its nodes point into.
//
// Usage: gen-ucn-tables UCD-DIR IDENTIFIER-RANGES OUTPUT [NAMES-LIST]
//
// NAMES-LIST, when given, receives every name the tree holds as
// "NAME;XXXX" lines, so that tests can search the tree for all of them.

#include "ucd-reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using ucd::code_point_count;
using ucd::fail;

// Identifier flags of a table row; the lookups in the library use the same
// values.
constexpr unsigned flag_c99 = 0x1, flag_c99_not_initial = 0x2, flag_cxx98 = 0x4, flag_c11 = 0x8,
                   flag_c11_not_initial = 0x10, flag_xid = 0x20, flag_xid_not_initial = 0x40,
                   flag_not_nfc = 0x80, flag_nfc_not_nfkc = 0x100, flag_normalized = 0x200,
                   flag_may_compose = 0x400;

// Names derived from the code point; the library knows their ranges. The
// tree holds each prefix with its marker value in place of the names.
struct derived_prefix {
  const char *prefix;
  std::uint32_t marker;
};
constexpr std::uint32_t hangul_marker = 0xD800;
constexpr derived_prefix derived_prefixes[] = {
    {"CJK UNIFIED IDEOGRAPH-", 0xD801}, {"EGYPTIAN HIEROGLYPH-", 0xD802},
    {"TANGUT IDEOGRAPH-", 0xD803},      {"KHITAN SMALL SCRIPT CHARACTER-", 0xD804},
    {"NUSHU CHARACTER-", 0xD805},       {"CJK COMPATIBILITY IDEOGRAPH-", 0xD806},
};

// ---- Reading ------------------------------------------------------------

struct database {
  std::string version;
  std::vector<std::uint16_t> flags = std::vector<std::uint16_t>(code_point_count, 0);
  std::vector<unsigned char> combining_class = std::vector<unsigned char>(code_point_count, 0);
  std::vector<bool> assigned = std::vector<bool>(code_point_count, false);
  // Canonical decompositions into two code points.
  std::vector<std::pair<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>> pairs;
  std::vector<bool> excluded = std::vector<bool>(code_point_count, false);
  std::vector<std::pair<std::string, std::uint32_t>> names;
  std::vector<std::string> jamo[3];
};

bool has_derived_name(std::string_view name) {
  for (const derived_prefix &d : derived_prefixes)
    if (name.starts_with(d.prefix))
      return true;
  return false;
}

void read_unicode_data(const std::string &dir, database &db) {
  ucd::for_each_unicode_data_entry(
      dir, [&](std::uint32_t first, std::uint32_t last, const ucd::fields &f) {
        unsigned ccc = std::strtoul(std::string(f[3]).c_str(), nullptr, 10);
        for (std::uint32_t c = first; c <= last; c++) {
          db.combining_class[c] = static_cast<unsigned char>(ccc);
          db.assigned[c] = true;
        }
        std::string_view name = f[1];
        if (first == last && !name.starts_with("<") && !has_derived_name(name))
          db.names.emplace_back(std::string(name), first);
        std::string_view decomposition = f[5];
        if (first == last && !decomposition.empty() && decomposition[0] != '<') {
          auto blank = decomposition.find(' ');
          if (blank != std::string_view::npos) {
            std::string where = "UnicodeData.txt: " + std::string(f[0]);
            db.pairs.push_back({first,
                                {ucd::parse_code_point(decomposition.substr(0, blank), where),
                                 ucd::parse_code_point(decomposition.substr(blank + 1), where)}});
          }
        }
      });
}

void set_flag(database &db, std::uint32_t first, std::uint32_t last, unsigned flag) {
  for (std::uint32_t c = first; c <= last; c++)
    db.flags[c] |= flag;
}

void read_properties(const std::string &dir, database &db) {
  {
    std::ifstream in(dir + "/DerivedCoreProperties.txt");
    std::string line;
    // "# DerivedCoreProperties-15.0.0.txt"
    if (!std::getline(in, line) || line.find('-') == std::string::npos)
      fail("DerivedCoreProperties.txt: no version line");
    db.version = line.substr(line.find('-') + 1);
    db.version = db.version.substr(0, db.version.rfind(".txt"));
  }
  ucd::for_each_range_line(dir + "/DerivedCoreProperties.txt",
                           [&](std::uint32_t first, std::uint32_t last, const ucd::fields &f) {
                             if (f.size() < 2)
                               return;
                             if (f[1] == "XID_Start")
                               set_flag(db, first, last, flag_xid);
                             else if (f[1] == "XID_Continue")
                               set_flag(db, first, last, flag_xid_not_initial);
                           });
  // XID_Start characters also continue identifiers: the flag pair means
  // "valid" and "valid only after the start".
  for (std::uint32_t c = 0; c < code_point_count; c++) {
    unsigned f = db.flags[c];
    if (f & flag_xid)
      f &= ~flag_xid_not_initial;
    else if (f & flag_xid_not_initial)
      f |= flag_xid;
    db.flags[c] = static_cast<std::uint16_t>(f);
  }

  std::vector<char> nfc(code_point_count, 'Y'), nfkc(code_point_count, 'Y');
  ucd::for_each_range_line(dir + "/DerivedNormalizationProps.txt",
                           [&](std::uint32_t first, std::uint32_t last, const ucd::fields &f) {
                             if (f.size() < 3 || (f[1] != "NFC_QC" && f[1] != "NFKC_QC"))
                               return;
                             auto &column = f[1] == "NFC_QC" ? nfc : nfkc;
                             for (std::uint32_t c = first; c <= last; c++)
                               column[c] = f[2][0];
                           });
  for (std::uint32_t c = 0; c < code_point_count; c++) {
    if (!db.assigned[c])
      continue; // unknown characters count as not normalised at all
    if (nfc[c] == 'M')
      db.flags[c] |= flag_may_compose;
    else if (nfc[c] == 'N')
      db.flags[c] |= flag_not_nfc;
    else if (nfkc[c] != 'Y')
      db.flags[c] |= flag_nfc_not_nfkc;
    else
      db.flags[c] |= flag_normalized;
  }

  ucd::for_each_range_line(dir + "/CompositionExclusions.txt",
                           [&](std::uint32_t first, std::uint32_t last, const ucd::fields &) {
                             for (std::uint32_t c = first; c <= last; c++)
                               db.excluded[c] = true;
                           });

  static const char *const alias_types[] = {"correction", "control", "alternate", "figment"};
  ucd::for_each_range_line(dir + "/NameAliases.txt",
                           [&](std::uint32_t first, std::uint32_t, const ucd::fields &f) {
                             if (f.size() < 3)
                               fail("NameAliases.txt: short line");
                             for (const char *type : alias_types)
                               if (f[2] == type)
                                 db.names.emplace_back(std::string(f[1]), first);
                           });

  ucd::for_each_range_line(dir + "/Jamo.txt",
                           [&](std::uint32_t first, std::uint32_t, const ucd::fields &f) {
                             int table = first < 0x1161 ? 0 : first < 0x11A8 ? 1 : 2;
                             db.jamo[table].emplace_back(f.at(1));
                           });
  // The trailing table's index 0 stands for "no trailing consonant".
  db.jamo[2].insert(db.jamo[2].begin(), std::string());
  if (db.jamo[0].size() != 19 || db.jamo[1].size() != 21 || db.jamo[2].size() != 28)
    fail("Jamo.txt: unexpected number of short names");
}

void read_identifier_ranges(const std::string &path, database &db) {
  static const std::pair<const char *, unsigned> sets[] = {
      {"c99", flag_c99},
      {"c99-not-initial", flag_c99_not_initial},
      {"cxx98", flag_cxx98},
      {"c11", flag_c11},
      {"c11-not-initial", flag_c11_not_initial}};
  ucd::for_each_line(path, [&](std::string_view line, const std::string &where) {
    std::istringstream words{std::string(line)};
    std::string set, first, last;
    if (!(words >> set) || set[0] == '#')
      return;
    if (!(words >> first >> last))
      fail(where + ": expected SET FIRST LAST");
    const auto *row = std::find_if(std::begin(sets), std::end(sets),
                                   [&](const auto &s) { return set == s.first; });
    if (row == std::end(sets))
      fail(where + ": unknown set '" + set + "'");
    std::uint32_t a = ucd::parse_code_point(first, where), b = ucd::parse_code_point(last, where);
    if (b < a)
      fail(where + ": reversed range");
    set_flag(db, a, b, row->second);
  });
}

// ---- The name tree ------------------------------------------------------

struct tree_node {
  std::string key;
  bool has_value = false;
  std::uint32_t value = 0;
  std::vector<std::unique_ptr<tree_node>> children; // sorted by key
};

void insert(tree_node &parent, std::string_view name, std::uint32_t value) {
  for (auto &child : parent.children) {
    std::size_t common = 0;
    while (common < child->key.size() && common < name.size() && child->key[common] == name[common])
      common++;
    if (common == 0)
      continue;
    if (common < child->key.size()) {
      // Split the child at the common prefix.
      auto rest = std::make_unique<tree_node>();
      rest->key = child->key.substr(common);
      rest->has_value = child->has_value;
      rest->value = child->value;
      rest->children = std::move(child->children);
      child->key.resize(common);
      child->has_value = false;
      child->children.clear();
      child->children.push_back(std::move(rest));
    }
    if (common == name.size()) {
      if (child->has_value && child->value != value)
        fail("name '" + std::string(name) + "' given to two characters");
      child->has_value = true;
      child->value = value;
    } else {
      insert(*child, name.substr(common), value);
    }
    return;
  }
  auto leaf = std::make_unique<tree_node>();
  leaf->key = std::string(name);
  leaf->has_value = true;
  leaf->value = value;
  parent.children.push_back(std::move(leaf));
}

// Keys of more than 63 bytes do not fit a node: chain them.
void split_long_keys(tree_node &node) {
  for (auto &child : node.children) {
    if (child->key.size() > 63) {
      auto rest = std::make_unique<tree_node>();
      rest->key = child->key.substr(63);
      rest->has_value = child->has_value;
      rest->value = child->value;
      rest->children = std::move(child->children);
      child->key.resize(63);
      child->has_value = false;
      child->children.clear();
      child->children.push_back(std::move(rest));
    }
    split_long_keys(*child);
  }
}

void sort_children(tree_node &node) {
  std::sort(node.children.begin(), node.children.end(),
            [](const auto &a, const auto &b) { return a->key < b->key; });
  for (auto &child : node.children)
    sort_children(*child);
}

void collect_keys(const tree_node &node, std::vector<std::string> &keys) {
  for (const auto &child : node.children) {
    if (child->key.size() > 1)
      keys.push_back(child->key);
    collect_keys(*child, keys);
  }
}

class fragment_pool {
public:
  // Entering the longest keys first lets most shorter ones be found inside
  // them.
  explicit fragment_pool(const tree_node &root) {
    std::vector<std::string> keys;
    collect_keys(root, keys);
    std::sort(keys.begin(), keys.end(), [](const std::string &a, const std::string &b) {
      return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const std::string &key : keys)
      offset_of(key);
  }

  std::uint16_t offset_of(const std::string &key) {
    if (auto it = m_known.find(key); it != m_known.end())
      return it->second;
    std::size_t at = m_text.find(key);
    if (at == std::string::npos) {
      // Reuse a tail of the pool that starts the key.
      std::size_t overlap = std::min(key.size() - 1, m_text.size());
      while (overlap > 0 && m_text.compare(m_text.size() - overlap, overlap, key, 0, overlap) != 0)
        overlap--;
      at = m_text.size() - overlap;
      m_text.append(key, overlap);
    }
    if (at > 0xffff)
      fail("name fragments exceed the 16-bit pool");
    m_known.emplace(key, std::uint16_t(at));
    return std::uint16_t(at);
  }
  const std::string &text() const { return m_text; }

private:
  std::string m_text;
  std::unordered_map<std::string, std::uint16_t> m_known;
};

void append_base128(std::vector<unsigned char> &out, std::size_t n) {
  do {
    unsigned char byte = n & 0x7f;
    n >>= 7;
    out.push_back(n ? byte | 0x80 : byte);
  } while (n);
}

std::vector<unsigned char> node_header(const tree_node &node, bool last, std::size_t distance,
                                       fragment_pool &pool) {
  std::vector<unsigned char> out;
  unsigned char first = node.has_value ? 0x40 : 0;
  if (node.key.size() == 1) {
    out.push_back(static_cast<unsigned char>(first | 0x80 | (node.key[0] - 32)));
  } else {
    std::uint16_t offset = pool.offset_of(node.key);
    out.push_back(static_cast<unsigned char>(first | node.key.size()));
    out.push_back(offset & 0xff);
    out.push_back(offset >> 8);
  }
  const bool children = !node.children.empty();
  if (node.has_value) {
    out.push_back(node.value & 0xff);
    out.push_back((node.value >> 8) & 0xff);
    out.push_back(static_cast<unsigned char>(((node.value >> 16) & 0x1f) | (last ? 0x40 : 0) |
                                             (children ? 0x80 : 0)));
  } else if (!children) {
    fail("a name-tree node with neither value nor children");
  }
  if (children)
    append_base128(out, distance);
  return out;
}

// The sibling list of NODE's children, their subtrees after it.
std::vector<unsigned char> emit_children(const tree_node &node, fragment_pool &pool) {
  const std::size_t n = node.children.size();
  std::vector<std::vector<unsigned char>> subtrees(n);
  for (std::size_t i = 0; i < n; i++)
    if (!node.children[i]->children.empty())
      subtrees[i] = emit_children(*node.children[i], pool);
  const bool terminator = !node.children.back()->has_value;

  // The distances depend on the header sizes, which depend on the
  // distances' encodings: grow until nothing changes.
  std::vector<std::size_t> distance(n, 0);
  std::vector<std::vector<unsigned char>> headers(n);
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t i = 0; i < n; i++)
      headers[i] = node_header(*node.children[i], i + 1 == n, distance[i], pool);
    for (std::size_t i = 0; i < n; i++) {
      std::size_t d = terminator ? 1 : 0;
      for (std::size_t j = i + 1; j < n; j++)
        d += headers[j].size();
      for (std::size_t j = 0; j < i; j++)
        d += subtrees[j].size();
      if (node.children[i]->children.empty())
        d = 0;
      if (d != distance[i]) {
        distance[i] = d;
        changed = true;
      }
    }
  }
  std::vector<unsigned char> out;
  for (const auto &h : headers)
    out.insert(out.end(), h.begin(), h.end());
  if (terminator)
    out.push_back(0xff);
  for (const auto &s : subtrees)
    out.insert(out.end(), s.begin(), s.end());
  return out;
}

// ---- Emitting ------------------------------------------------------------

void emit_character_table(std::ostream &out, const database &db) {
  std::vector<std::uint32_t> lasts;
  std::vector<std::uint16_t> flags;
  std::vector<unsigned char> classes;
  for (std::uint32_t c = 0; c < code_point_count; c++) {
    if (!lasts.empty() && flags.back() == db.flags[c] && classes.back() == db.combining_class[c])
      lasts.back() = c;
    else {
      lasts.push_back(c);
      flags.push_back(db.flags[c]);
      classes.push_back(db.combining_class[c]);
    }
  }
  char buffer[64];
  out << "constexpr ucn_range ucn_ranges[" << lasts.size() << "] = {\n";
  for (std::size_t i = 0; i < lasts.size(); i++) {
    std::snprintf(buffer, sizeof buffer, "    {0x%03X, %u, 0x%04X},\n", flags[i], classes[i],
                  lasts[i]);
    out << buffer;
  }
  out << "};\n\n";
}

void emit_composition_pairs(std::ostream &out, const database &db) {
  struct pair_row {
    std::uint32_t second, first, composite;
  };
  std::vector<pair_row> rows;
  for (const auto &[composite, parts] : db.pairs) {
    // Exclusions and decompositions that start with (or make) a
    // non-starter never compose.
    if (db.excluded[composite] || db.combining_class[composite] != 0 ||
        db.combining_class[parts.first] != 0)
      continue;
    rows.push_back({parts.second, parts.first, composite});
  }
  std::sort(rows.begin(), rows.end(), [](const pair_row &a, const pair_row &b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  char buffer[64];
  out << "// Canonical compositions, sorted by second character, then first.\n";
  out << "constexpr ucn_composition ucn_compositions[" << rows.size() << "] = {\n";
  for (const pair_row &r : rows) {
    std::snprintf(buffer, sizeof buffer, "    {0x%04X, 0x%04X, 0x%04X},\n", r.second, r.first,
                  r.composite);
    out << buffer;
  }
  out << "};\n\n";
}

void emit_jamo(std::ostream &out, const database &db) {
  static const char *const names[] = {"ucn_jamo_leading", "ucn_jamo_vowel", "ucn_jamo_trailing"};
  for (int t = 0; t < 3; t++) {
    out << "constexpr const char *" << names[t] << "[" << db.jamo[t].size() << "] = {";
    for (std::size_t i = 0; i < db.jamo[t].size(); i++)
      out << (i % 10 == 0 ? "\n    " : " ") << '"' << db.jamo[t][i] << "\",";
    out << "\n};\n";
  }
  out << "\n";
}

void emit_bytes(std::ostream &out, const char *name, const unsigned char *bytes, std::size_t n) {
  out << "constexpr unsigned char " << name << "[" << n << "] = {";
  char buffer[8];
  for (std::size_t i = 0; i < n; i++) {
    std::snprintf(buffer, sizeof buffer, "0x%02x,", bytes[i]);
    out << (i % 16 == 0 ? "\n    " : " ") << buffer;
  }
  out << "\n};\n";
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: gen-ucn-tables UCD-DIR IDENTIFIER-RANGES OUTPUT [NAMES-LIST]\n");
    return 2;
  }
  database db;
  read_unicode_data(argv[1], db);
  read_properties(argv[1], db);
  read_identifier_ranges(argv[2], db);

  tree_node root;
  for (const auto &[name, value] : db.names)
    insert(root, name, value);
  insert(root, "HANGUL SYLLABLE ", hangul_marker);
  for (const derived_prefix &d : derived_prefixes)
    insert(root, d.prefix, d.marker);
  split_long_keys(root);
  sort_children(root);
  fragment_pool pool(root);
  std::vector<unsigned char> tree = emit_children(root, pool);

  std::ostringstream text;
  text << "// Generated by tools/unicode-tables/gen-ucn-tables from the Unicode\n"
          "// character database and the standards' identifier ranges; do not edit.\n\n";
  text << "constexpr const char ucn_unicode_version[] = \"" << db.version << "\";\n\n";
  emit_character_table(text, db);
  emit_composition_pairs(text, db);
  emit_jamo(text, db);
  emit_bytes(text, "ucn_name_tree", tree.data(), tree.size());
  const std::string &fragments = pool.text();
  emit_bytes(text, "ucn_name_fragments", reinterpret_cast<const unsigned char *>(fragments.data()),
             fragments.size());
  ucd::write_output(argv[3], text.str());

  if (argc == 5) {
    std::ostringstream list;
    char buffer[16];
    for (const auto &[name, value] : db.names) {
      std::snprintf(buffer, sizeof buffer, ";%04X\n", value);
      list << name << buffer;
    }
    ucd::write_output(argv[4], list.str());
  }
  return 0;
}
