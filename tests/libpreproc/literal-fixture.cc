/*
 * Turns literal spellings into tokens, runs the preprocessor's interpreter on them and renders the
 * resulting bytes as text a test can compare. Messages gather in the shared diagnostics list,
 * which interpret leaves alone. A test checking messages call by call must therefore drain it with
 * take_diagnostics in between.
 */
#include "literal-fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

void literal_fixture::prepare(std::int32_t language,
                              const std::function<void(cpp_option_block &)> &set) {
  remake(language);
  if (set)
    set(options());
  cpp_finalize_options(reader);
  cpp_setup_conversions(reader);
  // Drops messages left from remaking the reader and setting up its converters.
  diagnostics.clear();
}

std::string literal_fixture::interpret(std::initializer_list<const char *> literals,
                                       cpp_token_kind kind) {
  std::vector<cpp_counted_string> tokens;
  for (const char *literal : literals)
    tokens.push_back(literal_token(kind, literal).val.str);
  cpp_byte_string result;
  if (!cpp_interpret_string(reader, tokens.data(), std::uint32_t(tokens.size()), &result, kind))
    return "failed";
  std::string text;
  // Room for a blank, two hex digits and the terminator.
  char hex[4];
  for (std::uint32_t i = 0; i < result.len; i++) {
    std::snprintf(hex, sizeof hex, i ? " %02x" : "%02x", result.text[i]);
    text += hex;
  }
  // After success the byte buffer is the caller's to free.
  free(result.text);
  return text;
}

std::string literal_fixture::take_diagnostics() {
  std::string text;
  for (const recorded_diagnostic &d : diagnostics)
    text += std::to_string(d.level) + " " + std::to_string(d.reason) + " " + d.message + "\n";
  diagnostics.clear();
  return text;
}

cpp_token literal_token(cpp_token_kind kind, const char *text) {
  cpp_token token = {};
  token.type = kind;
  token.val.str = {std::uint32_t(std::strlen(text)), reinterpret_cast<const unsigned char *>(text)};
  return token;
}
