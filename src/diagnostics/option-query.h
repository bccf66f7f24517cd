// The questions the diagnostics engine asks the option machinery about the
// option that controls a diagnostic.
#pragma once

#include "diagnostics/kinds.h"
#include "maybe-owned-text.h"

namespace diagnostics {

class option_query {
public:
  virtual ~option_query() {}
  virtual bool enabled_p(option_id option) const = 0;
  // The option text to show after a message (none for no text), given the
  // kind before and after promotion.
  virtual maybe_owned_text option_name(option_id option, kind orig_kind, kind final_kind) const = 0;
  virtual maybe_owned_text option_url(option_id option) const = 0;
};

} // namespace diagnostics
