// The C++ name demangler: turns symbol names mangled under the Itanium C++
// ABI (and this compiler family's "_GLOBAL_" constructor and destructor
// symbols) into readable C++. It reads untrusted text, so every failure comes
// back as a result; it allocates only with malloc, realloc and free and keeps
// no state between calls.
#pragma once

#include <cstddef>

// Independent option bits; every other bit is ignored.
enum demangle_options : int {
  // Read and print parameter lists; the whole input must be consumed, and
  // clone suffixes are read at the top level.
  demangle_with_parameters = 0x1,
  demangle_ansi_style = 0x2, // accepted, no effect
  demangle_java_style = 0x4,
  // Standard abbreviations print in their full form.
  demangle_verbose = 0x8,
  // Input that is no mangled name nor global symbol is read as a bare type.
  demangle_types_too = 0x10,
  demangle_return_type_last = 0x20,
  demangle_no_return_type = 0x40,
  demangle_itanium_style = 0x4000, // accepted, no effect
  // Lifts the refusal of long inputs and the function-type nesting limit.
  demangle_no_recursion_limit = 0x40000,
};

// Receives the demangled text in chunks; text[length] is NUL. The buffer is
// reused, so the sink copies what it keeps.
using demangle_sink = void (*)(const char *text, size_t length, void *context);

// TEXT demangled, in a string the caller frees with free; null when TEXT is
// refused or fails to read or print, or when memory ran out.
char *demangle_itanium_symbol(const char *text, int options);
// TEXT demangled through SINK; 1 when it was read and printed, else 0. The
// sink always receives the last chunk once printing has begun.
int demangle_itanium_symbol_to_callback(const char *text, int options, demangle_sink sink,
                                        void *context);
// The same with the Java forms (with_parameters, java_style and
// return_type_last).
char *demangle_java_symbol(const char *text);
int demangle_java_symbol_to_callback(const char *text, demangle_sink sink, void *context);

// A tree the reader built (see demangle-reader.h), printed through SINK;
// 1 unless printing failed.
struct demangle_node;
int render_tree_to_callback(int options, demangle_node *root, demangle_sink sink, void *context);
// The same into a new string whose first allocation holds ESTIMATE bytes.
// Null after a printing failure (*ALLOCATION_SIZE 0) or a failed allocation
// (*ALLOCATION_SIZE 1); else *ALLOCATION_SIZE is the string's allocation.
char *render_tree_to_string(int options, demangle_node *root, int estimate,
                            size_t *allocation_size);

// The structor kind (1 to 5) when TEXT names a constructor, else 0.
int constructor_kind_of(const char *text);
// The structor kind (1 to 5) when TEXT names a destructor, else 0.
int destructor_kind_of(const char *text);
