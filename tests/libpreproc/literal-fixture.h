// A reader set up for interpreting literals and numbers, with helpers that
// show results and recorded diagnostics as text.
#pragma once

#include "reader-fixture.h"

#include <functional>
#include <initializer_list>
#include <string>

class literal_fixture : public reader_fixture {
protected:
  literal_fixture() { prepare(lang_zebc17); }

  // Remakes the reader for LANGUAGE, lets SET adjust its options, then
  // finalises them and sets up the converters.
  void prepare(std::int32_t language, const std::function<void(cpp_option_block &)> &set = {});

  // The interpretation of LITERALS as KIND: the bytes as lower-case hex
  // pairs separated by blanks, or "failed".
  std::string interpret(std::initializer_list<const char *> literals, cpp_token_kind kind);

  // The recorded diagnostics, one "LEVEL REASON MESSAGE" line each; clears
  // them.
  std::string take_diagnostics();
};

// A token of KIND whose spelling is TEXT (kept by pointer).
cpp_token literal_token(cpp_token_kind kind, const char *text);
