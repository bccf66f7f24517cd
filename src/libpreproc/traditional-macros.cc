// Traditional macro definitions: bodies kept as text, cut into blocks at
// each parameter, compared with whitespace runs outside quotes folded, and
// shown again with the parameters' names.
#include "libpreproc/traditional-state.h"

#include <cstring>
#include <vector>

namespace {

// A parameter's node as it was before the definition was read. An identifier that is also a macro,
// for instance, gets both its kind and its value back afterwards.
struct saved_parameter {
  cpp_identifier_node *node;
  decltype(cpp_identifier_node::value) value;
  cpp_node_kind kind;
};

// The parameters of the definition being read; their nodes act as
// parameters until restored.
class trad_parameters {
public:
  explicit trad_parameters(cpp_preprocessor *reader) : m_reader(reader) {}
  // Covers the early return on a syntax error. After an explicit restore() the list is empty and
  // this does nothing.
  ~trad_parameters() { restore(); }
  bool save(cpp_identifier_node *node) {
    // A parameter already in the list has its node's kind changed, so the kind alone gives away a
    // duplicate such as "(a, a)".
    if (cpp_node_get_kind(node) == NK_MACRO_ARG) {
      cpp_report_error(m_reader, CPP_DL_ERROR, "duplicate macro parameter %qs",
                       cpp_node_name(node));
      return false;
    }
    m_saved.push_back({node, node->value, cpp_node_get_kind(node)});
    cpp_node_set_kind(node, NK_MACRO_ARG);
    // The entry is already pushed, so the first parameter gets index 1. Index 0 stays free to mark
    // the last block of a body.
    node->value.arg_index = std::uint16_t(m_saved.size());
    return true;
  }
  // Empties the list as well, so anything that needs count() or node() must run before it.
  void restore() {
    while (!m_saved.empty()) {
      const saved_parameter &saved = m_saved.back();
      cpp_node_set_kind(saved.node, saved.kind);
      saved.node->value = saved.value;
      m_saved.pop_back();
    }
  }
  std::size_t count() const { return m_saved.size(); }
  cpp_identifier_node *node(std::size_t i) const { return m_saved[i].node; }

private:
  cpp_preprocessor *m_reader;
  std::vector<saved_parameter> m_saved;
};

// Relies on the newline at the end of the line to stop. A comment that is not closed on this line
// is not skipped: the result points at its '/', which the parameter reader then rejects.
const unsigned char *skip_trad_blanks(const unsigned char *p, bool comments) {
  for (;;) {
    while (lex_hspace_p(*p))
      p++;
    if (!comments || p[0] != '/' || p[1] != '*')
      return p;
    const unsigned char *q = p + 2;
    while (*q != '\n' && !(q[0] == '*' && q[1] == '/'))
      q++;
    if (*q == '\n')
      return p;
    p = q + 2;
  }
}

// Reads "(a, b)" from P (after its '('); the position after the list, or
// null on a syntax error.
const unsigned char *read_trad_parameters(cpp_preprocessor *reader, const unsigned char *p,
                                          trad_parameters &parameters) {
  bool want_name = false;
  for (;;) {
    p = skip_trad_blanks(p, true);
    // "()" is an empty list, but once a comma has been read a name must follow, so "(a,)" is a
    // syntax error.
    if (*p == ')' && !want_name && parameters.count() == 0)
      return p + 1;
    if (!lex_idstart_p(*p) && !(*p == '$' && reader->opts.dollars_in_identifiers))
      return nullptr;
    const unsigned char *start = p;
    while (lex_idchar_p(*p) || (*p == '$' && reader->opts.dollars_in_identifiers))
      p++;
    if (!parameters.save(cpp_find_identifier(reader, start, std::uint32_t(p - start))))
      return nullptr;
    p = skip_trad_blanks(p, true);
    if (*p == ')')
      return p + 1;
    if (*p != ',')
      return nullptr;
    p++;
    want_name = true;
  }
}

// The allocation is the record's header plus one pointer, because a text record keeps only the
// address of its text where other records keep tokens. Clearing it gives a parameter count of 0
// until the caller sets one.
cpp_macro_record *new_text_record(cpp_preprocessor *reader) {
  auto *record = reinterpret_cast<cpp_macro_record *>(
      _cpp_bump_alloc(reader, macro_header_size + sizeof(const unsigned char *)));
  std::memset(record, 0, macro_header_size + sizeof(const unsigned char *));
  record->line = reader->directive_line;
  record->flags = MACRO_KIND_TEXT;
  if (reader->buffer && reader->buffer->system_header_kind)
    record->flags |= MACRO_SYSTEM_HEADER;
  if (!reader->opts.warn_unused_macros)
    record->flags |= MACRO_USED;
  return record;
}

} // namespace

// For "#define F(x) x+1" this runs twice: with empty output and index 1 when x is met, then with
// "+1" and index 0 at the end. Each block takes 8 bytes (6 of header plus the text, rounded up),
// so the macro's count ends as 16.
void save_trad_replacement_text(cpp_preprocessor *reader, cpp_macro_record *macro,
                                unsigned arg_index) {
  cpp_trad_state &trad = trad_state_of(reader);
  trad_output &out = trad.out;
  const std::size_t length = out.used();
  if (!macro->parameter_count) {
    unsigned char *text = _cpp_bump_alloc_bytes(reader, length + 1);
    std::memcpy(text, out.base, length);
    text[length] = '\n';
    trad_record_text(macro) = text;
    // The count leaves out the newline, so whoever pushes this text as a context must pass count +
    // 1.
    macro->count = std::uint32_t(length);
    return;
  }
  const std::size_t size = trad_block_size(length);
  std::vector<unsigned char> &blocks = trad.blocks;
  const std::size_t at = blocks.size();
  blocks.resize(at + size);
  cpp_trad_text_block header{};
  header.length = std::uint32_t(length);
  header.arg_index = std::uint16_t(arg_index);
  // Only the 6 bytes of the two fields are copied, not the padded struct, since the text starts
  // right behind them.
  std::memcpy(blocks.data() + at, &header, trad_block_header);
  std::memcpy(blocks.data() + at + trad_block_header, out.base, length);
  out.cur = out.base;
  // With parameters the count is the size of all blocks, headers and padding included, not the
  // length of the text.
  macro->count = std::uint32_t(blocks.size());
  if (arg_index == 0) {
    // The vector is reused by the next definition, so the finished body moves to the reader's own
    // storage.
    unsigned char *kept = _cpp_bump_alloc(reader, blocks.size());
    std::memcpy(kept, blocks.data(), blocks.size());
    trad_record_text(macro) = kept;
    blocks.clear();
  }
}

cpp_macro_record *_cpp_parse_trad_definition(cpp_preprocessor *reader) {
  cpp_trad_state &trad = trad_state_of(reader);
  cpp_input_buffer *buffer = reader->buffer;
  cpp_lexer_state &state = reader->state;
  trad.out.cur = trad.out.base;
  trad.blocks.clear();
  const unsigned char *p = buffer->cursor;
  trad.out.ensure(std::size_t(current_line_limit(buffer) - p) + 3);
  trad_parameters parameters(reader);
  // Only a '(' at the cursor itself opens a parameter list; after a blank it belongs to the body.
  const bool function_like = *p == '(';
  if (function_like) {
    const unsigned char *end = read_trad_parameters(reader, p + 1, parameters);
    if (!end) {
      cpp_report_error(reader, CPP_DL_ERROR, "syntax error in macro parameter list");
      // The cursor moves past the ')' if this line has one, and copying with no macro then uses up
      // the rest of the line without cutting it into blocks.
      const unsigned char *close = static_cast<const unsigned char *>(
          std::memchr(p, ')', std::size_t(current_line_limit(buffer) - p)));
      buffer->cursor = close ? close + 1 : p;
      state.expansion_blocked++;
      _cpp_copy_logical_line(reader, nullptr, false);
      state.expansion_blocked--;
      return nullptr;
    }
    p = end;
  }
  cpp_macro_record *record = new_text_record(reader);
  if (function_like) {
    record->flags |= MACRO_FUNCTION_LIKE;
    record->parameter_count = std::uint16_t(parameters.count());
    // The names are copied out here because restore() below empties the list. The extra slot keeps
    // the size above zero for "()".
    auto **array = reinterpret_cast<cpp_identifier_node **>(
        _cpp_bump_alloc(reader, sizeof(cpp_identifier_node *) * (parameters.count() + 1)));
    for (std::size_t i = 0; i < parameters.count(); i++)
      array[i] = parameters.node(i);
    record->link = array;
  }
  // A leading comment is skipped only if macros drop comments; otherwise it is part of the body.
  buffer->cursor = skip_trad_blanks(p, reader->opts.drop_comments_in_macros);
  // Blocking expansion keeps macro names in the body as names. Passing the record makes the copier
  // cut a block at each parameter, which works only while the nodes are still marked.
  state.expansion_blocked++;
  _cpp_copy_logical_line(reader, record, false);
  state.expansion_blocked--;
  parameters.restore();
  trad_output &out = trad.out;
  // Trims the line's newline and trailing blanks. With parameters the output holds just the text
  // after the last one, so blanks in front of a parameter stay in their block.
  while (out.cur > out.base && (lex_hspace_p(out.cur[-1]) || out.cur[-1] == '\n'))
    out.cur--;
  save_trad_replacement_text(reader, record, 0);
  return record;
}

namespace {

// Folds each run of blanks and newlines outside quotes in TEXT into one
// space; QUOTE carries the quote state from one piece to the next.
unsigned char *canonicalize_trad_text(unsigned char *dest, const unsigned char *text,
                                      std::size_t length, unsigned char *quote) {
  const unsigned char *end = text + length;
  while (text < end) {
    const unsigned char c = *text++;
    if (!*quote && (lex_hspace_p(c) || c == '\n')) {
      while (text < end && (lex_hspace_p(*text) || *text == '\n'))
        text++;
      *dest++ = ' ';
      continue;
    }
    *dest++ = c;
    // An escaped quote must not end the string, so the byte after a backslash is copied unseen.
    if (c == '\\' && *quote && text < end)
      *dest++ = *text++;
    else if (c == '"' || c == '\'')
      *quote = *quote == c ? 0 : *quote ? *quote : c;
  }
  return dest;
}

const cpp_trad_text_block *block_at(const unsigned char *p) {
  return reinterpret_cast<const cpp_trad_text_block *>(p);
}

} // namespace

// Only A's parameter count is tested, so both records must agree on having parameters: B's text is
// read in the same form. Parameters are compared by index, so a mere change of their names does
// not show here.
bool trad_expansions_differ(const cpp_macro_record *a, const cpp_macro_record *b) {
  std::vector<unsigned char> scratch(std::size_t(a->count) + b->count + 2);
  unsigned char *const a_start = scratch.data();
  // Each record keeps its own quote state across blocks, since a string in the body may be cut by
  // a parameter.
  unsigned char quote_a = 0;
  unsigned char quote_b = 0;
  if (!a->parameter_count) {
    unsigned char *a_end = canonicalize_trad_text(a_start, trad_record_text(a), a->count, &quote_a);
    unsigned char *b_end = canonicalize_trad_text(a_end, trad_record_text(b), b->count, &quote_b);
    return a_end - a_start != b_end - a_end ||
           std::memcmp(a_start, a_end, std::size_t(a_end - a_start)) != 0;
  }
  const unsigned char *pa = trad_record_text(a);
  const unsigned char *pb = trad_record_text(b);
  for (;;) {
    const cpp_trad_text_block *ba = block_at(pa);
    const cpp_trad_text_block *bb = block_at(pb);
    if (ba->arg_index != bb->arg_index)
      return true;
    unsigned char *a_end = canonicalize_trad_text(a_start, trad_block_text(ba), ba->length, &quote_a);
    unsigned char *b_end = canonicalize_trad_text(a_end, trad_block_text(bb), bb->length, &quote_b);
    if (a_end - a_start != b_end - a_end ||
        std::memcmp(a_start, a_end, std::size_t(a_end - a_start)) != 0)
      return true;
    if (!ba->arg_index)
      return false;
    // Each side advances by its own size, as blocks that compare equal can differ in the length of
    // their blanks.
    pa += trad_block_size(ba->length);
    pb += trad_block_size(bb->length);
  }
}

// For F(x) defined as x+1 the sum is 0 + 1 + 2 = 3: an empty block, the name x, then "+1". Must
// stay in step with copy_trad_replacement_text, which writes exactly this many bytes.
std::size_t trad_replacement_text_length(const cpp_macro_record *record) {
  if (!(record->flags & MACRO_FUNCTION_LIKE) || !record->parameter_count)
    return record->count;
  std::size_t length = 0;
  for (const unsigned char *p = trad_record_text(record);;) {
    const cpp_trad_text_block *block = block_at(p);
    length += block->length;
    if (!block->arg_index)
      return length;
    length += cpp_node_name_length(macro_parameters(record)[block->arg_index - 1]);
    p += trad_block_size(block->length);
  }
}

// DEST needs room for trad_replacement_text_length bytes. No terminator is added; the result
// points just past the last byte.
unsigned char *copy_trad_replacement_text(const cpp_macro_record *record, unsigned char *dest) {
  if (!(record->flags & MACRO_FUNCTION_LIKE) || !record->parameter_count) {
    std::memcpy(dest, trad_record_text(record), record->count);
    return dest + record->count;
  }
  for (const unsigned char *p = trad_record_text(record);;) {
    const cpp_trad_text_block *block = block_at(p);
    std::memcpy(dest, trad_block_text(block), block->length);
    dest += block->length;
    if (!block->arg_index)
      return dest;
    const cpp_identifier_node *name = macro_parameters(record)[block->arg_index - 1];
    std::memcpy(dest, cpp_node_name(name), cpp_node_name_length(name));
    dest += cpp_node_name_length(name);
    p += trad_block_size(block->length);
  }
}
