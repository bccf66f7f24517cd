// One diagnostic while the context reports it.
#pragma once

#include "diagnostics/kinds.h"
#include "libpreproc/include/line-map.h"
#include "pretty-print.h"
#include "vec.h"

#include <cstdarg>

class rich_location;

namespace diagnostics {

class diagnostic_rule_info;

struct diagnostic_record {
  format_call_info m_message;
  // Never null.
  rich_location *m_richloc;
  // CWE identifier and rules, or null.
  const diagnostic_rule_info *m_metadata;
  // A slot for front ends; the message's data pointer aims here while the
  // diagnostic is reported.
  void *m_x_data;
  kind m_kind;
  option_id m_option_id;
  // The locations whose system-header status decides about warnings.
  struct {
    auto_vec<location_t, 8> m_ilocs;
    bool m_allsyshdr;
  } m_iinfo;
};

// Fills message, rich location and kind, saves errno, and clears the option
// and metadata. Messages are used as written: there is no catalogue.
void diagnostic_set_info_translated(diagnostic_record *diagnostic, const char *msg, va_list *args,
                                    rich_location *richloc, kind k);
void diagnostic_set_info(diagnostic_record *diagnostic, const char *gmsgid, va_list *args,
                         rich_location *richloc, kind k);

} // namespace diagnostics
