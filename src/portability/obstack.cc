/*
 * Carries out the slower work of an obstack: making the first chunk, moving a growing object into
 * a larger one, and rewinding across chunks. Chunk headers link newest to oldest, and the obstack
 * record mirrors the newest chunk's limit so that the inline operations can test for room without
 * reading the header. Chunk memory comes from and goes back to the caller's functions, and a flag
 * stored at set-up picks their signature. A null allocation or an overflowing size ends in the
 * failure handler and does not return.
 */
#include "portability/obstack.h"

#include "portability/alloc-or-die.h"

#include <cstdio>
#include <cstdlib>

obstack_failure_handler_fn obstack_failure_handler = obstack_report_exhausted;

void obstack_report_exhausted() {
  std::fprintf(stderr, "%s\n", "memory exhausted");
  exit_after_cleanup(1);
}

namespace {

// The handler must not return; a replacement that does would leave the
// caller writing through a null chunk, so stop here instead.
[[noreturn]] void fail() {
  obstack_failure_handler();
  std::abort();
}

// Moves the original pointer by the rounding distance instead of casting the rounded integer back.
// With a mask of 15, 0x1011 rounds up to 0x1020, so the pointer moves 15 bytes; an aligned address
// stays put.
char *align_up(const obstack *stack, char *address) {
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  uintptr_t aligned = (a + stack->alignment_mask) & ~uintptr_t(stack->alignment_mask);
  return address + (aligned - a);
}

// The first address of a chunk at which objects may start.
char *contents_start(const obstack *stack, obstack_chunk *chunk) {
  return align_up(stack, reinterpret_cast<char *>(chunk + 1));
}

obstack_chunk *allocate_chunk(obstack *stack, size_t size) {
  // The flag tells which union member was stored; the other has a different signature.
  void *block = stack->uses_extra_argument
                    ? stack->chunk_alloc.with_argument(stack->extra_argument, size)
                    : stack->chunk_alloc.plain(size);
  if (!block)
    fail();
  return static_cast<obstack_chunk *>(block);
}

void free_chunk(obstack *stack, obstack_chunk *chunk) {
  if (stack->uses_extra_argument)
    stack->chunk_free.with_argument(stack->extra_argument, chunk);
  else
    stack->chunk_free.plain(chunk);
}

bool chunk_holds(const obstack_chunk *chunk, const void *address) {
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  // The limit itself counts as inside, because sealing can leave an empty object exactly there.
  // The chunk's own address does not, as the header comes first.
  return reinterpret_cast<uintptr_t>(chunk) < a && a <= reinterpret_cast<uintptr_t>(chunk->limit);
}

int set_up(obstack *stack, size_t chunk_size, size_t alignment) {
  stack->chunk_size = chunk_size ? chunk_size : obstack_default_chunk_size;
  stack->alignment_mask = (alignment ? alignment : obstack_default_alignment) - 1;
  obstack_chunk *chunk = allocate_chunk(stack, stack->chunk_size);
  stack->chunk = chunk;
  chunk->limit = reinterpret_cast<char *>(chunk) + stack->chunk_size;
  chunk->previous = nullptr;
  stack->object_base = stack->next_free = contents_start(stack, chunk);
  stack->chunk_limit = chunk->limit;
  stack->maybe_empty_object = 0;
  return 1;
}

} // namespace

int obstack_initialize(obstack *stack, size_t chunk_size, size_t alignment,
                       obstack_chunk_alloc_fn allocate, obstack_chunk_free_fn release) {
  stack->chunk_alloc.plain = allocate;
  stack->chunk_free.plain = release;
  stack->extra_argument = nullptr;
  stack->uses_extra_argument = 0;
  return set_up(stack, chunk_size, alignment);
}

int obstack_initialize_with_argument(obstack *stack, size_t chunk_size, size_t alignment,
                                     obstack_chunk_alloc_with_argument_fn allocate,
                                     obstack_chunk_free_with_argument_fn release, void *argument) {
  stack->chunk_alloc.with_argument = allocate;
  stack->chunk_free.with_argument = release;
  stack->extra_argument = argument;
  stack->uses_extra_argument = 1;
  return set_up(stack, chunk_size, alignment);
}

void obstack_grow_chunk(obstack *stack, size_t length) {
  size_t object_size = obstack_current_size(stack);
  size_t needed = object_size + length;
  size_t padded = needed + stack->alignment_mask;
  // Unsigned sums wrap, so a total smaller than one of its parts means overflow.
  if (needed < object_size || padded < needed)
    fail();
  // About an eighth of the object plus 100 bytes of head room, so that an
  // object that keeps growing is not copied on every append.
  // Without that room the chunk still needs its header.
  size_t head_room = object_size / 8 + 100;
  // Growing a 4000-byte object by 200 with a mask of 15 gives 4215 padded bytes plus 600 of head
  // room, 4815 in all. A result below the ordinary chunk size is raised to it.
  size_t new_size = padded + head_room;
  if (new_size < padded) {
    new_size = padded + sizeof(obstack_chunk);
    if (new_size < padded)
      fail();
  }
  if (new_size < stack->chunk_size)
    new_size = stack->chunk_size;

  obstack_chunk *old_chunk = stack->chunk;
  obstack_chunk *chunk = allocate_chunk(stack, new_size);
  chunk->previous = old_chunk;
  chunk->limit = stack->chunk_limit = reinterpret_cast<char *>(chunk) + new_size;
  stack->chunk = chunk;

  char *object = contents_start(stack, chunk);
  if (object_size)
    std::memcpy(object, stack->object_base, object_size);

  // The old chunk held nothing but the object that just moved out of it.
  if (!stack->maybe_empty_object && stack->object_base == contents_start(stack, old_chunk)) {
    chunk->previous = old_chunk->previous;
    free_chunk(stack, old_chunk);
  }
  // The copy and the test above still needed the object's old address, so the record changes only
  // now.
  stack->object_base = object;
  stack->next_free = object + object_size;
  stack->maybe_empty_object = 0;
}

// Null lies in no chunk, so the walk frees them all and ends without aborting.
void obstack_release(obstack *stack, void *address) {
  obstack_chunk *chunk = stack->chunk;
  while (chunk && !chunk_holds(chunk, address)) {
    // The link lives in the chunk's header, so it is read before the chunk is freed.
    obstack_chunk *previous = chunk->previous;
    free_chunk(stack, chunk);
    chunk = previous;
    // The chunk we stop in may hold an empty object sealed at its end.
    stack->maybe_empty_object = 1;
  }
  if (chunk) {
    stack->object_base = stack->next_free = static_cast<char *>(address);
    // Chunks made for large objects differ in size, so the limit comes from the header.
    stack->chunk_limit = chunk->limit;
    stack->chunk = chunk;
    return;
  }
  stack->chunk = nullptr;
  stack->object_base = stack->next_free = stack->chunk_limit = nullptr;
  if (address)
    std::abort();
}

// Tests whole chunks, so unused or rewound space inside them counts as contained.
bool obstack_contains(const obstack *stack, const void *address) {
  for (const obstack_chunk *chunk = stack->chunk; chunk; chunk = chunk->previous)
    if (chunk_holds(chunk, address))
      return true;
  return false;
}

size_t obstack_total_bytes(const obstack *stack) {
  size_t total = 0;
  for (const obstack_chunk *chunk = stack->chunk; chunk; chunk = chunk->previous)
    total += size_t(chunk->limit - reinterpret_cast<const char *>(chunk));
  return total;
}
