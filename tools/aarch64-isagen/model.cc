/*
 * Turns the parsed records into the numbered tables that the writers print: names are mapped to
 * row positions, positions become bits, and bits are merged into the feature sets of extensions,
 * architectures and cores. The order of the steps in build_model matters, because architectures
 * and cores read the extension flags, and cores also read the finished architecture sets. One
 * checker is shared by all steps and records failure in a flag instead of stopping, so a single
 * run can report several problems. A step returns early where its further work would rest on bad
 * data.
 */
#include "model.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace isagen {

namespace {

struct checker {
  const definitions &defs;
  bool ok = true;

  // LINE 0 stands for the file as a whole.
  void fail(int line, const std::string &message) {
    if (line)
      std::fprintf(stderr, "%s:%d: %s\n", defs.file.c_str(), line, message.c_str());
    else
      std::fprintf(stderr, "%s: %s\n", defs.file.c_str(), message.c_str());
    ok = false;
  }
};

using name_index = std::map<std::string, int>;

// Maps each name to its row position. emplace keeps the first entry, so for a name used at rows 2
// and 5 the index holds 2 and the message carries the line of row 5.
name_index index_names(checker &c, const std::vector<std::pair<std::string, int>> &names,
                       const char *what) {
  name_index index;
  for (size_t i = 0; i < names.size(); i++)
    if (!index.emplace(names[i].first, int(i)).second)
      c.fail(names[i].second, std::string("duplicate ") + what + " '" + names[i].first + "'");
  return index;
}

// The positions of NAMES in INDEX; an unknown name is reported.
std::vector<int> resolve(checker &c, const name_index &index, const std::vector<std::string> &names,
                         int line, const char *what) {
  std::vector<int> out;
  // Unknown names are dropped after the message, so the result can be shorter than NAMES, even
  // empty, and its positions need not line up with the names.
  for (const std::string &name : names) {
    auto found = index.find(name);
    if (found == index.end())
      c.fail(line, std::string("unknown ") + what + " '" + name + "'");
    else
      out.push_back(found->second);
  }
  return out;
}

void check_count(checker &c, size_t count, size_t expected, const char *what) {
  if (count != expected)
    c.fail(0,
           "there are " + std::to_string(count) + " " + what + ", not " + std::to_string(expected));
}

// Flags on of every extension, depth first; a row met again while its own
// closure is being computed closes a cycle.
struct on_closure {
  checker &c;
  const std::vector<std::vector<int>> &needs;
  model &m;
  std::vector<int> state; // 0 new, 1 in progress, 2 done

  void visit(int ext) {
    if (state[ext] == 2)
      return;
    const extension_def &def = c.defs.extensions[ext];
    // Back at a row whose needs are still being walked: its ext_on is not final yet, so returning
    // here only ends the recursion. The failure makes build_extensions stop before it uses these
    // sets.
    if (state[ext] == 1) {
      c.fail(def.line, "extension '" + def.name + "' requires itself");
      return;
    }
    state[ext] = 1;
    // An alias starts from the empty set, so its flags on hold what its needs bring in and not its
    // own bit.
    aarch64_feature_set on = def.parts.empty() ? m.ext_flag[ext] : aarch64_feature_set{};
    for (int need : needs[ext]) {
      // The need must be finished before its set is merged. If C needs B and B needs A, visiting C
      // first computes A = {A}, then B = {A, B}, then C = {A, B, C}.
      visit(need);
      on |= m.ext_on[need];
    }
    m.ext_on[ext] = on;
    state[ext] = 2;
  }
};

// The extension itself and every row whose flags on hold its bit.
aarch64_feature_set dependents(const model &m, int ext) {
  // With the same chain, the dependents of A are A, B and C, while those of C are C alone.
  aarch64_feature_set off = m.ext_flag[ext];
  for (size_t row = 0; row < m.ext_on.size(); row++)
    if (m.ext_on[row].contains(m.ext_flag[ext]))
      off |= m.ext_flag[row];
  return off;
}

void build_extensions(checker &c, const name_index &exts, model &m) {
  const auto &defs = c.defs.extensions;
  const size_t count = defs.size();
  std::vector<std::vector<int>> needs(count);
  m.ext_flag.resize(count);
  m.ext_on.resize(count);
  m.ext_off.resize(count);
  m.ext_parts.resize(count);
  // Every ext_flag is filled before the first return below, because build_arches and build_cores
  // still run, and index it, after a failure here.
  for (size_t e = 0; e < count; e++) {
    m.ext_flag[e] = aarch64_feature_set::bit(ext_bit(e));
    needs[e] = resolve(c, exts, defs[e].needs, defs[e].line, "extension");
    m.ext_parts[e] = resolve(c, exts, defs[e].parts, defs[e].line, "extension");
    if (m.ext_parts[e].size() > 2)
      c.fail(defs[e].line, "an alias has at most two parts");
  }
  if (!c.ok)
    return;
  on_closure closure{c, needs, m, std::vector<int>(count)};
  for (size_t e = 0; e < count; e++)
    closure.visit(int(e));
  if (!c.ok)
    return;
  // Needs a separate pass, since dependents searches the flags on of all rows and these must be
  // final.
  for (size_t e = 0; e < count; e++) {
    const extension_def &def = defs[e];
    aarch64_feature_set off = dependents(m, int(e));
    std::vector<int> also = m.ext_parts[e];
    for (int extra : resolve(c, exts, def.off_also, def.line, "extension"))
      also.push_back(extra);
    for (int extra : also)
      off |= dependents(m, extra);
    // Kept rows are removed last, so they win over everything gathered above. Only the named row's
    // own bit is cleared; its dependents stay in the set unless they are named too.
    for (int kept : resolve(c, exts, def.off_keeps, def.line, "extension"))
      off &= ~m.ext_flag[kept];
    m.ext_off[e] = off;
  }
}

void build_arches(checker &c, const name_index &arches, const name_index &exts, model &m) {
  const auto &defs = c.defs.arches;
  m.arch_flags.resize(defs.size());
  for (size_t a = 0; a < defs.size(); a++) {
    aarch64_feature_set flags = aarch64_feature_set::bit(arch_bit(a));
    for (int base : resolve(c, arches, defs[a].bases, defs[a].line, "architecture")) {
      // Earlier rows only, which also rules out cycles.
      if (size_t(base) >= a)
        c.fail(defs[a].line, "'" + defs[a].name + "' is built on a later architecture");
      else
        flags |= m.arch_flags[base];
    }
    // Adds the extension's own bit alone, not its flags on.
    for (int ext : resolve(c, exts, defs[a].adds, defs[a].line, "extension"))
      flags |= m.ext_flag[ext];
    m.arch_flags[a] = flags;
  }
}

void build_cores(checker &c, const name_index &arch_ids, const name_index &exts, model &m) {
  for (const core_def &core : c.defs.cores) {
    std::vector<int> arch = resolve(c, arch_ids, {core.arch}, core.line, "architecture identifier");
    // An unknown identifier has already been reported; row 0 merely lets the loop go on to check
    // the remaining cores.
    int a = arch.empty() ? 0 : arch[0];
    aarch64_feature_set flags = m.arch_flags.empty() ? aarch64_feature_set{} : m.arch_flags[a];
    for (int ext : resolve(c, exts, core.adds, core.line, "extension"))
      flags |= m.ext_flag[ext];
    m.core_arch.push_back(a);
    m.core_flags.push_back(flags);
    // Core names may repeat across rows, so they are not indexed like the others. The linear
    // search keeps the order of first appearance.
    if (std::find(m.core_candidates.begin(), m.core_candidates.end(), core.name) ==
        m.core_candidates.end())
      m.core_candidates.push_back(core.name);
  }
}

// Splits every host-word text into alternatives over one sorted vocabulary.
void build_host_words(checker &c, model &m) {
  const auto &defs = c.defs.extensions;
  std::vector<std::vector<std::vector<std::string>>> parsed(defs.size());
  for (size_t e = 0; e < defs.size(); e++) {
    if (!defs[e].host_words)
      continue;
    // Starts with one open alternative, and each "|" opens another: "a b | c" gives {a, b} and
    // {c}. A text that is present but blank, or that ends in "|", leaves an empty alternative and
    // is rejected below.
    std::vector<std::vector<std::string>> alternatives(1);
    size_t i = 0;
    const std::string &text = *defs[e].host_words;
    while (i < text.size()) {
      if (text[i] == ' ') {
        i++;
        continue;
      }
      size_t end = text.find(' ', i);
      if (end == std::string::npos)
        end = text.size();
      std::string token = text.substr(i, end - i);
      if (token == "|")
        alternatives.emplace_back();
      else
        alternatives.back().push_back(token);
      i = end;
    }
    for (const auto &alternative : alternatives)
      if (alternative.empty())
        c.fail(defs[e].line, "empty alternative in the host words of '" + defs[e].name + "'");
    if (alternatives.size() > 2)
      c.fail(defs[e].line, "at most two alternatives of host words");
    for (const auto &alternative : alternatives)
      m.host_words.insert(m.host_words.end(), alternative.begin(), alternative.end());
    parsed[e] = std::move(alternatives);
  }
  // Bit numbers are positions in the sorted list without duplicates, so they are known only once
  // the words of all extensions are in. That is why the sets are built in a second loop from the
  // saved alternatives.
  std::sort(m.host_words.begin(), m.host_words.end());
  m.host_words.erase(std::unique(m.host_words.begin(), m.host_words.end()), m.host_words.end());
  if (m.host_words.size() > 128) {
    c.fail(0, "more than 128 distinct host words");
    return;
  }
  m.ext_alternatives.resize(defs.size());
  for (size_t e = 0; e < defs.size(); e++)
    for (const auto &alternative : parsed[e]) {
      aarch64_host_word_set words;
      for (const std::string &w : alternative)
        words |= aarch64_host_word_set::bit(unsigned(
            std::lower_bound(m.host_words.begin(), m.host_words.end(), w) - m.host_words.begin()));
      m.ext_alternatives[e].push_back(words);
    }
}

} // namespace

bool build_model(const definitions &defs, model &m) {
  checker c{defs};
  m.defs = &defs;
  // The counts come first because the bit layout depends on them: extension 0 has bit 18, which a
  // nineteenth architecture would also claim.
  check_count(c, defs.arches.size(), expected_arches, "architectures");
  check_count(c, defs.extensions.size(), expected_extensions, "extensions");
  check_count(c, defs.cores.size(), expected_cores, "cores");
  if (!c.ok)
    return false;

  std::vector<std::pair<std::string, int>> arch_names, arch_ids, ext_names;
  for (const arch_def &a : defs.arches) {
    arch_names.emplace_back(a.name, a.line);
    arch_ids.emplace_back(a.identifier, a.line);
  }
  for (const extension_def &e : defs.extensions)
    ext_names.emplace_back(e.name, e.line);
  name_index arches = index_names(c, arch_names, "architecture name");
  name_index arch_index = index_names(c, arch_ids, "architecture identifier");
  name_index exts = index_names(c, ext_names, "extension name");
  if (!c.ok)
    return false;

  build_extensions(c, exts, m);
  build_arches(c, arches, exts, m);
  build_cores(c, arch_index, exts, m);
  build_host_words(c, m);
  return c.ok;
}

} // namespace isagen
