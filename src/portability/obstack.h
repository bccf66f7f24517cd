// Obstacks: a stack of variable-sized objects kept in a chain of large
// chunks. The newest object can grow byte by byte; sealing it fixes its
// address, and rewinding to an object frees it and everything newer at once.
//
// The small operations below are inline and touch the record directly; they
// call out only when the current chunk has too little room or a rewind
// leaves the current chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Header at the start of every chunk. The pooled chunk freer reads `limit`
// (the first field) to learn the chunk's size, so it must stay first.
struct obstack_chunk {
  char *limit;             // one past the chunk's last byte
  obstack_chunk *previous; // the chunk allocated before this one
};

using obstack_chunk_alloc_fn = void *(*)(size_t size);
using obstack_chunk_free_fn = void (*)(void *chunk);
using obstack_chunk_alloc_with_argument_fn = void *(*)(void *argument, size_t size);
using obstack_chunk_free_with_argument_fn = void (*)(void *argument, void *chunk);

struct obstack {
  size_t chunk_size;    // size of an ordinary new chunk, header included
  obstack_chunk *chunk; // the newest chunk
  char *object_base;    // start of the current object
  char *next_free;      // one past the current object's last byte
  char *chunk_limit;    // one past the current chunk's last usable byte
  size_t alignment_mask;
  union {
    obstack_chunk_alloc_fn plain;
    obstack_chunk_alloc_with_argument_fn with_argument;
  } chunk_alloc;
  union {
    obstack_chunk_free_fn plain;
    obstack_chunk_free_with_argument_fn with_argument;
  } chunk_free;
  void *extra_argument;
  unsigned uses_extra_argument : 1;
  // An empty object may have been sealed at the current object's address,
  // so growth must not free the chunk that holds it.
  unsigned maybe_empty_object : 1;
};

// Chunk size and alignment used when 0 is given.
constexpr size_t obstack_default_chunk_size = 4064;
constexpr size_t obstack_default_alignment = 16;

// Called when no chunk can be had; must not return.
using obstack_failure_handler_fn = void (*)();
extern obstack_failure_handler_fn obstack_failure_handler;

// Prints "memory exhausted" on standard error and exits with status 1.
[[noreturn]] void obstack_report_exhausted();

// Both return 1. The alignment must be a power of two (0 means 16).
int obstack_initialize(obstack *stack, size_t chunk_size, size_t alignment,
                       obstack_chunk_alloc_fn allocate, obstack_chunk_free_fn release);
int obstack_initialize_with_argument(obstack *stack, size_t chunk_size, size_t alignment,
                                     obstack_chunk_alloc_with_argument_fn allocate,
                                     obstack_chunk_free_with_argument_fn release, void *argument);

// Moves the current object into a new chunk with room for `length` more
// bytes.
void obstack_grow_chunk(obstack *stack, size_t length);

// Rewinds so that `address` becomes the current position, freeing every
// newer chunk; null frees every chunk. An address in no chunk aborts.
void obstack_release(obstack *stack, void *address);

bool obstack_contains(const obstack *stack, const void *address);

// Sum of the sizes of all chunks, headers included.
size_t obstack_total_bytes(const obstack *stack);

inline size_t obstack_space_left(const obstack *stack) {
  return size_t(stack->chunk_limit - stack->next_free);
}

inline size_t obstack_current_size(const obstack *stack) {
  return size_t(stack->next_free - stack->object_base);
}

inline void *obstack_current_base(const obstack *stack) {
  return stack->object_base;
}

inline void obstack_reserve(obstack *stack, size_t length) {
  if (obstack_space_left(stack) < length)
    obstack_grow_chunk(stack, length);
}

inline void obstack_append(obstack *stack, const void *source, size_t length) {
  obstack_reserve(stack, length);
  if (length)
    std::memcpy(stack->next_free, source, length);
  stack->next_free += length;
}

inline void obstack_append_terminated(obstack *stack, const void *source, size_t length) {
  obstack_reserve(stack, length + 1);
  if (length)
    std::memcpy(stack->next_free, source, length);
  stack->next_free[length] = '\0';
  stack->next_free += length + 1;
}

inline void obstack_append_byte(obstack *stack, char c) {
  if (stack->next_free == stack->chunk_limit)
    obstack_grow_chunk(stack, 1);
  *stack->next_free++ = c;
}

inline void obstack_append_pointer(obstack *stack, const void *pointer) {
  obstack_reserve(stack, sizeof pointer);
  std::memcpy(stack->next_free, &pointer, sizeof pointer);
  stack->next_free += sizeof pointer;
}

inline void obstack_extend(obstack *stack, size_t length) {
  obstack_reserve(stack, length);
  stack->next_free += length;
}

// Finishes the current object and returns its address; the next object
// starts at the following aligned address (or at the chunk limit).
inline void *obstack_seal(obstack *stack) {
  char *object = stack->object_base;
  if (stack->next_free == object)
    stack->maybe_empty_object = 1;
  // Padding up to the next aligned address, clamped to the chunk limit; the
  // comparison works on distances, so no pointer past the chunk is formed.
  uintptr_t next = reinterpret_cast<uintptr_t>(stack->next_free);
  size_t padding = ((next + stack->alignment_mask) & ~uintptr_t(stack->alignment_mask)) - next;
  if (padding > obstack_space_left(stack))
    stack->next_free = stack->chunk_limit;
  else
    stack->next_free += padding;
  stack->object_base = stack->next_free;
  return object;
}

inline void *obstack_new_object(obstack *stack, size_t length) {
  obstack_extend(stack, length);
  return obstack_seal(stack);
}

inline void *obstack_copy_object(obstack *stack, const void *source, size_t length) {
  obstack_append(stack, source, length);
  return obstack_seal(stack);
}

inline void *obstack_copy_terminated(obstack *stack, const void *source, size_t length) {
  obstack_append_terminated(stack, source, length);
  return obstack_seal(stack);
}

// Rewinds to `address`: within the current chunk only two pointers move.
inline void obstack_free_to(obstack *stack, void *address) {
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  if (reinterpret_cast<uintptr_t>(stack->chunk) < a &&
      a < reinterpret_cast<uintptr_t>(stack->chunk_limit)) {
    stack->object_base = stack->next_free = static_cast<char *>(address);
  } else {
    obstack_release(stack, address);
  }
}
