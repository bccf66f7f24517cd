// The text printer and its output buffer: byte-level output, prefixes,
// indentation, wrapping, flushing and the debug dumps.
#include "pretty-print.h"

#include "block-pool.h"
#include "dump-helpers.h"
#include "portability/alloc-or-die.h"
#include "portability/char-classes.h"
#include "pretty-print-format-impl.h"
#include "wox-assert.h"

#include <cstdlib>
#include <cstring>
#include <new>

output_buffer::output_buffer()
    : m_obstack(&m_formatted_obstack), m_cur_formatted_chunks(nullptr), m_stream(stderr),
      m_line_length(0), m_digit_buffer(), m_flush_p(true) {
  // Both obstacks draw their chunks from the block pool and return them there, so the allocating
  // and freeing functions must stay a pair.
  obstack_initialize(&m_formatted_obstack, 0, 0, obstack_chunk_alloc_pooled,
                     obstack_chunk_free_pooled);
  obstack_initialize(&m_chunk_obstack, 0, 0, obstack_chunk_alloc_pooled, obstack_chunk_free_pooled);
}

output_buffer::~output_buffer() {
  obstack_release(&m_chunk_obstack, nullptr);
  obstack_release(&m_formatted_obstack, nullptr);
}

// A buffer lives in a zero-filled heap block so that a printer can be
// cloned cheaply and the block freed without running through operator new.
static output_buffer *new_output_buffer() {
  return new (calloc_or_die(1, sizeof(output_buffer))) output_buffer();
}

// The counterpart of new_output_buffer: the destructor is called by hand and the block goes to
// free, since a plain delete would not match memory from calloc.
static void delete_output_buffer(output_buffer *buffer) {
  buffer->~output_buffer();
  free(buffer);
}

text_printer::text_printer(int32_t line_cutoff)
    : m_buffer(new_output_buffer()), m_prefix(nullptr), m_padding(0), m_maximum_length(0),
      m_indent_skip(0), m_prefixing_rule(prefixing_rule::once), m_line_cutoff(line_cutoff),
      m_format_decoder(nullptr), m_format_postprocessor(nullptr), m_token_printer(nullptr),
      m_emitted_prefix(false), m_need_newline(false), m_translate_identifiers(true),
      m_show_color(false), m_show_highlight_colors(false), m_show_control_pictures(false),
      m_url_format(diagnostics::url_format::none), m_skipping_null_url(false) {
  // Works out m_maximum_length, which is still 0 here. It frees the old prefix first, so m_prefix
  // must already be null.
  pp_replace_prefix(this, nullptr);
}

// The copy starts empty and without a prefix; it takes the other printer's
// effective width as its own cutoff.
text_printer::text_printer(const text_printer &other)
    : m_buffer(new_output_buffer()), m_prefix(nullptr), m_padding(other.m_padding),
      m_maximum_length(other.m_maximum_length), m_indent_skip(other.m_indent_skip),
      m_prefixing_rule(other.m_prefixing_rule), m_line_cutoff(other.m_maximum_length),
      m_format_decoder(other.m_format_decoder),
      m_format_postprocessor(other.m_format_postprocessor ? other.m_format_postprocessor->clone()
                                                          : nullptr),
      m_token_printer(other.m_token_printer), m_emitted_prefix(other.m_emitted_prefix),
      m_need_newline(other.m_need_newline), m_translate_identifiers(other.m_translate_identifiers),
      m_show_color(other.m_show_color), m_show_highlight_colors(other.m_show_highlight_colors),
      m_show_control_pictures(other.m_show_control_pictures), m_url_format(other.m_url_format),
      m_skipping_null_url(false) {
  // Resets the indentation and the emitted flag copied above and recomputes the width. If the
  // other printer has a cutoff of 40 and a 20-byte prefix on every line, its width is 72; the copy
  // gets 72 as cutoff and, without a prefix, as width too.
  pp_replace_prefix(this, nullptr);
}

text_printer::~text_printer() {
  delete_output_buffer(m_buffer);
  // The prefix is released with free, so it must come from malloc or a relative. The token printer
  // is borrowed and is left alone.
  free(m_prefix);
  delete m_format_postprocessor;
}

// The caller owns the result. A derived printer has to override this, or only its text_printer
// part is copied.
text_printer *text_printer::clone() const {
  return new text_printer(*this);
}

// Prefix and width.

void pp_recompute_maximum_length(text_printer *pp) {
  int32_t cutoff = pp->m_line_cutoff;
  if (cutoff > 0 && pp->m_prefixing_rule == prefixing_rule::every_line) {
    // Leave room for text after a prefix that eats most of the line.
    const int32_t room = pp->m_prefix ? cutoff - int32_t(strlen(pp->m_prefix)) : cutoff;
    // With a cutoff of 80, a 10-byte prefix leaves 70 and the width stays 80; a 60-byte prefix
    // leaves 20, below 32, so the width becomes 112. Without a positive cutoff or with another
    // prefixing rule, the cutoff is used as it is.
    pp->m_maximum_length = room < 32 ? cutoff + 32 : cutoff;
  } else {
    pp->m_maximum_length = cutoff;
  }
}

// Takes ownership of PREFIX, which may be null but must not be the pointer already held, as that
// one is freed first. Indentation and the emitted flag start over, so the new prefix is printed in
// full at the next line start.
void pp_replace_prefix(text_printer *pp, char *prefix) {
  free(pp->m_prefix);
  pp->m_prefix = prefix;
  pp_recompute_maximum_length(pp);
  pp->m_indent_skip = 0;
  pp->m_emitted_prefix = false;
}

// Passes ownership of the prefix to the caller, who must free it or give it back through
// pp_replace_prefix. The width is not recomputed here.
char *pp_detach_prefix(text_printer *pp) {
  char *prefix = pp->m_prefix;
  pp->m_prefix = nullptr;
  return prefix;
}

void pp_free_prefix(text_printer *pp) {
  free(pp->m_prefix);
  pp->m_prefix = nullptr;
}

void pp_set_line_cutoff(text_printer *pp, int32_t cutoff) {
  pp->m_line_cutoff = cutoff;
  // The width is derived from the cutoff and would otherwise keep its old value.
  pp_recompute_maximum_length(pp);
}

// Output.


void pp_add_newline(text_printer *pp) {
  // No prefix or indentation is written here. With the line length at 0, the next pp_append_bytes
  // adds them, so a final newline is not followed by a stray prefix.
  obstack_append_byte(pp->m_buffer->m_obstack, '\n');
  pp->m_need_newline = false;
  pp->m_buffer->m_line_length = 0;
}

void pp_add_char(text_printer *pp, char c) {
  const unsigned char uc = c;
  // UTF-8 continuation bytes never cause a break, so a line may run over the width by a few bytes
  // rather than split a character.
  if (pp->m_line_cutoff > 0 && !utf8_continuation_byte_p(uc) && pp_remaining_space(pp) <= 0) {
    pp_add_newline(pp);
    // White space that would start the new line is dropped.
    if (is_space_char(uc))
      return;
  }
  obstack_append_byte(pp->m_buffer->m_obstack, c);
  pp->m_buffer->m_line_length++;
}

// Appends without wrapping or prefix and keeps the line length in bytes, not columns: after
// "ab\ncd" it is 2.
void output_buffer_append_r(output_buffer *buffer, const char *start, size_t length) {
  obstack_append(buffer->m_obstack, start, length);
  for (size_t i = 0; i < length; i++)
    if (start[i] == '\n')
      buffer->m_line_length = 0;
    else
      buffer->m_line_length++;
}

void pp_append_bytes(text_printer *pp, const char *start, const char *end) {
  wox_assert(start);
  if (pp->m_buffer->m_line_length == 0) {
    // Runs even when the text is empty, so that a blank line gets its prefix too. What it writes
    // makes the line length non-zero, and later pieces of the same line do not repeat it.
    pp_output_prefix(pp);
    if (pp->m_line_cutoff > 0) {
      if (start == end)
        return;
      // A wrapped line does not start with the space that ended the last one.
      while (start < end && *start == ' ')
        start++;
    }
  }
  output_buffer_append_r(pp->m_buffer, start, end - start);
}

void pp_append_wrapped(text_printer *pp, const char *start, const char *end) {
  const char *p = start;
  while (p != end) {
    const char *word_end = p;
    // A word ends at a blank, a newline or END. It is empty when P already stands on a blank or
    // newline, and pp_append_bytes then adds at most the prefix.
    while (word_end < end && !is_blank_char(*word_end) && *word_end != '\n')
      word_end++;

    // The comparison includes equality, so a word that would exactly fill the line moves on: with
    // 4 bytes left, a 4-byte word starts a new line. Words are not split.
    if (word_end - p >= pp_remaining_space(pp))
      pp_add_newline(pp);
    pp_append_bytes(pp, p, word_end);
    p = word_end;

    if (p == end)
      return;
    if (is_blank_char(*p)) {
      // A tab comes out as one space too. At the end of a full line pp_add_char turns this space
      // into a newline and drops it.
      pp_add_char(pp, ' ');
      p++;
      // P may have reached END, and the newline test below must not read there.
      if (p == end)
        return;
    }
    if (*p == '\n') {
      pp_add_newline(pp);
      p++;
    }
  }
}

void pp_string(text_printer *pp, const char *text) {
  wox_assert(text);
  pp_string_n(pp, text, strlen(text));
}

void pp_string_n(text_printer *pp, const char *start, size_t length) {
  wox_assert(start);
  if (pp->m_line_cutoff <= 0)
    pp_append_bytes(pp, start, start + length);
  else
    pp_append_wrapped(pp, start, start + length);
}

void pp_add_code_point(text_printer *pp, uint32_t c) {
  unsigned char bytes[6];
  size_t n;
  if (c < 0x80) {
    bytes[0] = c;
    n = 1;
  } else if (c <= 0x7FFFFFFF) {
    // Fill continuation bytes from the end until the rest fits in the lead.
    n = c < 0x800 ? 2 : c < 0x10000 ? 3 : c < 0x200000 ? 4 : c < 0x4000000 ? 5 : 6;
    // For 0x20AC, n is 3: the loop stores 0xAC, then 0x82, and leaves 2 in C.
    for (size_t i = n - 1; i > 0; i--) {
      bytes[i] = 0x80 | (c & 0x3F);
      c >>= 6;
    }
    // The low byte of 0xFF00 >> n has its top n bits set, which is the lead byte's length mark:
    // for n of 3 it is 0xE0, and with the remaining 2 it gives 0xE2.
    bytes[0] = static_cast<unsigned char>((0xFF00 >> n) | c);
  } else {
    // No UTF-8 form holds the value: print the replacement character.
    bytes[0] = 0xEF;
    bytes[1] = 0xBF;
    bytes[2] = 0xBD;
    n = 3;
  }
  output_buffer_append_r(pp->m_buffer, reinterpret_cast<const char *>(bytes), n);
}

void pp_emit_indent(text_printer *pp) {
  // A skip of 0 or less writes nothing.
  for (int32_t i = 0; i < pp->m_indent_skip; i++)
    pp_add_char(pp, ' ');
}

static void emit_prefix_text(text_printer *pp) {
  output_buffer_append_r(pp->m_buffer, pp->m_prefix, strlen(pp->m_prefix));
  pp->m_emitted_prefix = true;
}

void pp_output_prefix(text_printer *pp) {
  if (!pp->m_prefix)
    return;
  switch (pp->m_prefixing_rule) {
  case prefixing_rule::once:
    // Later lines get spaces instead of the prefix. Flushing or replacing the prefix clears the
    // flag, so the next message shows it again.
    if (pp->m_emitted_prefix) {
      pp_emit_indent(pp);
      return;
    }
    // Continuation lines are set in 3 columns deeper, on top of any indentation asked for already:
    // a skip of 2 becomes 5.
    pp->m_indent_skip += 3;
    emit_prefix_text(pp);
    return;
  case prefixing_rule::every_line:
    emit_prefix_text(pp);
    return;
  case prefixing_rule::never:
    return;
  }
}

// The padding is cleared once paid, so several calls in a row add one space at most.
void pp_space_if_padding(text_printer *pp) {
  if (pp->m_padding) {
    pp_add_char(pp, ' ');
    pp->m_padding = 0;
  }
}

void pp_add_separator(text_printer *pp, char c) {
  pp_add_char(pp, c);
  pp_add_char(pp, ' ');
}

// N adds to the indentation and stays in force for later lines; a negative N takes it back. The
// spaces written make the line length non-zero, so pp_append_bytes does not indent the line again.
void pp_add_newline_and_indent(text_printer *pp, int n) {
  pp->m_indent_skip += n;
  pp_add_newline(pp);
  pp_emit_indent(pp);
  pp->m_need_newline = false;
}

void pp_add_newline_and_flush(text_printer *pp) {
  pp_add_newline(pp);
  pp_flush_output(pp);
  pp->m_need_newline = false;
}

// Text access and flushing.

const char *pp_formatted_text(text_printer *pp) {
  obstack *ob = pp->m_buffer->m_obstack;
  obstack_append_byte(ob, '\0');
  return static_cast<const char *>(obstack_current_base(ob));
}

const char *pp_last_position(text_printer *pp) {
  obstack *ob = pp->m_buffer->m_obstack;
  if (obstack_current_size(ob) == 0)
    return nullptr;
  // Points at the last byte itself, not past it; an empty buffer has none, hence the null above.
  return static_cast<const char *>(obstack_current_base(ob)) + obstack_current_size(ob) - 1;
}

void pp_discard_output(text_printer *pp) {
  obstack *ob = pp->m_buffer->m_obstack;
  // Freeing back to the object's own start empties it and leaves the obstack ready to grow the
  // next text.
  obstack_free_to(ob, obstack_current_base(ob));
  pp->m_buffer->m_line_length = 0;
}

// Written by length: a NUL byte in the text must not cut off what follows.
// Every text of a diagnostic for a terminal leaves through here, so this is
// where bytes from outside that are not UTF-8 are made harmless.
void pp_write_buffer_to_stream(text_printer *pp) {
  obstack *ob = pp->m_buffer->m_obstack;
  const char *text = static_cast<const char *>(obstack_current_base(ob));
  if (pp->m_show_control_pictures)
    write_replacing_broken_utf8(pp->m_buffer->m_stream, text, obstack_current_size(ob));
  else
    fwrite(text, 1, obstack_current_size(ob), pp->m_buffer->m_stream);
  // Emptied after writing, so that a second flush does not print the same text again.
  pp_discard_output(pp);
}

// The prefix state is reset even when m_flush_p is false. The text then stays in the buffer, to be
// written by a later flush or by pp_force_flush, which ignores the flag.
void pp_flush_output(text_printer *pp) {
  pp->m_emitted_prefix = false;
  pp->m_indent_skip = 0;
  if (pp->m_buffer->m_flush_p) {
    pp_write_buffer_to_stream(pp);
    fflush(pp->m_buffer->m_stream);
  }
}

void pp_force_flush(text_printer *pp) {
  pp->m_emitted_prefix = false;
  pp->m_indent_skip = 0;
  pp_write_buffer_to_stream(pp);
  fflush(pp->m_buffer->m_stream);
}

// Debug dumps.

static void dump_hex_lines(FILE *out, int indent, const unsigned char *data, size_t size) {
  for (size_t offset = 0; offset < size; offset += 16) {
    fprintf(out, "%*s%08lx: ", indent, "", (unsigned long)offset);
    // Runs over all 16 places, and missing bytes become three spaces, so the bar lines up on a
    // short last line: 20 bytes give a full line and one with 4 bytes and 12 gaps.
    for (size_t i = offset; i < offset + 16; i++)
      if (i < size)
        fprintf(out, "%02x ", data[i]);
      else
        fprintf(out, "   ");
    fprintf(out, "| ");
    for (size_t i = offset; i < offset + 16 && i < size; i++)
      fputc(is_printable_char(data[i]) ? data[i] : '.', out);
    fputc('\n', out);
  }
}

// Shows only the object still being grown; objects already sealed on the obstack do not appear.
static void dump_obstack_object(FILE *out, int indent, const char *name, obstack *ob) {
  const long size = long(obstack_current_size(ob));
  fprintf(out, "%*s%s current object: length %li:\n", indent, "", name, size);
  if (size)
    dump_hex_lines(out, indent + 2, static_cast<const unsigned char *>(obstack_current_base(ob)),
                   size);
}

void output_buffer::dump(FILE *out, int indent) const {
  dump_obstack_object(out, indent, "m_formatted_obstack",
                      const_cast<obstack *>(&m_formatted_obstack));
  dump_obstack_object(out, indent, "m_chunk_obstack", const_cast<obstack *>(&m_chunk_obstack));
  // Depth 0 is the innermost formatting level, and the numbers rise towards the outermost one.
  int depth = 0;
  for (const pp_formatted_chunks *level = m_cur_formatted_chunks; level;
       level = level->get_prev(), depth++) {
    fprintf(out, "%*spp_formatted_chunks: depth %i\n", indent, "", depth);
    level->dump(out, indent + 2);
  }
}

void text_printer::dump(FILE *out, int indent) const {
  dump_bool_field(out, indent, "m_show_color", m_show_color);
  const char *format;
  switch (m_url_format) {
  case diagnostics::url_format::none:
    format = "none";
    break;
  case diagnostics::url_format::st:
    format = "st";
    break;
  case diagnostics::url_format::bel:
    format = "bel";
    break;
  default:
    wox_unreachable();
  }
  dump_string_field(out, indent, "m_url_format", format);
  dump_heading(out, indent, "m_buffer");
  if (m_buffer)
    m_buffer->dump(out, indent + 2);
  else
    dump_none_line(out, indent + 2);
}
