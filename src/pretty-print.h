// The text printer through which every message is built: an output buffer
// kept in obstacks, prefixes, indentation, line wrapping and flushing; the
// formatting entry points with the system's own directives; quoting, colour
// and hyperlink output; and the escaping and number printers built on them.
#pragma once

#include "diagnostics/color.h"
#include "portability/obstack.h"
#include "utf8.h"
#include "wox-assert.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class pp_formatted_chunks;
class pp_token_list;
class rich_location;
class text_printer;
class token_printer;
class urlifier;
enum range_display_kind : int;
// The location library's type, named here without its headers; the
// compiler rejects any difference where both are seen.
using location_t = std::uint64_t;

// Where the prefix goes: on the first line of a message only (later lines
// are indented instead), never, or on every line.
enum class prefixing_rule : int32_t { once = 0, never = 1, every_line = 2 };

// The arguments of one formatting call.
struct format_call_info {
  const char *m_format_spec;
  va_list *m_args_ptr;
  int m_err_no; // errno when the entry point was called; %m prints its text
  void *m_data; // for format decoders of other subsystems
  rich_location *m_richloc;

  // For format decoders: the location that an argument stands for (only
  // index 0, the primary one, is known), and the range an argument sets.
  // They work on the rich location, so the location library holds them.
  location_t get_location(unsigned index) const;
  void set_location(unsigned index, location_t loc, range_display_kind kind);
};

// The size flags of a directive, as handed to a format decoder.
enum class format_size : int { none = 0, l = 1, ll = 2, z = 3, t = 4 };

// Handles a conversion letter that the printer does not know itself. SPEC
// points at the conversion letter; the decoder reads its arguments from
// INFO, appends text through the printer's output operations, may push
// tokens onto LIST, and may clear *QUOTED to suppress the closing quote.
// Returns whether it handled the directive.
using printer_fn = bool (*)(text_printer *pp, format_call_info *info, const char *spec,
                            format_size size, bool wide, bool plus, bool hash, bool *quoted,
                            pp_token_list &list);

// Called at the end of formatting, before printing, by printers that own one.
class format_postprocessor {
public:
  virtual ~format_postprocessor() {}
  virtual format_postprocessor *clone() const = 0;
  virtual void handle(text_printer *pp) = 0;
};

class output_buffer {
public:
  output_buffer();
  ~output_buffer();
  output_buffer(const output_buffer &) = delete;
  output_buffer &operator=(const output_buffer &) = delete;

  pp_formatted_chunks *push_formatted_chunks();
  void pop_formatted_chunks();

  void dump(FILE *out, int indent) const;

  // The text being built: always the current, never sealed, object.
  obstack m_formatted_obstack;
  // Token lists and chunk records of formatting.
  obstack m_chunk_obstack;
  // Where output goes: m_formatted_obstack except during formatting.
  obstack *m_obstack;
  // Top of the stack of formatting levels.
  pp_formatted_chunks *m_cur_formatted_chunks;
  FILE *m_stream;
  // Bytes since the last newline.
  int32_t m_line_length;
  // Numbers are formatted here instead of in a heap string.
  char m_digit_buffer[128];
  // Whether pp_flush_output writes.
  bool m_flush_p;
};

class text_printer {
public:
  explicit text_printer(int32_t line_cutoff = 0);
  text_printer(const text_printer &other);
  text_printer &operator=(const text_printer &) = delete;
  virtual ~text_printer();

  virtual text_printer *clone() const;

  void begin_url(const char *url);
  void end_url();

  void dump(FILE *out, int indent) const;

  output_buffer *m_buffer;
  char *m_prefix;
  // Non-zero: a space is owed before the next item.
  int32_t m_padding;
  // The width wrapping uses, derived from the line cutoff.
  int32_t m_maximum_length;
  // Spaces at the start of continuation lines.
  int32_t m_indent_skip;
  prefixing_rule m_prefixing_rule;
  // The requested width; 0 or less turns wrapping off.
  int32_t m_line_cutoff;
  printer_fn m_format_decoder;
  format_postprocessor *m_format_postprocessor; // owned
  token_printer *m_token_printer;               // borrowed
  bool m_emitted_prefix;
  bool m_need_newline;
  bool m_translate_identifiers;
  bool m_show_color;
  bool m_show_highlight_colors;
  // Control bytes of formatted text (the format's and its arguments') show
  // as their control pictures, and bytes that are not UTF-8 as U+FFFD when
  // the buffer is written; set on printers whose text reaches a terminal.
  bool m_show_control_pictures;
  diagnostics::url_format m_url_format;
  // A hyperlink was begun without a URL, so its end prints nothing.
  bool m_skipping_null_url;
};

inline output_buffer *pp_buffer(text_printer *pp) {
  return pp->m_buffer;
}

// Prefix and width.
void pp_replace_prefix(text_printer *pp, char *prefix);
char *pp_detach_prefix(text_printer *pp);
void pp_free_prefix(text_printer *pp);
void pp_set_line_cutoff(text_printer *pp, int32_t cutoff);
void pp_recompute_maximum_length(text_printer *pp);
inline int32_t pp_remaining_space(const text_printer *pp) {
  return pp->m_maximum_length - pp->m_buffer->m_line_length;
}

// Output into the buffer's current obstack.
void pp_add_char(text_printer *pp, char c);
void pp_append_bytes(text_printer *pp, const char *start, const char *end);
void output_buffer_append_r(output_buffer *buffer, const char *start, size_t length);
void pp_append_wrapped(text_printer *pp, const char *start, const char *end);
void pp_string(text_printer *pp, const char *text);
void pp_string_n(text_printer *pp, const char *start, size_t length);
void pp_add_newline(text_printer *pp);
void pp_add_code_point(text_printer *pp, uint32_t c);
void pp_emit_indent(text_printer *pp);
void pp_output_prefix(text_printer *pp);
void pp_space_if_padding(text_printer *pp);
void pp_add_separator(text_printer *pp, char c);
void pp_add_newline_and_indent(text_printer *pp, int n);
void pp_add_newline_and_flush(text_printer *pp);

// The accumulated text.
const char *pp_formatted_text(text_printer *pp);
const char *pp_last_position(text_printer *pp);
void pp_discard_output(text_printer *pp);
void pp_write_buffer_to_stream(text_printer *pp);
void pp_flush_output(text_printer *pp);
void pp_force_flush(text_printer *pp);

// Formatting: phases 1 and 2 into token lists, then phase 3 into the text.
void pp_format(text_printer *pp, format_call_info *info);
void pp_output_formatted_text(text_printer *pp, const urlifier *url = nullptr);
void pp_format_unwrapped(text_printer *pp, format_call_info *info);
void pp_printf(text_printer *pp, const char *format, ...);
void pp_printf_urlified(text_printer *pp, const urlifier *url, const char *format, ...);
void pp_print_verbatim(text_printer *pp, const char *format, ...);
void pp_printf_plural(text_printer *pp, uint64_t count, const char *singular, const char *plural,
                      ...);

// Quoting. The quote texts are process-wide; both are "'" unless a test
// switches them.
extern const char *quote_open_text;
extern const char *quote_close_text;
void pp_start_quote(text_printer *pp, bool show_color);
void pp_finish_quote(text_printer *pp, bool show_color);

// Control bytes from outside text (source lines, file names, a message's
// arguments) are never written raw where they could reach a terminal: they
// could move the cursor, recolour the terminal or open a link. The C0
// controls but tab and newline, which keep their layout meaning, show as
// their control pictures U+2400 + byte, and DEL as U+2421.
// The UTF-8 picture of byte C (three bytes, no terminator), or null when C
// shows as itself.
const char *control_picture_utf8(unsigned char c);
// Appends LENGTH bytes from START, each control byte as its picture, with
// neither prefix nor wrapping.
void pp_append_showing_controls(text_printer *pp, const char *start, size_t length);
void obstack_append_showing_controls(obstack *ob, const char *start, size_t length);
// TEXT with each control byte as its picture.
std::string show_control_bytes(std::string_view text);
// Writes LENGTH bytes from START to OUT, each byte that does not begin a
// valid UTF-8 sequence as U+FFFD: one column, like the byte it stands for.
// A terminal that reads Latin-1 would take a lone 0x9B for an escape
// sequence's start, and one that reads UTF-8 would eat the bytes after a
// stray lead byte; the engine writes only UTF-8 of its own, so any such byte
// came from outside (a message, a file name, a label or a source line in
// another encoding).
void write_replacing_broken_utf8(FILE *out, const char *start, size_t length);

// Escaping, identifiers and number printers.
void pp_quoted_string(text_printer *pp, const char *bytes, size_t length = size_t(-1));
extern void *(*identifier_for_locale_allocator)(uint64_t size);
extern bool locale_is_utf8;
const char *identifier_for_locale(const char *id);
void pp_write_text_as_dot_label_to_stream(text_printer *pp, bool for_record);
void pp_write_text_as_dot_html_label(text_printer *pp);
const char *ngettext_fallback(const char *singular, const char *plural, uint64_t count);
char *get_spaces(const char *text);

// An integer of the form A + B * x, printed as one number when B is 0.
template <typename Coeff> struct two_coefficient_int { Coeff a, b; };
void pp_wide_integer_poly(text_printer *pp, const two_coefficient_int<uint16_t> *value);
void pp_wide_integer_poly(text_printer *pp, const two_coefficient_int<int64_t> *value);
