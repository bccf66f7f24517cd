// The buffer stack, the file changes it records in the line table, and the
// reader's memory pools: token texts, scratch arrays and accumulated
// literals are carved from blocks that are reused, never freed, until the
// reader goes.
#include "libpreproc/directives-internal.h"
#include "libpreproc/files-internal.h"

#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The least data size of a new block, so that many small requests share one allocation.
constexpr std::size_t minimum_block = 8000;

// Rounds up to a multiple of 8: 13 becomes 16, while 16 stays 16.
constexpr std::size_t round_up_8(std::size_t n) {
  return (n + 7) & ~std::size_t(7);
}

// The block's header sits directly after its data in the same allocation. Rounding the size keeps
// the header aligned, and freeing the base frees both.
cpp_pool_buffer *new_block(std::size_t size) {
  size = std::max(minimum_block, round_up_8(size));
  auto *base = static_cast<unsigned char *>(malloc_or_die(size + sizeof(cpp_pool_buffer)));
  auto *block = reinterpret_cast<cpp_pool_buffer *>(base + size);
  *block = {nullptr, base, base, base + size};
  return block;
}

// Carves SIZE bytes from the pool's first block. When they do not fit, another block goes in front
// and the rest of the old one stays unused; earlier results never move.
unsigned char *bump(cpp_preprocessor *reader, cpp_pool_buffer **pool, std::size_t size) {
  if (!*pool || pool_room(*pool) < size) {
    cpp_pool_buffer *block = _cpp_take_buffer(reader, size);
    block->next = *pool;
    *pool = block;
  }
  unsigned char *result = (*pool)->front;
  (*pool)->front += size;
  return result;
}

} // namespace

// Returns a detached, empty block with at least SIZE bytes, taking the first suitable one from the
// free list before allocating.
cpp_pool_buffer *_cpp_take_buffer(cpp_preprocessor *reader, std::size_t size) {
  for (cpp_pool_buffer **link = &reader->free_pool; *link; link = &(*link)->next) {
    cpp_pool_buffer *block = *link;
    const auto data = std::size_t(block->limit - block->base);
    // The upper bound keeps small requests from tying up large blocks: for 1000 bytes, blocks of
    // 1000 to 9500 are accepted, and a block of 20000 is left for a bigger request.
    if (data >= size && data <= size * 3 / 2 + minimum_block) {
      *link = block->next;
      block->next = nullptr;
      // Released blocks keep their old fill position, so it is reset only here, on reuse.
      block->front = block->base;
      return block;
    }
  }
  return new_block(size);
}

// Continues unfinished data in a new block linked after BLOCK. BLOCK must be the last of its
// chain, since its next link is overwritten. The data in progress lies at the front pointer, which
// has not moved past it, so the whole remaining room is copied.
cpp_pool_buffer *_cpp_extend_buffer(cpp_preprocessor *reader, cpp_pool_buffer *block,
                                    std::size_t min_extra) {
  const std::size_t room = pool_room(block);
  // Asking for twice the room leaves space to grow after the copy: with 100 bytes of room and 50
  // extra, 250 are requested and at least 150 remain free.
  cpp_pool_buffer *extension = _cpp_take_buffer(reader, min_extra + 2 * room);
  std::memcpy(extension->front, block->front, room);
  block->next = extension;
  return extension;
}

// Like _cpp_extend_buffer, but the new block goes ahead of the old one and becomes the pool's
// head. The caller must go on with the returned pointer, because its data has moved.
unsigned char *_cpp_grow_buffer(cpp_preprocessor *reader, cpp_pool_buffer **block,
                                std::size_t min_extra) {
  const std::size_t room = pool_room(*block);
  cpp_pool_buffer *grown = _cpp_take_buffer(reader, min_extra + 2 * room);
  std::memcpy(grown->front, (*block)->front, room);
  grown->next = *block;
  *block = grown;
  return grown->front;
}

// Puts a whole chain at the head of the free list for reuse. Text in these blocks may be
// overwritten by any later request, so nothing may still point into them.
void _cpp_release_buffers(cpp_preprocessor *reader, cpp_pool_buffer *chain) {
  if (!chain)
    return;
  cpp_pool_buffer *last = chain;
  while (last->next)
    last = last->next;
  last->next = reader->free_pool;
  reader->free_pool = chain;
}

void _cpp_free_buffers(cpp_pool_buffer *chain) {
  while (chain) {
    // Read before the free, because the header lies inside the allocation being freed.
    cpp_pool_buffer *next = chain->next;
    std::free(chain->base);
    chain = next;
  }
}

unsigned char *_cpp_bump_alloc(cpp_preprocessor *reader, std::size_t size) {
  // Rounded so that every later allocation from the pool stays aligned.
  return bump(reader, &reader->aligned_pool, round_up_8(size));
}

// For bytes with no alignment needs. Its own pool lets odd sizes be packed without disturbing the
// aligned one.
unsigned char *_cpp_bump_alloc_bytes(cpp_preprocessor *reader, std::size_t size) {
  return bump(reader, &reader->unaligned_pool, size);
}

// Keeps SIZE bytes that the caller has already written at the front of the aligned pool, where
// they must fit.
unsigned char *_cpp_keep_buffer_part(cpp_preprocessor *reader, std::size_t size) {
  cpp_pool_buffer *pool = reader->aligned_pool;
  // When the identifier table supplies its own storage, the text is copied there and the pool's
  // front stays put, so the scratch space is used again.
  if (reader->identifiers->alloc_spelling) {
    auto *copy = static_cast<unsigned char *>(reader->identifiers->alloc_spelling(size));
    std::memcpy(copy, pool->front, size);
    return copy;
  }
  unsigned char *result = pool->front;
  pool->front += round_up_8(size);
  return result;
}

// The copy is NUL-terminated. BYTES may be null when LENGTH is 0, which gives an empty string.
unsigned char *_cpp_save_bytes(cpp_preprocessor *reader, const unsigned char *bytes,
                               std::size_t length) {
  unsigned char *copy = _cpp_bump_alloc_bytes(reader, length + 1);
  if (length)
    std::memcpy(copy, bytes, length);
  copy[length] = 0;
  return copy;
}

// Makes TEXT the current input without copying it, so it must stay valid while the buffer is in
// use.
cpp_input_buffer *cpp_push_input_buffer(cpp_preprocessor *reader, unsigned char *text,
                                        std::size_t length, bool preprocessed_text) {
  auto *buffer = static_cast<cpp_input_buffer *>(
      obstack_new_object(&reader->buffer_obstack, sizeof(cpp_input_buffer)));
  std::memset(buffer, 0, sizeof *buffer);
  buffer->next_line_start = buffer->text = text;
  buffer->text_end = text + length;
  buffer->flags = BUFFER_NEEDS_LINE | (preprocessed_text ? BUFFER_PREPROCESSED_TEXT : 0);
  buffer->notes = reader->spare_notes;
  buffer->note_capacity = reader->spare_note_capacity;
  // The note array now belongs to this buffer alone. A buffer pushed above it starts without one.
  reader->spare_notes = nullptr;
  reader->spare_note_capacity = 0;
  buffer->below = reader->buffer;
  reader->buffer = buffer;
  return buffer;
}

// Ends the current buffer. The order matters: conditionals are reported while it is still on top,
// and the file change is announced once the buffer below is current again.
void _cpp_pop_input_buffer(cpp_preprocessor *reader) {
  cpp_input_buffer *buffer = reader->buffer;
  _cpp_report_open_conditionals(reader);
  // A group left open by the ended buffer must not make the one below it skip.
  reader->state.skipping_group = false;
  reader->buffer = buffer->below;
  // Only one spare array is kept. If a nested buffer has already left its own, this one is freed.
  if (!reader->spare_notes) {
    reader->spare_notes = buffer->notes;
    reader->spare_note_capacity = buffer->note_capacity;
  } else {
    std::free(buffer->notes);
  }
  // Both fields are fetched first, since the next step releases the buffer's memory. Freeing an
  // obstack object also frees everything allocated after it, so buffers must be popped in the
  // reverse order of their pushing.
  cpp_source_file *file = buffer->file;
  void *to_free = buffer->to_free;
  obstack_free_to(&reader->buffer_obstack, buffer);
  // For a file the text is handed to _cpp_leave_file instead of being freed here.
  if (file) {
    _cpp_leave_file(reader, file, to_free);
    _cpp_do_file_change(reader, LC_LEAVE, nullptr, 0, 0);
  } else {
    std::free(to_free);
  }
}

// Does nothing when there is no buffer, or when the buffer is marked for its owner to pop.
void _cpp_pop_ended_buffer(cpp_preprocessor *reader) {
  if (reader->buffer && !(reader->buffer->flags & BUFFER_OWNER_POPS))
    _cpp_pop_input_buffer(reader);
}

// Records a file change in the line table and tells the client. Macro maps must not come through
// here.
void _cpp_do_file_change(cpp_preprocessor *reader, lc_reason reason, const char *file_name,
                         linenum_type line, unsigned system_header_kind) {
  wox_assert(reason != LC_ENTER_MACRO);
  line_map_table *table = reader->line_table;
  const ordinary_line_map *map = nullptr;
  const ordinary_line_map *last = last_ordinary_map(table);
  if (reason == LC_RENAME_VERBATIM && line == 0 && last && last->first_line == 0 && file_name &&
      last->file_name && std::strcmp(file_name, last->file_name) == 0 &&
      SOURCE_LINE(last, table->highest_line) == 2) {
    // Preprocessed input naming the map it is already in: rewind.
    table->highest_location = table->highest_line = last->start_location;
    map = last;
  } else {
    map = linemap_add(table, reason, system_header_kind, file_name, line);
    // linemap_add may give no map. No line is started then, and the client's hook is still called,
    // with null.
    if (map)
      linemap_line_start(table, map->first_line, 127);
  }
  if (reader->hooks.on_file_change)
    reader->hooks.on_file_change(reader, map);
}

// Frees what the lexer holds without popping: no conditionals are reported and no file changes are
// announced, even if buffers are still open. Texts carved from the pools are gone afterwards. The
// pointers are cleared, so a second call finds nothing to free.
void _cpp_destroy_lexer(cpp_preprocessor *reader) {
  while (reader->buffer) {
    cpp_input_buffer *buffer = reader->buffer;
    reader->buffer = buffer->below;
    std::free(buffer->notes);
    // A file's text belongs to its buffer while pushed.
    std::free(buffer->to_free);
  }
  std::free(reader->spare_notes);
  reader->spare_notes = nullptr;
  _cpp_free_buffers(reader->aligned_pool);
  _cpp_free_buffers(reader->unaligned_pool);
  _cpp_free_buffers(reader->free_pool);
  reader->aligned_pool = reader->unaligned_pool = reader->free_pool = nullptr;
  for (unsigned i = 0; i < reader->saved_comments.count; i++)
    std::free(reader->saved_comments.entries[i].text);
  std::free(reader->saved_comments.entries);
  reader->saved_comments = {};
}
