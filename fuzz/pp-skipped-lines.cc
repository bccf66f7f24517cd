// Lines inside #if 0 are dead whatever they hold: directive lines built
// from the input (names from the directive table without the conditional
// ones, any tokens after them including built-ins, pastes and calls with
// wrong argument counts), wrapped in #if 0 / #endif, give no token and no
// diagnostic, in normal and in directives-only processing.
#include "../tests/libpreproc/pp-text-reader.h"
#include "libpreproc/include/cpp-directives-only.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char *const directive_names[] = {
    "define",
    "undef",
    "include",
    "include_next",
    "import",
    "embed",
    "line",
    "error",
    "warning",
    "pragma",
    "ident",
    "sccs",
    "assert",
    "unassert",
    "",
    "33",
    "nosuch",
    "pragma once",
    "pragma push_macro(\"F\")",
};

const char *const words[] = {
    "__LINE__",
    "__FILE__",
    "__COUNTER__",
    "__INCLUDE_LEVEL__",
    "__DATE__",
    "F(1,2)",
    "F()",
    "F(",
    "cat(a,b)",
    "cat(+,/)",
    "##",
    "#",
    "defined",
    "__has_include(<x.h>)",
    "__has_include(\"x.h\")",
    "__has_embed(\"x\")",
    "_Pragma(\"once\")",
    "__VA_OPT__",
    "__VA_ARGS__",
    "G",
};

unsigned reported = 0;

bool count(cpp_preprocessor *, int, int, rich_location *, const char *, va_list *) {
  reported++;
  return true;
}

// The source: definitions the lines can call, then the skipped group.
std::string skipped_source(const uint8_t *data, size_t size) {
  std::string text = "#define F(x) x\n#define cat(a, b) a##b\n#define G F(1, 2)\n#if 0\n";
  size_t i = 0;
  while (i < size) {
    text += '#';
    const char *name =
        directive_names[data[i++] % (sizeof directive_names / sizeof *directive_names)];
    text += name;
    text += ' ';
    // After a bare '#' the input's own letters would name the directive,
    // and a conditional one would end or nest the group.
    if (!*name && i < size && data[i] != '\n')
      text += '-';
    for (; i < size && data[i] != '\n'; i++) {
      const unsigned char c = data[i];
      if (c >= 0xc0)
        text += words[c % (sizeof words / sizeof *words)];
      else if (c >= 0x80 || c == '\\' || c == '\r' || c == '\0' || c == '?')
        text += ' '; // no splice, line end or trigraph may join the next line
      else if (c == '\v' || c == '\f')
        text += ' '; // warned about in any directive line, live or dead
      else if (c == '*')
        text += '+'; // no block comment may run past the group's end
      else if (c == 'R')
        text += 'Q'; // nor a raw string
      else if (c == '"' || c == '\'')
        // An unterminated literal is warned about even on a dead line, so a
        // quote becomes a whole literal; the blank keeps a digit or a prefix
        // before it from changing what it starts.
        text += c == '"' ? " \"s\"" : " 'c'";
      else
        text += char(c);
    }
    text += '\n';
    i++;
  }
  text += "#endif\n";
  return text;
}

// What directives-only processing hands on, without its whitespace.
void gather_text(cpp_preprocessor *, cpp_dironly_task task, void *data, ...) {
  auto *out = static_cast<std::string *>(data);
  va_list args;
  va_start(args, data);
  if (task == DIRONLY_TEXT) {
    (void)va_arg(args, std::uint32_t);
    const auto *start = va_arg(args, const unsigned char *);
    const std::size_t length = va_arg(args, std::size_t);
    for (std::size_t i = 0; i < length; i++)
      if (!std::isspace(start[i]))
        *out += char(start[i]);
  } else if (task == DIRONLY_TOKEN) {
    *out += "<token>";
  }
  va_end(args);
}

// The tokens, or for directives-only the text, of SOURCE; the number of
// diagnostics in REPORTED.
std::string preprocess(const std::string &source, unsigned bits) {
  pp_text_reader fuzz(bits & 1 ? lang_cxx26 : lang_zebc23);
  cpp_preprocessor *reader = fuzz.get();
  cpp_reader_callbacks(reader)->report_diagnostic = count;
  fuzz.options()->directives_only = bits & 2;
  fuzz.start();
  cpp_install_builtins(reader, true);
  fuzz.enter_text(source.data(), source.size());
  std::string out;
  if (bits & 2) {
    cpp_directive_only_process(reader, &out, gather_text);
  } else {
    for (const cpp_token *token; (token = cpp_next_token(reader))->type != CPP_EOF;)
      if (token->type != CPP_PADDING)
        out += "<token>";
  }
  return out;
}

} // namespace

// Byte 0: bit 0 C++ (else C), bit 1 directives-only. The rest: lines whose
// first byte picks the directive name and whose other bytes are the tokens
// (bytes from 0xc0 up pick a word: a built-in, a call, a paste).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const unsigned bits = data[0];
  reported = 0;
  const std::string empty = preprocess(skipped_source(nullptr, 0), bits);
  if (reported) {
    std::fprintf(stderr, "an empty group gave %u diagnostics\n", reported);
    std::abort();
  }
  const std::string text = skipped_source(data + 1, size - 1);
  const std::string out = preprocess(text, bits);
  if (out != empty || reported) {
    std::fprintf(stderr, "skipped lines gave \"%s\" and %u diagnostics:\n%s", out.c_str(), reported,
                 text.c_str());
    std::abort();
  }
  return 0;
}
