// Stand-in for source quoting and fix-it change sets until that subsystem
// lands: nothing is quoted, and a change set only counts the hints given
// to it.
#pragma once

#include "diagnostics/kinds.h"
#include "diagnostics/source-printing-options.h"

class file_cache;
class rich_location;
class text_printer;

namespace diagnostics {

class context;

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

// Quotes nothing: the source-quoting subsystem is not part of this build.
void maybe_quote_source(diagnostics::context &ctx, rich_location *richloc,
                        const diagnostics::source_printing_options &opts, diagnostics::kind k,
                        text_printer *pp, int *edge_column);
