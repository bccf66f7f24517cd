// The heap texts that named specs and the link command give up when they
// are redefined.  A specs file that a running spec includes may redefine
// that very spec (or rename it), while the interpreter is still reading
// its old text; such a text is kept until the store is emptied, and one
// given up while no spec is being read is freed at once.
#pragma once

// Takes over TEXT (heap-owned, or null), which no spec holds any more.
void retire_spec_text(char *text);
// Frees every text kept by retire_spec_text: the store is being emptied.
void release_retired_spec_texts();

// Lives while the interpreter reads a spec text.
class spec_text_reading {
public:
  spec_text_reading();
  ~spec_text_reading();
  spec_text_reading(const spec_text_reading &) = delete;
  spec_text_reading &operator=(const spec_text_reading &) = delete;
};
