// Macro invocations come from any source: gathering arguments, pasting,
// stringifying and rescanning must stay in bounds and end, whatever the
// definitions and invocations.
#include "../tests/libpreproc/pp-text-reader.h"
#include "pp-modes.h"

namespace {

const std::int32_t languages[] = {lang_stdc89, lang_zebc23, lang_cxx11, lang_cxx26,
                                  lang_zebc17, lang_stdc17, lang_cxx98, lang_asm};

// Expansion can multiply tokens; the pull stops after this many. Inputs
// past the size cap search no better, only slower: a run of a few
// minutes under the sanitizers should try tens of thousands of inputs.
constexpr unsigned max_tokens = 4000;
constexpr std::size_t max_input = 2048;

} // namespace

// Byte 0: bits 0-2 the language, then pedantic, traditional warnings and
// strict ISO, and bits 6-7 the location tracking level; 3 there, which
// would repeat level 2, picks a text mode instead: traditional with the
// strict ISO bit, else directives-only. The rest is the source.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > max_input)
    return 0;
  const unsigned bits = data[0];
  pp_text_reader reader(languages[bits & 7]);
  cpp_option_block *o = reader.options();
  o->pedantic = bits & 8;
  o->warn_traditional = bits & 16;
  o->strict_iso = bits & 32;
  const unsigned tracking = bits >> 6;
  o->track_macro_expansion = std::uint8_t(tracking == 3 ? 2 : tracking);
  o->directives_only = tracking == 3 && !(bits & 32);
  o->traditional = tracking == 3 && (bits & 32);
  // Nested arguments multiply what expansions hold.
  o->max_expansion_tokens = 2048;
  reader.start();
  reader.enter_text(data + 1, size - 1);
  pp_fuzz::read_all(reader.get(), max_tokens);
  return 0;
}
