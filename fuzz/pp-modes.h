// Reading a preprocessor's whole input in the mode its options chose:
// directives-only text, traditional lines, or expanded tokens. Expansion
// can multiply its input, so at most LIMIT lines or tokens are read.
#pragma once

#include "libpreproc/include/preproc.h"
#include "libpreproc/traditional-internal.h"

namespace pp_fuzz {

inline void ignore_dironly_task(cpp_preprocessor *, cpp_dironly_task, void *, ...) {}

// Whether an input whose first byte is taken up by other choices asks for
// traditional mode: the high bit of its last byte, which stays part of the
// text. Seeds that end in ASCII keep the mode they were written for.
inline bool traditional_requested(const unsigned char *data, std::size_t size) {
  return size > 1 && (data[size - 1] & 0x80);
}

inline void read_all(cpp_preprocessor *reader, unsigned limit) {
  const cpp_option_block *o = cpp_reader_options(reader);
  if (o->directives_only) {
    cpp_directive_only_process(reader, nullptr, ignore_dironly_task);
  } else if (o->traditional) {
    for (unsigned lines = 0; lines < limit && _cpp_read_trad_line(reader); lines++) {
    }
  } else {
    for (unsigned pulled = 0; pulled < limit; pulled++)
      if (cpp_next_token(reader)->type == CPP_EOF)
        break;
  }
}

} // namespace pp_fuzz
