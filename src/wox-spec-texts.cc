#include "wox-spec-texts.h"

#include "wox-assert.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct reading {
  const char *start;
  // A text given up while this reading was the outermost one inside it:
  // every other reading of it is nested in this one and ends first.
  char *freed_at_end;
};

// The readings under way, outermost first: one for each named spec and
// each spec function's arguments that the interpreter is inside of.
std::vector<reading> &readings() {
  static std::vector<reading> &s_readings = *new std::vector<reading>;
  return s_readings;
}

// The outermost reading inside TEXT, LENGTH bytes and a NUL, or null.  A
// reading is inside when it starts at one of those bytes (an empty body
// starts at the NUL).
reading *outermost_reading(const char *text, size_t length) {
  const auto first = reinterpret_cast<std::uintptr_t>(text);
  for (reading &r : readings())
    if (reinterpret_cast<std::uintptr_t>(r.start) - first <= length)
      return &r;
  return nullptr;
}

} // namespace

bool spec_text_being_read(const char *text, size_t length) {
  return outermost_reading(text, length) != nullptr;
}

void retire_spec_text(char *text) {
  if (!text)
    return;
  if (reading *r = outermost_reading(text, std::strlen(text))) {
    // A reading lies in one block, and a text is given up once: nothing
    // else can wait on this reading.
    wox_assert(!r->freed_at_end);
    r->freed_at_end = text;
    return;
  }
  std::free(text);
}

spec_text_reading::spec_text_reading(const char *start) {
  readings().push_back({start, nullptr});
}

spec_text_reading::~spec_text_reading() {
  char *text = readings().back().freed_at_end;
  readings().pop_back();
  std::free(text);
}
