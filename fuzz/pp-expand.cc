// Macro invocations come from any source: gathering arguments, pasting,
// stringifying and rescanning must stay in bounds and end, whatever the
// definitions and invocations. Sources built from the bytes (below) must
// also give the same tokens at every location tracking level.
#include "../tests/libpreproc/pp-text-reader.h"
#include "pp-macro-source.h"
#include "pp-modes.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::int32_t languages[] = {lang_stdc89, lang_zebc23, lang_cxx11, lang_cxx26,
                                  lang_zebc17, lang_stdc17, lang_cxx98, lang_asm};

// Expansion can multiply tokens; the pull stops after this many. Inputs
// past the size cap search no better, only slower: a run of a few
// minutes under the sanitizers should try tens of thousands of inputs.
constexpr unsigned max_tokens = 4000;
constexpr std::size_t max_input = 2048;

// Runs TEXT with the options byte BITS at the tracking level TRACKING (0
// to 2, or 3 for a text mode), and, for a token stream, gives the
// spellings of its first max_tokens tokens that are not padding to
// SPELLINGS when it is not null.
void run(unsigned bits, unsigned tracking, const void *text, std::size_t size,
         std::vector<std::string> *spellings) {
  pp_text_reader reader(languages[bits & 7]);
  cpp_option_block *o = reader.options();
  o->pedantic = bits & 8;
  o->warn_traditional = bits & 16;
  o->strict_iso = bits & 32;
  o->track_macro_expansion = std::uint8_t(tracking == 3 ? 2 : tracking);
  o->directives_only = tracking == 3 && !(bits & 32);
  o->traditional = tracking == 3 && (bits & 32);
  // Nested arguments multiply what expansions hold.
  o->max_expansion_tokens = 2048;
  reader.start();
  reader.enter_text(text, size);
  if (!spellings) {
    pp_fuzz::read_all(reader.get(), max_tokens);
    return;
  }
  // Paddings do not count: the levels need not make the same ones.
  while (spellings->size() < max_tokens) {
    const cpp_token *token = cpp_next_token(reader.get());
    if (token->type == CPP_EOF)
      break;
    if (token->type != CPP_PADDING)
      spellings->push_back(reinterpret_cast<const char *>(cpp_token_text(reader.get(), *token)));
  }
}

} // namespace

// Byte 0: bits 0-2 the language, then pedantic, traditional warnings and
// strict ISO, and bits 6-7 the location tracking level; 3 there, which
// would repeat level 2, picks a text mode instead: traditional with the
// strict ISO bit, else directives-only. The rest is the source; when its
// first byte has the high bit set, the bytes after it are choices that
// build one (pp-macro-source.h), and a token stream is read at a second
// tracking level too, which must give the same tokens.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > max_input)
    return 0;
  const unsigned bits = data[0];
  const unsigned tracking = bits >> 6;
  if (!pp_fuzz::source_is_built(data + 1, size - 1)) {
    run(bits, tracking, data + 1, size - 1, nullptr);
    return 0;
  }
  std::string built;
  const std::string_view text = pp_fuzz::chosen_source(data + 1, size - 1, built);
  if (tracking == 3) {
    run(bits, tracking, text.data(), text.size(), nullptr);
    return 0;
  }
  std::vector<std::string> chosen, other;
  run(bits, tracking, text.data(), text.size(), &chosen);
  run(bits, tracking ? 0 : 2, text.data(), text.size(), &other);
  if (chosen != other)
    std::abort();
  return 0;
}
