// The heap texts that named specs and the link command give up when they
// are redefined.  A specs file that a running spec includes may redefine
// that very spec (or rename it) while the interpreter still reads its old
// text: such a text is freed when the last reading of it ends.  Any other
// text given up is freed at once, so a text outlives its spec only while
// something reads it, however often the specs are redefined.
#pragma once

#include <cstddef>

// Takes over TEXT (heap-owned, or null), which no spec holds any more.
void retire_spec_text(char *text);
// Whether a reading is under way inside TEXT, LENGTH bytes and a NUL.
bool spec_text_being_read(const char *text, size_t length);

// Lives while the interpreter reads a text from START: a whole spec text,
// or a body or argument list inside one.  Readings nest, and the same
// text may be read at several levels at once (a spec that names itself,
// the arguments of a spec function).
class spec_text_reading {
public:
  explicit spec_text_reading(const char *start);
  ~spec_text_reading();
  spec_text_reading(const spec_text_reading &) = delete;
  spec_text_reading &operator=(const spec_text_reading &) = delete;
};
