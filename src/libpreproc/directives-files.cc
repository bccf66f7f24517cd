// #include, #include_next, #import, #line and linemarkers.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "libpreproc/directives-internal.h"
#include "libpreproc/files-internal.h"
#include "libpreproc/lex-internal.h"
#include "libpreproc/traditional-state.h"
#include "portability/alloc-or-die.h"
#include "portability/file-names.h"

namespace {

const char *spelling(cpp_preprocessor *reader, const cpp_token *token) {
  return reinterpret_cast<const char *>(cpp_token_text(reader, *token));
}

const cpp_token *next_nonpadding(cpp_preprocessor *reader, location_t *location) {
  const cpp_token *token;
  do
    token = directive_token(reader, location);
  while (token->type == CPP_PADDING);
  return token;
}

// Names that line maps point to live as long as the file tables.
const char *keep_name(cpp_preprocessor *reader, const unsigned char *text, std::size_t length) {
  return static_cast<const char *>(
      obstack_copy_terminated(&reader->files->nonexistent_obstack, text, length));
}

// The file name of a string token, read without charset translation.
const char *string_file_name(cpp_preprocessor *reader, const cpp_token *token) {
  cpp_counted_string text = token->val.str;
  cpp_byte_string out;
  if (!cpp_interpret_string_untranslated(reader, &text, 1, &out, CPP_STRING))
    return nullptr;
  const char *name = keep_name(reader, out.text, out.len ? out.len - 1 : 0);
  std::free(out.text);
  return name;
}

// The file an include chain started from: the outermost file, or the first
// file below the chain that has not been read yet. Pre-included files are
// stacked over the main file before any is read, and each starts a chain
// of its own: the ones after it, and the main file, are still to be read.
cpp_input_buffer *include_chain_start(cpp_preprocessor *reader) {
  cpp_input_buffer *start = nullptr;
  for (cpp_input_buffer *buffer = reader->buffer; buffer; buffer = buffer->below) {
    if (!buffer->file)
      continue;
    start = buffer;
    // A buffer gets a cursor with its first line.
    if (!buffer->cursor)
      break;
  }
  return start;
}

// Ends every file of the include chain above the file it started from. A
// file that includes itself twice would otherwise come back to the limit
// twice for each level above it: 2 to the power of the depth errors, and
// as much time. So each include from that file that runs too deep costs
// one error. The open conditionals of the ended files are dropped with
// them (they were cut short, not left open), and none of them is taken for
// a guarded file.
void end_include_chain(cpp_preprocessor *reader) {
  cpp_input_buffer *start = include_chain_start(reader);
  for (cpp_input_buffer *buffer = reader->buffer; buffer != start; buffer = buffer->below) {
    if (!buffer->file)
      continue;
    // In traditional mode the directive's line lies over its buffer, which
    // gets its own text and next line back afterwards.
    if (reader->trad && reader->trad->overlaid == buffer)
      reader->trad->saved_next_line_start = reader->trad->saved_text_end;
    else
      buffer->next_line_start = buffer->text_end;
    buffer->cond_stack = nullptr;
  }
  reader->guard.valid = false;
}

void handle_include_directive(cpp_preprocessor *reader, int type) {
  reader->state.keep_comments = !reader->opts.drop_comments;
  reader->state.directive_mode = 2;
  bool angle = false;
  const cpp_token **comments = nullptr;
  location_t location;
  char *name = read_include_header_name(reader, &angle, &comments, &location);
  if (!name)
    return;
  line_map_table *table = reader->line_table;
  // Line markers can move the line table's depth at will; the files
  // actually pushed bound the nesting as well.
  std::uint32_t depth = table->include_depth;
  std::uint32_t files = 0;
  for (const cpp_input_buffer *buffer = reader->buffer; buffer; buffer = buffer->below)
    files += buffer->file != nullptr;
  depth = std::max(depth, files);
  if (name[0] == '\0') {
    cpp_report_error_at(reader, CPP_DL_ERROR, location, "empty filename in #%s",
                        reader->directive->name);
    // An empty name would open standard input: abandon the directive.
  } else if (depth >= std::uint32_t(reader->opts.max_include_depth)) {
    cpp_report_error(reader, CPP_DL_ERROR,
                     "%<#include%> nested depth %u exceeds maximum of %u (use "
                     "%<-fmax-include-depth=DEPTH%> to increase the maximum)",
                     depth, unsigned(reader->opts.max_include_depth));
    end_include_chain(reader);
  } else {
    skip_rest_of_line(reader);
    if (reader->hooks.on_include)
      reader->hooks.on_include(reader, reader->directive_line,
                               reinterpret_cast<const unsigned char *>(reader->directive->name),
                               name, angle, comments);
    _cpp_push_include(reader, name, angle, type, location);
  }
  std::free(name);
  std::free(comments);
}

} // namespace

char *concatenate_header_name_tokens(cpp_preprocessor *reader) {
  std::size_t capacity = 1024, length = 0;
  auto *buffer = static_cast<char *>(malloc_or_die(capacity));
  for (;;) {
    const cpp_token *token = next_nonpadding(reader, nullptr);
    if (token->type == CPP_GREATER)
      break;
    if (token->type == CPP_EOF || token->type == CPP_PRAGMA_EOL) {
      cpp_report_error(reader, CPP_DL_ERROR, "missing terminating %<>%> character");
      // The end stays for the reader it belongs to, never part of the
      // name: an import line's line-end token, a directive's end, or the
      // end of a macro argument being expanded ahead, which an operand of
      // __has_include may run into.
      _cpp_backup_tokens(reader, 1);
      break;
    }
    std::size_t needed = cpp_token_spelling_bound(*token);
    if (length + needed + 2 > capacity) {
      capacity = (capacity + needed) * 2;
      buffer = static_cast<char *>(std::realloc(buffer, capacity));
      if (!buffer)
        malloc_or_die(~std::uint64_t(0));
    }
    if (token->flags & TOKEN_PREV_WHITE)
      buffer[length++] = ' ';
    auto *start = reinterpret_cast<unsigned char *>(buffer + length);
    length += std::size_t(cpp_write_token_spelling(reader, *token, start, true) - start);
  }
  buffer[length] = '\0';
  return buffer;
}

char *gather_bracket_header_name(cpp_preprocessor *reader) {
  return concatenate_header_name_tokens(reader);
}

char *read_include_header_name(cpp_preprocessor *reader, bool *angle, const cpp_token ***comments,
                               location_t *location) {
  const cpp_token *token = next_nonpadding(reader, location);
  char *name = nullptr;
  if ((token->type == CPP_STRING && token->val.str.text[0] != 'R') ||
      token->type == CPP_HEADER_NAME) {
    std::size_t length = token->val.str.len - 2;
    name = static_cast<char *>(malloc_or_die(length + 1));
    std::memcpy(name, token->val.str.text + 1, length);
    name[length] = '\0';
    *angle = token->type == CPP_HEADER_NAME;
  } else if (token->type == CPP_LESS) {
    name = concatenate_header_name_tokens(reader);
    *angle = true;
  } else {
    const char *directive = reader->directive ? reader->directive->name : "pragma WOX dependency";
    cpp_report_error(reader, CPP_DL_ERROR, "%<#%s%> expects %<\"FILENAME\"%> or %<<FILENAME>%>",
                     directive);
    return nullptr;
  }
  const char *directive = reader->directive ? reader->directive->name : "";
  if (!reader->directive || std::strcmp(directive, "pragma") == 0 ||
      std::strcmp(directive, "embed") == 0)
    return name;
  if (comments && reader->state.keep_comments) {
    std::size_t count = 0, capacity = 8;
    auto *list = static_cast<const cpp_token **>(malloc_or_die(capacity * sizeof(cpp_token *)));
    for (;;) {
      const cpp_token *next = directive_token(reader, nullptr);
      if (next->type == CPP_EOF)
        break;
      if (next->type == CPP_COMMENT) {
        if (count + 1 == capacity) {
          capacity *= 2;
          list = static_cast<const cpp_token **>(std::realloc(list, capacity * sizeof *list));
          if (!list)
            malloc_or_die(~std::uint64_t(0));
        }
        list[count++] = next;
      } else if (next->type != CPP_PADDING) {
        cpp_report_error(reader, CPP_DL_PEDWARN, "extra tokens at end of #%s directive", directive);
      }
    }
    list[count] = nullptr;
    *comments = list;
  } else {
    check_directive_end(reader, true, CPP_W_NONE);
  }
  return name;
}

bool parse_line_number(const unsigned char *text, std::size_t length, linenum_type *value,
                       bool *wrapped) {
  linenum_type number = 0;
  *wrapped = false;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char c = text[i];
    if (c == '\'' && i > 0 && i + 1 < length && text[i - 1] >= '0' && text[i - 1] <= '9' &&
        text[i + 1] >= '0' && text[i + 1] <= '9')
      continue;
    if (c < '0' || c > '9')
      return true;
    if (number > 429496729)
      *wrapped = true;
    linenum_type before = number * 10;
    number = before + (c - '0');
    if (number < before)
      *wrapped = true;
  }
  *value = number;
  return false;
}

unsigned read_linemarker_flag(cpp_preprocessor *reader, unsigned previous) {
  const cpp_token *token = directive_token(reader, nullptr);
  if (token->type == CPP_NUMBER && token->val.str.len == 1) {
    unsigned char digit = token->val.str.text[0];
    unsigned flag = digit >= '1' && digit <= '4' ? unsigned(digit - '0') : 0;
    if (flag > previous && (flag != 4 || previous == 3) && (flag != 2 || previous == 0))
      return flag;
  }
  if (token->type != CPP_EOF)
    cpp_report_error(reader, CPP_DL_ERROR, "invalid flag %qs in line directive",
                     spelling(reader, token));
  return 0;
}

void do_include(cpp_preprocessor *reader) {
  handle_include_directive(reader, INCLUDE_PLAIN);
}

void do_import(cpp_preprocessor *reader) {
  handle_include_directive(reader, INCLUDE_IMPORT);
}

void do_include_next(cpp_preprocessor *reader) {
  int type = INCLUDE_NEXT;
  if (reader->buffer && reader->files->main_file &&
      reader->buffer->file == reader->files->main_file && reader->opts.main_file_search == 0) {
    cpp_report_error(reader, CPP_DL_WARNING, "%<#include_next%> in primary source file");
    type = INCLUDE_PLAIN;
  }
  handle_include_directive(reader, type);
}

void do_line(cpp_preprocessor *reader) {
  line_map_table *table = reader->line_table;
  const ordinary_line_map *map = last_ordinary_map(table);
  unsigned kind = map->sysp;
  const char *name = map->file_name;
  linenum_type cap = reader->opts.c99 ? 2147483647 : 32767;
  const cpp_token *token = next_nonpadding(reader, nullptr);
  linenum_type number;
  bool wrapped;
  if (token->type != CPP_NUMBER ||
      parse_line_number(token->val.str.text, token->val.str.len, &number, &wrapped)) {
    if (token->type == CPP_EOF)
      cpp_report_error(reader, CPP_DL_ERROR, "unexpected end of file after %<#line%>");
    else
      cpp_report_error(reader, CPP_DL_ERROR, "%qs after %<#line%> is not a positive integer",
                       spelling(reader, token));
    return;
  }
  bool issued = (number == 0 || number > cap || wrapped) &&
                cpp_report_pedwarning(reader, CPP_W_PEDANTIC, "line number out of range");
  if (!issued && wrapped)
    cpp_report_error(reader, CPP_DL_WARNING, "line number out of range");
  token = next_nonpadding(reader, nullptr);
  if (token->type == CPP_STRING) {
    if (const char *new_name = string_file_name(reader, token))
      name = new_name;
    check_directive_end(reader, true, CPP_W_NONE);
  } else if (token->type != CPP_EOF) {
    cpp_report_error(reader, CPP_DL_ERROR, "%qs is not a valid filename", spelling(reader, token));
    return;
  }
  skip_rest_of_line(reader);
  _cpp_do_file_change(reader, LC_RENAME_VERBATIM, name, number, kind);
  table->seen_line_directive = true;
}

void do_linemarker(cpp_preprocessor *reader) {
  line_map_table *table = reader->line_table;
  const ordinary_line_map *map = last_ordinary_map(table);
  unsigned kind = map->sysp;
  const char *name = map->file_name;
  lc_reason reason = LC_RENAME_VERBATIM;
  // The dispatcher read the number as the directive's name.
  backup_lexer_tokens(reader, 1);
  const cpp_token *token = next_nonpadding(reader, nullptr);
  linenum_type number;
  bool wrapped;
  if (token->type != CPP_NUMBER ||
      parse_line_number(token->val.str.text, token->val.str.len, &number, &wrapped)) {
    cpp_report_error(reader, CPP_DL_ERROR, "%qs after %<#%> is not a positive integer",
                     spelling(reader, token));
    return;
  }
  token = next_nonpadding(reader, nullptr);
  if (token->type == CPP_STRING) {
    if (const char *new_name = string_file_name(reader, token))
      name = new_name;
    kind = 0;
    unsigned flag = read_linemarker_flag(reader, 0);
    if (flag == 1) {
      reason = LC_ENTER;
      _cpp_record_marker_file(reader, name);
      flag = read_linemarker_flag(reader, flag);
    } else if (flag == 2) {
      reason = LC_LEAVE;
      flag = read_linemarker_flag(reader, flag);
    }
    if (flag == 3) {
      kind = 1;
      if (read_linemarker_flag(reader, flag) == 4)
        kind = 2;
    }
    reader->buffer->system_header_kind = static_cast<unsigned char>(kind);
    check_directive_end(reader, false, CPP_W_NONE);
  } else if (token->type != CPP_EOF) {
    cpp_report_error(reader, CPP_DL_ERROR, "%qs is not a valid filename", spelling(reader, token));
    return;
  }
  skip_rest_of_line(reader);
  if (reason == LC_LEAVE) {
    const ordinary_line_map *from = linemap_includer_map(table, last_ordinary_map(table));
    // A marker may leave only what markers of its own file entered: the
    // file itself is left when its buffer ends. And an includer a marker
    // named "" cannot be returned to: the line table names a new map
    // without a name "<stdin>".
    const cpp_input_buffer *own = reader->buffer;
    while (own && !own->file)
      own = own->below;
    if (!from || (name[0] != '\0' && compare_file_names(name, from->file_name) != 0) ||
        from->file_name[0] == '\0' || (own && table->include_depth <= own->entry_depth)) {
      cpp_report_error(reader, CPP_DL_WARNING,
                       "file %qs linemarker ignored due to incorrect nesting", name);
      return;
    }
    if (name[0] == '\0')
      name = from->file_name;
  }
  --table->highest_location;
  _cpp_do_file_change(reader, reason, name, number, kind);
  table->seen_line_directive = true;
}
