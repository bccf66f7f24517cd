#include "wox-spec-texts.h"

#include <cstdlib>
#include <vector>

namespace {

int readings;

// Emptied at the end of every run of the store (reset_named_specs), and at
// exit, so that nothing retired is ever lost track of.
struct retired_texts {
  std::vector<char *> texts;
  ~retired_texts() { release(); }
  void release() {
    for (char *text : texts)
      std::free(text);
    texts.clear();
  }
};

retired_texts &retired() {
  static retired_texts s_retired;
  return s_retired;
}

} // namespace

void retire_spec_text(char *text) {
  if (!text)
    return;
  if (readings == 0)
    std::free(text);
  else
    retired().texts.push_back(text);
}

void release_retired_spec_texts() {
  retired().release();
}

spec_text_reading::spec_text_reading() {
  readings++;
}

spec_text_reading::~spec_text_reading() {
  readings--;
}
