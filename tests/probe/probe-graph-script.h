// Graph and logical-location lines of probe scripts, shared by
// `wox-probe graph-json` and `wox-probe report`:
//   logical KEY KIND NAME [FQN [DECORATED]] [parent=KEY]
//   graph G [DESCRIPTION]
//   node G ID [parent=ID] [label=TEXT] [loc=LOC] [logical=KEY]
//   edge G SRC DST [id=ID] [label=TEXT]
//   prop G -|node:ID|edge:ID KEY str|int|float|bool|strs VALUE
// Graphs are kept as their lines and built afresh whenever asked for.
#pragma once

#include "diagnostics/client-data-hooks.h"
#include "diagnostics/digraphs.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Blank-separated words; a double-quoted word, or the VALUE of KEY=VALUE,
// may hold blanks and the escapes \" \\ \n \t \xHH. False for an
// unterminated quote or a bad escape.
bool split_script_words(const std::string &line, std::vector<std::string> *words);

class probe_logical_locations : public diagnostics::logical_location_manager {
public:
  struct entry {
    int kind = 0;
    std::string name, full_name, decorated_name;
    const entry *parent = nullptr;
  };

  // Null for an unknown key.
  const entry *find(const std::string &key) const;
  bool define(const std::vector<std::string> &words);

  void dump(FILE *, int) const override {}
  maybe_owned_text get_short_name(diagnostics::logical_location loc) const override;
  maybe_owned_text get_full_name(diagnostics::logical_location loc) const override;
  maybe_owned_text get_decorated_name(diagnostics::logical_location loc) const override;
  diagnostics::logical_location_kind
  get_location_kind(diagnostics::logical_location loc) const override;
  maybe_owned_text get_path_display_name(diagnostics::logical_location loc) const override;
  diagnostics::logical_location
  get_parent_location(diagnostics::logical_location loc) const override;

private:
  std::map<std::string, entry> m_entries;
};

class probe_graph_script {
public:
  using loc_parser = std::function<bool(const std::string &, location_t *)>;
  // PARSE_LOC reads loc= values; without one they are refused.
  explicit probe_graph_script(loc_parser parse_loc = nullptr) : m_parse_loc(std::move(parse_loc)) {}

  // Whether WORDS is one of the lines above (*HANDLED), and if so whether
  // it was well formed.
  bool line(const std::vector<std::string> &words, bool *handled);

  bool has_graph(const std::string &name) const { return m_graphs.contains(name); }
  std::unique_ptr<diagnostics::digraphs::digraph> build(const std::string &name) const;
  probe_logical_locations &logical() { return m_logical; }

private:
  bool replay(const std::vector<std::string> &words, diagnostics::digraphs::digraph &g) const;

  loc_parser m_parse_loc;
  probe_logical_locations m_logical;
  std::map<std::string, std::vector<std::vector<std::string>>> m_graphs;
};
