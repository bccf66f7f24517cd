// Subcommands for the preprocessor's lexer and token stream: pp-tokens, pp.
// Words and output: docs/probe.md, section "Preprocessor".
#include "pp-token-line.h"
#include "preproc-session.h"
#include "probe.h"

#include "input.h"
#include "libpreproc/lex-internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Prints what the preprocessor makes of a file, token by token or line by line. Both subcommands
// start a preproc_session, which takes the option words and leaves the file names, then enter the
// main file and pull tokens until CPP_EOF. The listing goes through list_tokens, which writes each
// token's range, kind, flags and spelling. The other form hands tokens to the global pp_line,
// which end_output_line closes whenever the reader reports a line start, so that hook must be in
// place before the file is entered.
void print_location_range(cpp_preprocessor *reader, location_t loc) {
  location_extent range = get_source_range_of_loc(cpp_get_line_table(reader), loc);
  expanded_location start = expand_location(range.m_start);
  expanded_location finish = expand_location(range.m_finish);
  std::printf("%d:%d-%d:%d", start.line, start.column, finish.line, finish.column);
}

// The table is indexed by bit number, so its order must follow the flag bits: 0x9 has bits 0 and 3
// and prints PREV_WHITE|PASTE_LEFT. A set bit whose entry is null, such as 0x40, prints "?" rather
// than vanishing.
void print_flags(std::uint16_t flags) {
  static const char *const names[16] = {"PREV_WHITE",    "DIGRAPH",     "STRINGIFY_ARG",
                                        "PASTE_LEFT",    "NAMED_OP",    "PREV_FALLTHROUGH",
                                        nullptr,         "COLON_SCOPE", "SP_DIGRAPH",
                                        "SP_PREV_WHITE", "NO_EXPAND",   "PRAGMA_OP",
                                        "BOL",           nullptr,       nullptr,
                                        nullptr};
  if (!flags) {
    std::fputs("-", stdout);
    return;
  }
  const char *separator = "";
  for (int bit = 0; bit < 16; bit++)
    if (flags & (1u << bit)) {
      std::printf("%s%s", separator, names[bit] ? names[bit] : "?");
      separator = "|";
    }
}

// Keeps a spelling on one output line. Backslashes are doubled so that a backslash in the source
// can't be mistaken for an escape written here. The loop goes by length, so a zero byte prints as
// \x00 and does not end the text.
void print_escaped(const unsigned char *text, std::size_t length) {
  for (std::size_t i = 0; i < length;) {
    const unsigned char c = text[i];
    if (c == '\\') {
      std::fputs("\\\\", stdout);
    } else if (c == '\n') {
      std::fputs("\\n", stdout);
    } else if (c < 0x20 || c == 0x7f) {
      std::printf("\\x%02x", c);
    } else if (c >= 0x80) {
      // The decoder is given just the bytes that remain, which bounds a sequence cut off at the
      // end. If decoding fails or the value is above 0x10FFFF, this one byte is escaped and
      // decoding resumes at the next.
      const cpp_utf8_decoded decoded = cpp_decode_utf8(text + i, length - i);
      if (decoded.length && decoded.value <= 0x10FFFF) {
        std::fwrite(text + i, 1, decoded.length, stdout);
        i += decoded.length;
        continue;
      }
      std::printf("\\x%02x", c);
    } else {
      std::fputc(c, stdout);
    }
    i++;
  }
}

void print_spelling(cpp_preprocessor *reader, const cpp_token &token) {
  if (token.type == CPP_EMBED) {
    std::printf(" <%u bytes>", token.val.str.len);
    return;
  }
  if (token.type == CPP_PRAGMA) {
    std::printf(" %u", token.val.pragma_id);
    return;
  }
  const cpp_token_category category = cpp_token_kinds[token.type].category;
  if (category == cpp_token_category::literal) {
    std::fputc(' ', stdout);
    print_escaped(token.val.str.text, token.val.str.len);
  } else if (category == cpp_token_category::identifier ||
             category == cpp_token_category::operator_) {
    const unsigned char *text = cpp_token_text(reader, token);
    std::fputc(' ', stdout);
    print_escaped(text, std::strlen(reinterpret_cast<const char *>(text)));
  }
}

// Takes the leading words of WORDS that are in FLAGS, setting their bools.
void take_flags(std::span<char *const> &args, bool *raw, bool *padding, bool *locations) {
  // A null pointer switches its word off, so that word ends the scan like any unknown one. The
  // caller's own span moves forward: "--raw a.c" leaves "a.c".
  while (!args.empty()) {
    if (raw && std::strcmp(args[0], "--raw") == 0)
      *raw = true;
    else if (padding && std::strcmp(args[0], "--padding") == 0)
      *padding = true;
    else if (locations && std::strcmp(args[0], "--locations") == 0)
      *locations = true;
    else
      return;
    args = args.subspan(1);
  }
}

// The pp subcommand's output line.
pp_token_line pp_line;

// A line start that comes while GATHERING is nonzero leaves the output line open. The first two
// parameters are unused, which is why pp can call this with nulls from marker_line_end.
void end_output_line(cpp_preprocessor *, const cpp_token *, int gathering) {
  if (gathering == 0 && pp_line.written) {
    std::fputc('\n', stdout);
    pp_line = {};
  }
}

} // namespace

void write_unexpanded_text(cpp_preprocessor *reader);

bool enter_main_file(probe::preproc_session &session, const char *path) {
  return session.open_main(path);
}

// " @L:C" for LOC, with " in NAME from L:C" inside an expansion.
void print_virtual_location(cpp_preprocessor *reader, location_t loc) {
  line_map_table *table = cpp_get_line_table(reader);
  const expanded_location spelling =
      expand_location(linemap_resolve_location(table, loc, RESOLVE_SPELLING_LOCATION, nullptr));
  std::printf(" @%d:%d", spelling.line, spelling.column);
  // Locations outside the macro area have no macro map, so the expansion part must not be
  // attempted for them.
  if (!linemap_location_in_macro_area_p(table, loc))
    return;
  const macro_line_map *map = linemap_macro_map_lookup(table, loc);
  const expanded_location point =
      expand_location(linemap_resolve_location(table, loc, RESOLVE_EXPANSION_POINT, nullptr));
  std::printf(" in %s from %d:%d", linemap_map_get_macro_name(map), point.line, point.column);
}

namespace {

// How list_tokens reads and prints; take_flags fills it from the leading words.
struct token_listing {
  bool raw = false;
  bool padding = false;
  bool locations = false;
};

// The token lines of PATH read by SESSION's reader, ending with "EOF".
int list_tokens(probe::preproc_session &session, const char *path, const token_listing &how) {
  cpp_preprocessor *reader = session.reader();
  if (!enter_main_file(session, path))
    return 1;
  for (;;) {
    location_t virtual_location = 0;
    const cpp_token *token =
        how.raw ? _cpp_lex_token(reader) : cpp_next_token_with_location(reader, &virtual_location);
    // The raw lexer reports no virtual location, so the token's own stands in; otherwise " @L:C"
    // would be worked out from 0.
    if (how.raw)
      virtual_location = token->loc;
    if (token->type == CPP_EOF)
      break;
    if (token->type == CPP_PADDING) {
      if (!how.padding)
        continue;
      // The kind and flags printed are those of the source token, not of the padding itself.
      const cpp_token *source = token->val.padding_source;
      if (source) {
        std::printf("PADDING %s ", cpp_token_kind_name(source->type, 0));
        print_flags(source->flags);
        std::fputc('\n', stdout);
      } else {
        std::puts("PADDING -");
      }
      continue;
    }
    print_location_range(reader, token->loc);
    std::printf(" %s ", cpp_token_kind_name(token->type, 0));
    print_flags(token->flags);
    print_spelling(reader, *token);
    if (how.locations)
      print_virtual_location(reader, virtual_location);
    std::fputc('\n', stdout);
  }
  std::puts("EOF");
  return session.exit_status();
}

} // namespace

// Each FILE gets a reader of its own, made once the one before is gone, so
// that what a reader leaves in process-wide state shows in the next one.
PROBE_NAMED_COMMAND(pp_tokens, "pp-tokens",
                    "[--raw] [--padding] [--locations] [PPOPTS] [--ranges] FILE...") {
  token_listing how;
  take_flags(args, &how.raw, &how.padding, &how.locations);
  auto session = std::make_unique<probe::preproc_session>(true);
  std::span<char *const> files = args;
  if (!session->start(files) || files.empty())
    return probe::usage_error("pp-tokens");
  if (probe::refuses_text_mode(*session, "pp-tokens"))
    return 2;
  // start has cut the option words off the front of files, so the difference in size is their
  // count: five words with two files left give three options.
  const std::span<char *const> options = args.first(args.size() - files.size());
  int status = 0;
  for (std::size_t i = 0; i < files.size(); i++) {
    if (i > 0) {
      // Without this reset, the assignment below would build the new session while the old one was
      // still alive.
      session.reset();
      session = std::make_unique<probe::preproc_session>(true);
      // start shortens the span it is given, so each session gets a fresh copy and options stays
      // whole for the next file.
      std::span<char *const> words = options;
      session->start(words);
    }
    // The highest status wins, and a file that fails does not stop the ones after it.
    status = std::max(status, list_tokens(*session, files[i], how));
  }
  return status;
}

PROBE_NAMED_COMMAND(pp, "pp", "[PPOPTS] [--ranges] FILE") {
  probe::preproc_session session(true);
  if (!session.start(args) || args.size() != 1)
    return probe::usage_error("pp");
  cpp_preprocessor *reader = session.reader();
  pp_line = {};
  cpp_reader_callbacks(reader)->on_line_start = end_output_line;
  probe::marker_line_end = [] { end_output_line(nullptr, nullptr, 0); };
  if (!enter_main_file(session, args[0]))
    return 1;
  if (const cpp_option_block *o = cpp_reader_options(reader);
      o->directives_only || o->traditional) {
    // These modes skip the token loop and so never fill pp_line; the hook that closes its line is
    // detached before the text is written.
    probe::marker_line_end = nullptr;
    write_unexpanded_text(reader);
    return session.exit_status();
  }
  for (;;) {
    const cpp_token *token = cpp_next_token_with_location(reader, nullptr);
    if (token->type == CPP_EOF)
      break;
    pp_line.take(reader, token);
  }
  // No line start follows the last line, so its newline is supplied here.
  if (pp_line.written)
    std::fputc('\n', stdout);
  return session.exit_status();
}
