// Response files: the text format that carries an argument vector through a
// file, and the expansion of "@file" arguments in a command line.
//
// Words are separated by whitespace. Outside quotes a backslash takes the
// next character literally (a backslash-newline pair vanishes); single
// quotes take everything up to the next single quote literally; inside
// double quotes a backslash escapes only "$", "`", "\"", "\\" and newline.
// Quoted and unquoted runs not separated by whitespace form one word.
#pragma once

#include <cstdio>

// The words of the text as a new argument vector (free it with
// free_argument_vector); null for a null text. The text ends at its first
// NUL.
char **split_into_arguments(const char *text);

// Writes the vector one word per line so that split_into_arguments gives
// back exactly the same words. Returns 0 on success and 1 when the stream
// is null or a write fails; the stream stays open either way.
int write_argument_file(char *const *vector, FILE *stream);

// Replaces, from element 1 on, every "@file" argument that names a readable
// file by the words of that file, recursively. Unreadable files stay as
// they are. The caller's vector is never changed: before the first
// replacement *vector is pointed at a copy, so a changed pointer tells that
// something was expanded. A directory, a regular file named again inside
// its own words (which could only end at the budget), and the 2000th "@"
// argument met end the program with a message and status 1; the program
// is named as message_program_name() gives it, or by element 0.
void expand_argument_files(int *count, char ***vector);

// The text as is when it does not begin with "@"; otherwise the words of
// the file it names (expanded as above, with `program` in messages), each in
// single quotes and separated by blanks, or the text itself so quoted when
// the file cannot be read. A heap string.
char *argument_file_to_quoted_words(const char *program, const char *text);
