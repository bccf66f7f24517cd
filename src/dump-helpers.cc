/*
 * Writes one line of a debug dump per call, padding through dump_indent before the text and
 * keeping no state between calls.
 */
#include "dump-helpers.h"

void dump_indent(FILE *stream, int width) {
  // Pads an empty string to the field width: 4 writes four spaces, 0 writes nothing. No newline
  // follows, so the caller's text continues the line.
  std::fprintf(stream, "%*s", width, "");
}

void dump_heading(FILE *stream, int width, const char *title) {
  dump_indent(stream, width);
  std::fprintf(stream, "%s:\n", title);
}

void dump_string_field(FILE *stream, int width, const char *name, const char *value) {
  dump_indent(stream, width);
  std::fprintf(stream, "%s: %s\n", name, value);
}

void dump_bool_field(FILE *stream, int width, const char *name, bool flag) {
  dump_string_field(stream, width, name, flag ? "true" : "false");
}

void dump_long_field(FILE *stream, int width, const char *name, int64_t value) {
  dump_indent(stream, width);
  // The cast matches the argument to %ld, as int64_t is long long on some platforms.
  std::fprintf(stream, "%s: %ld\n", name, long(value));
}

void dump_int_field(FILE *stream, int width, const char *name, int value) {
  dump_indent(stream, width);
  std::fprintf(stream, "%s: %i\n", name, value);
}

void dump_unsigned_field(FILE *stream, int width, const char *name, unsigned value) {
  dump_indent(stream, width);
  std::fprintf(stream, "%s: %u\n", name, value);
}

void dump_none_line(FILE *stream, int width) {
  dump_indent(stream, width);
  std::fputs("(none)\n", stream);
}
