// The global diagnostics context and the options obstack, set up once per
// test program with the program name "t".
#pragma once

#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "opts.h"

inline bool global_context_ready() {
  static const bool ready = [] {
    if (!global_context->get_reference_printer()) {
      progname = "t";
      global_context->initialize(OPTION_COUNT);
    }
    // A suite of the same program may have set the obstack up already.
    if (opts_obstack.chunk_size == 0)
      init_option_obstack();
    return true;
  }();
  return ready;
}
