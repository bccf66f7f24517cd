// Indented name/value lines for debug dumps; callers nest by passing larger
// indentation widths.
#pragma once

#include <cstdint>
#include <cstdio>

void dump_indent(FILE *stream, int width);
// "TITLE:"
void dump_heading(FILE *stream, int width, const char *title);
// "NAME: VALUE"
void dump_string_field(FILE *stream, int width, const char *name, const char *value);
void dump_bool_field(FILE *stream, int width, const char *name, bool flag);
void dump_long_field(FILE *stream, int width, const char *name, int64_t value);
void dump_int_field(FILE *stream, int width, const char *name, int value);
void dump_unsigned_field(FILE *stream, int width, const char *name, unsigned value);
// "(none)"
void dump_none_line(FILE *stream, int width);
