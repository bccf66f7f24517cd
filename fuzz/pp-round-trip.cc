// What the pp printer writes, read again by the lexer alone (no macros, no
// directives), must give the tokens the preprocessor produced, in order:
// the printer's spacing has to keep apart every pair of tokens that would
// otherwise read as something else ("u" and a macro's "1.5" as "u1" ".5").
#include "../tests/libpreproc/pp-memory-files.h"
#include "../tests/libpreproc/pp-text-reader.h"
#include "../tests/probe/pp-token-line.h"
#include "pp-macro-source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::int32_t languages[] = {lang_stdc89, lang_zebc23, lang_cxx11, lang_cxx26,
                                  lang_zebc17, lang_cxx20,  lang_cxx98, lang_stdc17};

// Inputs beyond this size search no better, only slower.
constexpr std::size_t max_input = 2048;
// Expansion can multiply tokens; the pull stops after this many.
constexpr unsigned max_tokens = 20000;

struct lexed {
  cpp_token_kind kind;
  std::string spelling;
  bool operator==(const lexed &) const = default;
};

lexed describe(cpp_preprocessor *reader, const cpp_token &token) {
  std::string spelling = reinterpret_cast<const char *>(cpp_token_text(reader, token));
  // The module keywords' nodes are named with a trailing blank, which the
  // printer leaves out.
  if (cpp_token_kinds[token.type].category == cpp_token_category::identifier && !spelling.empty() &&
      spelling.back() == ' ')
    spelling.pop_back();
  return {token.type, std::move(spelling)};
}

// The printer's state while the first pass runs.
struct first_pass {
  pp_token_line line;
  std::vector<lexed> tokens;
  // A stray backslash that ended a printed line would splice it with the
  // next one when read back: the text cannot say otherwise.
  bool backslash_ends_line = false;
  bool had_error = false;
  // A stray quote may end up inside a stringified argument, where it is
  // written as it is and ends the string early when read back.
  bool stray_quote = false;
};
first_pass *current = nullptr;

// Input in error may lose tokens (the arguments of a call that went
// wrong) without leaving the padding that keeps its neighbours apart: the
// property holds for input without errors.
bool record_error(cpp_preprocessor *, int level, int, rich_location *, const char *format,
                  va_list *) {
  if (level == CPP_DL_ERROR || level == CPP_DL_ICE || level == CPP_DL_FATAL)
    current->had_error = true;
  if (std::strstr(format, "missing terminating"))
    current->stray_quote = true;
  return true;
}

void end_line(cpp_preprocessor *, const cpp_token *, int gathering) {
  if (gathering != 0 || !current->line.written)
    return;
  const lexed &last = current->tokens.back();
  if (last.kind == CPP_OTHER && last.spelling == "\\")
    current->backslash_ends_line = true;
  std::fputc('\n', current->line.out);
  std::FILE *out = current->line.out;
  current->line = {};
  current->line.out = out;
}

void set_options(cpp_option_block *o, unsigned bits) {
  o->trigraphs = o->trigraphs || (bits & 8);
  o->dollars_in_identifiers = !(bits & 16);
  o->track_macro_expansion = bits & 32 ? 0 : 2;
  o->max_expansion_tokens = 65536;
  // The input may include itself: deeper nesting would only multiply it.
  o->max_include_depth = 2;
}

// Kinds the printer does not write as their own spelling, or only through
// other callbacks.
bool printed_as_spelled(const lexed &token) {
  switch (token.kind) {
  case CPP_PRAGMA:
  case CPP_PRAGMA_EOL:
  case CPP_EMBED:
  case CPP_HEADER_NAME:
  case CPP_COMMENT:
    return false;
  case CPP_OTHER:
    // An unterminated literal (prefix and quote, and the rest) runs to its
    // line's end, which the printed line need not share.
    return token.spelling.find_first_of("'\"") == std::string::npos;
  default:
    return true;
  }
}

} // namespace

// Byte 0: bits 0-2 the language, bit 3 trigraphs, bit 4 no dollars in
// names, bit 5 no macro location tracking. The rest is the source, or,
// when its first byte has the high bit set, the choices that build one
// (pp-macro-source.h).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > max_input)
    return 0;
  const unsigned bits = data[0];
  std::string built;
  const std::string_view source = pp_fuzz::chosen_source(data + 1, size - 1, built);

  char *printed = nullptr;
  std::size_t printed_size = 0;
  first_pass pass;
  {
    // Only the input itself can be opened, also as a header.
    pp_memory_files files;
    files.add("fuzz.c", source);
    pp_text_reader reader(languages[bits & 7]);
    set_options(reader.options(), bits);
    pass.line.out = open_memstream(&printed, &printed_size);
    current = &pass;
    cpp_reader_callbacks(reader.get())->on_line_start = end_line;
    cpp_reader_callbacks(reader.get())->report_diagnostic = record_error;
    const bool opened = files.open_main(reader, "fuzz.c");
    for (unsigned pulled = 0; opened && pulled < max_tokens; pulled++) {
      const cpp_token *token = cpp_next_token(reader.get());
      if (token->type == CPP_EOF)
        break;
      if (token->type != CPP_PADDING)
        pass.tokens.push_back(describe(reader.get(), *token));
      pass.line.take(reader.get(), token);
    }
    std::fclose(pass.line.out);
    current = nullptr;
  }
  bool applies = !pass.backslash_ends_line && !pass.had_error && !pass.stray_quote;
  if (!pass.tokens.empty()) {
    const lexed &last = pass.tokens.back();
    applies = applies && !(last.kind == CPP_OTHER && last.spelling == "\\");
  }
  for (const lexed &token : pass.tokens)
    applies = applies && printed_as_spelled(token);
  // Strict C90 reads "//" as two tokens on a directive line (a macro's
  // body) but as a comment anywhere else.
  const std::int32_t language = languages[bits & 7];
  if (language == lang_stdc89 &&
      std::string_view(printed, printed_size).find("//") != std::string_view::npos)
    applies = false;
  if (!applies) {
    std::free(printed);
    return 0;
  }

  std::vector<lexed> again;
  {
    pp_text_reader reader(languages[bits & 7]);
    set_options(reader.options(), bits);
    reader.start();
    reader.enter_text(printed, printed_size);
    cpp_preprocessor *r = reader.get();
    for (;;) {
      // Each token is described before the next is scanned, so one slot
      // serves them all.
      r->next_token_slot = r->current_run->base;
      const cpp_token *token = _cpp_scan_token(r);
      if (token->type == CPP_EOF)
        break;
      again.push_back(describe(r, *token));
    }
  }
  if (again != pass.tokens) {
    std::fprintf(stderr, "printed:\n%.*s\n", int(printed_size), printed);
    std::size_t i = 0;
    while (i < again.size() && i < pass.tokens.size() && again[i] == pass.tokens[i])
      i++;
    std::fprintf(stderr, "token %zu: expanded %s, read back %s\n", i,
                 i < pass.tokens.size() ? pass.tokens[i].spelling.c_str() : "(end)",
                 i < again.size() ? again[i].spelling.c_str() : "(end)");
    __builtin_trap();
  }
  std::free(printed);
  return 0;
}
