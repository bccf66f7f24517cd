// The line cleaner's search for the next byte that needs attention:
// newline, carriage return, backslash or question mark. Every text ends in
// a newline, so the search always stops inside it; 16-byte loads never
// cross a page the text does not reach.
#include "libpreproc/lex-internal.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

const unsigned char *_cpp_search_line_portable(const unsigned char *s) {
  for (;; s++) {
    const unsigned char c = *s;
    if (c == '\n' || c == '\r' || c == '\\' || c == '?')
      return s;
  }
}

#if defined(__SSE2__)
namespace {

unsigned match_mask(__m128i data) {
  const __m128i t = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(data, _mm_set1_epi8('\n')),
                                              _mm_cmpeq_epi8(data, _mm_set1_epi8('\r'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(data, _mm_set1_epi8('\\')),
                                              _mm_cmpeq_epi8(data, _mm_set1_epi8('?'))));
  return unsigned(_mm_movemask_epi8(t));
}

constexpr std::uintptr_t page_size = 4096;

} // namespace

const unsigned char *_cpp_search_line_sse2(const unsigned char *s) {
  const auto address = reinterpret_cast<std::uintptr_t>(s);
  const unsigned char *block;
  unsigned mask;
  if ((address & (page_size - 1)) > page_size - 16) {
    // An unaligned load would reach into the next page: load the aligned
    // block holding S and drop the matches before it.
    block = reinterpret_cast<const unsigned char *>(address & ~std::uintptr_t(15));
    mask = match_mask(_mm_load_si128(reinterpret_cast<const __m128i *>(block))) &
           (~0u << (address & 15));
  } else {
    block = s;
    mask = match_mask(_mm_loadu_si128(reinterpret_cast<const __m128i *>(block)));
  }
  while (!mask) {
    block = reinterpret_cast<const unsigned char *>(
        (reinterpret_cast<std::uintptr_t>(block) & ~std::uintptr_t(15)) + 16);
    mask = match_mask(_mm_load_si128(reinterpret_cast<const __m128i *>(block)));
  }
  return block + __builtin_ctz(mask);
}
#endif

const unsigned char *_cpp_search_line(const unsigned char *s) {
#if defined(__SSE2__) && !defined(WOX_PREPROC_PORTABLE_SCAN)
  return _cpp_search_line_sse2(s);
#else
  return _cpp_search_line_portable(s);
#endif
}
