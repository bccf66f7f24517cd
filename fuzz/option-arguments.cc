// The arguments of -fsanitize=, -falign-*=, -fpatchable-function-entry=,
// and -femit-struct-debug-detailed= come from the command line: any text must
// parse without a crash.  The first byte chooses the parser.
#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "opts-handler.h"
#include "opts-sanitizers.h"
#include "opts.h"

#include <cstdint>
#include <string>

// The parsed results are dropped, so nothing here checks them for correctness.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The static initializer runs on the first input only; later inputs share the context and option
  // obstack it set up.
  static bool ready = [] {
    progname = "fuzz";
    global_context->initialize(OPTION_COUNT);
    init_option_obstack();
    return true;
  }();
  (void)ready;
  if (size == 0)
    return 0;
  std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  // The parsers take C strings, so the text is cut at its first NUL and may be empty.
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  static const size_t sanitizer_codes[] = {OPT_fsanitize_, OPT_fsanitize_recover_,
                                           OPT_fsanitize_trap_};
  option_values opts;
  init_options_struct(&opts, nullptr);
  switch (data[0] % 5) {
  case 0:
  case 1:
    // The remainders by 5 and by 3 vary independently, so each code is reachable: byte 5 gives
    // case 0 with OPT_fsanitize_trap_, byte 6 case 1 with OPT_fsanitize_.
    parse_sanitizer_list(text.c_str(), 0, sanitizer_codes[data[0] % 3], 0, data[0] & 8, true);
    break;
  case 2:
    parse_no_sanitize_list(text.c_str());
    break;
  // The braces end the lifetime of values before case 4, which could not otherwise jump past its
  // initialization.
  case 3: {
    auto_vec<unsigned> values;
    parse_alignment_values(text.c_str(), "loops", values, true, 0);
    int64_t entries, before;
    parse_patch_area(text.c_str(), true, &entries, &before);
    break;
  }
  case 4:
    parse_struct_debug_detailed(&opts, 0, text.c_str());
    break;
  }
  return 0;
}
