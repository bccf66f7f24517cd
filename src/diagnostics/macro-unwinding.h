// The trail of notes that shows where a token inside macro expansions came
// from: "in definition of macro" and "in expansion of macro", innermost
// first, emitted through a text sink.
#pragma once

#include "libpreproc/include/line-map.h"

namespace diagnostics {

class text_sink;
struct diagnostic_record;

// Nothing when WHERE is not in a macro expansion, or when the outermost
// expansion lies in a system header.
void unwind_expanded_macro_location(text_sink &sink, location_t where);
// The same for the primary location of DIAGNOSTIC.
void unwind_macro_expansions_of_diagnostic(text_sink &sink, const diagnostic_record &diagnostic);

} // namespace diagnostics
