// Heap allocation that never returns null: running out of memory prints one
// message and ends the process with status 1.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

void *malloc_or_die(uint64_t size);
void *calloc_or_die(uint64_t count, uint64_t size);
void *realloc_or_die(void *block, uint64_t size);
void *memdup_or_die(const void *source, uint64_t copy_length, uint64_t block_length);
char *strdup_or_die(const char *text);
char *strndup_or_die(const char *text, uint64_t maximum);

char *asprintf_or_die(const char *format, ...) __attribute__((format(printf, 1, 2)));
char *vasprintf_or_die(const char *format, va_list args) __attribute__((format(printf, 1, 0)));

// The size of the block that vasprintf_or_die starts from: the format's
// length plus a per-conversion allowance.
uint64_t estimate_formatted_length(const char *format, va_list args);

// The name a program gives itself in the messages of this library (the
// out-of-memory message, the @file errors); the text is borrowed and must
// live until exit. Empty until set.
void set_message_program_name(const char *name);
const char *message_program_name();
[[noreturn]] void report_out_of_memory(uint64_t size);

// strerror, or "undocumented error #N" in a static buffer.
const char *errno_message(int error_number);

// Calls the exit-cleanup hook when one is set, then exits.
[[noreturn]] void exit_after_cleanup(int status);
void set_exit_cleanup_hook(void (*hook)());

void raise_stack_limit(uint64_t preferred_size);
