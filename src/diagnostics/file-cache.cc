// The source file cache; see the header.

#include "diagnostics/file-cache.h"

#include "dump-helpers.h"
#include "libpreproc/charset-width.h"
#include "portability/alloc-or-die.h"
#include "portability/regular-files.h"
#include "wox-assert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

// Both statics are shared by all caches. A limit of 0 lets update_line_records() work out the
// limit from the line number.
std::size_t file_cache::s_line_record_limit = 0;
cpp_converted_source_reader file_cache::s_converted_source_reader = nullptr;

namespace {

// Used in place of a null callback, so that m_input_charset_callback always holds something
// callable. Its null answer means no conversion.
const char *no_input_charset(const char *) {
  return nullptr;
}

} // namespace

// --- source_file_slot ----------------------------------------------------

source_file_slot::~source_file_slot() {
  close_stream();
  free(m_file_path);
  // m_data may point past the start of its block by m_data_offset bytes, and free() needs the
  // start.
  free(m_data ? m_data - m_data_offset : nullptr);
  m_line_records.free_storage();
  free(m_recent_lines);
}

// Clearing the pointer makes a second call do nothing, so load(), set_content(), reset() and the
// destructor need not know whether a stream is open.
void source_file_slot::close_stream() {
  if (m_fp)
    fclose(m_fp);
  m_fp = nullptr;
}

void source_file_slot::forget_lines() {
  m_start_line_idx = 0;
  m_line_num = 0;
  m_line_records.truncate(0);
  m_recent_newest = 0;
  m_recent_oldest = 0;
  // The ring's first line goes one past its oldest index, which stands for
  // line 0 until the ring wraps, so every line read so far is found in it.
  if (m_recent_lines)
    m_recent_lines[0] = {0, 0, 0};
  m_missing_trailing_newline = true;
}

// Takes over FP, which is null when set_content() is to supply the bytes. The data block of the
// previous file is kept for reuse. The result is false only if the conversion gives no data; the
// slot then has its path but no bytes, so later lookups find it and read no lines.
bool source_file_slot::load(const file_cache &cache, const char *path, FILE *fp,
                            std::uint32_t highest_use_count) {
  // Copied before the old path is freed, in case PATH points into that very string.
  char *copy = strdup_or_die(path);
  free(m_file_path);
  m_file_path = copy;
  if (m_fp != fp)
    close_stream();
  m_fp = fp;
  m_read_error = false;

  // Give back the bytes that a skipped byte order mark or a conversion
  // offset hid, so the whole block is reused.
  if (m_data_offset != 0) {
    m_data -= m_data_offset;
    m_size += static_cast<std::size_t>(m_data_offset);
    m_data_offset = 0;
  }

  m_nb_read = 0;
  forget_lines();
  // Starting above every count seen keeps the new file from being the next one evicted: with a
  // highest count of 7 it starts at 8.
  m_use_count = highest_use_count + 1;
  if (!m_recent_lines)
    m_recent_lines = static_cast<line_record *>(
        calloc_or_die(file_cache::recent_line_count, sizeof(line_record)));

  // Content handed over in memory is used as it is; only a file opened
  // from disk is converted, and only once a converter is installed.
  cpp_converted_source_reader convert = file_cache::converted_source_reader();
  const char *charset = fp && convert ? cache.input_charset_for(path) : nullptr;
  if (charset) {
    close_stream();
    cpp_converted_source cs = convert(path, charset);
    if (!cs.data)
      return false;
    // The offset was set to zero above, so m_data is the start of the block here.
    free(m_data);
    m_data = cs.data;
    m_size = m_nb_read = cs.len;
    // Remembers how far the text lies from the start of the converter's block, so that the block
    // can be freed or grown later.
    m_data_offset = static_cast<std::int32_t>(cs.data - cs.to_free);
  } else if (cache.skip_bom_p() && read_more()) {
    auto skip = static_cast<std::size_t>(
        cpp_utf8_bom_length(reinterpret_cast<const unsigned char *>(m_data), m_nb_read));
    // The mark is hidden, not moved away. For a three-byte mark the pointer and the offset go up
    // by 3 and both sizes go down by 3, so line offsets count from the first byte after it.
    m_data += skip;
    m_data_offset += static_cast<std::int32_t>(skip);
    m_size -= skip;
    m_nb_read -= skip;
  }
  return true;
}

// Copies BUF, which must not point into this slot's own data, since that is freed first. With the
// stream closed, nothing more is read and LEN bytes are the whole content.
void source_file_slot::set_content(const char *buf, std::size_t len) {
  close_stream();
  free(m_data ? m_data - m_data_offset : nullptr);
  // One spare byte keeps the data non-null for empty content.
  m_data = static_cast<char *>(malloc_or_die(len + 1));
  memcpy(m_data, buf, len);
  m_data_offset = 0;
  m_size = m_nb_read = len;
  m_read_error = false;
  // Lines read from earlier content would point into the old bytes.
  forget_lines();
}

// Drops the path and the use count but keeps the data block with its size and offset, which the
// next load() puts to use again.
void source_file_slot::reset() {
  free(m_file_path);
  m_file_path = nullptr;
  close_stream();
  m_read_error = false;
  m_nb_read = 0;
  m_use_count = 0;
  forget_lines();
}

// True with an open stream when nothing has been read, when the block is full, or when at most one
// unread byte is left before the end of the data.
bool source_file_slot::needs_read_p() const {
  return m_fp && (m_nb_read == 0 || m_nb_read == m_size || m_start_line_idx + 1 >= m_nb_read);
}

void source_file_slot::maybe_grow() {
  if (!needs_grow_p())
    return;
  if (!m_data) {
    wox_assert(m_size == 0 && m_data_offset == 0);
    m_size = initial_block_size;
    m_data = static_cast<char *>(malloc_or_die(m_size));
    return;
  }
  // A block left by empty content has no bytes (or only the few a skipped
  // mark took): doubling alone would never make room.
  std::size_t total =
      std::max(2 * (m_size + static_cast<std::size_t>(m_data_offset)), initial_block_size);
  // realloc needs the start of the block and may move it, so pointers into the old data end here.
  char *block = static_cast<char *>(realloc_or_die(m_data - m_data_offset, total));
  m_data = block + m_data_offset;
  m_size = total - static_cast<std::size_t>(m_data_offset);
}

// True only if bytes were added. False covers a missing stream, the end of the file, an error and
// the size bound; bytes from a failed read are not counted in m_nb_read.
bool source_file_slot::read_more() {
  if (!m_fp || feof(m_fp) || ferror(m_fp))
    return false;
  // A file that keeps growing while it is quoted ends at the bound.
  if (m_nb_read >= file_cache::max_read_bytes)
    return false;
  maybe_grow();
  std::size_t n = fread(m_data + m_nb_read, 1,
                        std::min(m_size - m_nb_read, file_cache::max_read_bytes - m_nb_read), m_fp);
  if (ferror(m_fp)) {
    m_read_error = true;
    return false;
  }
  m_nb_read += n;
  return n > 0;
}

bool source_file_slot::read_more_if_needed() {
  if (!needs_read_p())
    return false;
  return read_more();
}

// Gives the line at m_start_line_idx without its line feed and moves past it. LINE points into the
// slot's data, so it holds only until more is read or the content is replaced.
bool source_file_slot::get_next_line(const char **line, std::size_t *line_len) {
  read_more_if_needed();
  if (m_start_line_idx == m_nb_read)
    return false;

  // Offsets, not pointers: reading more may move the data.
  std::size_t pos = m_start_line_idx;
  // END is one past the line's text and NEXT is where the following line starts: "a\nb" and "a\rb"
  // give 1 and 2, while "a\r\nb" gives 2 and 3.
  std::size_t end, next;
  for (;;) {
    const char *p = m_data + pos;
    const char *limit = m_data + m_nb_read;
    while (p < limit && *p != '\n' && *p != '\r')
      p++;
    // Saved so that, after reading more, the scan goes on from this byte instead of from the start
    // of the line.
    pos = static_cast<std::size_t>(p - m_data);
    if (p < limit && *p == '\n') {
      end = pos;
      next = pos + 1;
      m_missing_trailing_newline = false;
      break;
    }
    if (p + 1 < limit) {
      // A carriage return with a byte after it: CR LF keeps the CR in the
      // line's text, a lone CR ends the line itself.
      if (p[1] == '\n') {
        end = pos + 1;
        next = pos + 2;
      } else {
        end = pos;
        next = pos + 1;
      }
      m_missing_trailing_newline = false;
      break;
    }
    // The end of the bytes read, or a carriage return that may be the first
    // half of CR LF: look further.
    if (read_more())
      continue;
    if (p < limit) {
      // A carriage return as the file's last byte still ends the line.
      end = pos;
      m_missing_trailing_newline = false;
    } else {
      // The last line has no terminator, so it takes all the bytes that are left.
      end = m_nb_read;
      m_missing_trailing_newline = true;
    }
    next = m_nb_read;
    break;
  }

  // A failed read may have cut the line short, so it is not handed out, and the position stays
  // where it was.
  if (m_read_error)
    return false;

  // The number goes up first because both indexes file the line under m_line_num. m_start_line_idx
  // moves last because the records and the result still need the line's start.
  m_line_num++;
  update_line_records(m_start_line_idx, end);
  update_recent_lines(m_start_line_idx, end);
  *line = m_data + m_start_line_idx;
  *line_len = end - m_start_line_idx;
  m_start_line_idx = next;
  return true;
}

void source_file_slot::update_line_records(std::uint64_t start, std::uint64_t end) {
  std::size_t limit = file_cache::line_record_limit();
  if (limit == 0)
    limit = m_line_num / 100;
  const line_record added = {m_line_num, start, end};
  const std::size_t count = m_line_records.length();
  if (count == 0) {
    if (limit > 0)
      m_line_records.safe_push(added);
    return;
  }
  const std::uint64_t last = m_line_records[count - 1].line_num;
  // A single record has no gap to measure, so the spacing counts as 1.
  const std::uint64_t spacing = count == 1 ? 1 : last - m_line_records[count - 2].line_num;
  // Lines read again after a jump back are not recorded twice. The records must stay in ascending
  // order for the binary search in read_line_num().
  if (m_line_num <= last || count > limit)
    return;
  if (count < limit) {
    if (m_line_num - last >= spacing)
      m_line_records.safe_push(added);
    return;
  }
  if (m_line_num - last < 2 * spacing)
    return;
  // The index is full: keep every other record, doubling the spacing.
  if (limit == 1) {
    m_line_records.truncate(0);
  } else {
    for (std::size_t i = 0; i < limit / 2; i++)
      m_line_records[unsigned(i)] = m_line_records[unsigned(2 * i + 1)];
    m_line_records.truncate(unsigned(limit / 2));
  }
  m_line_records.safe_push(added);
}

// The ring holds consecutive line numbers only, which lets read_line_num() find a line by
// subtraction. A line that does not follow the newest one, as after a jump, is left out.
void source_file_slot::update_recent_lines(std::uint64_t start, std::uint64_t end) {
  if (!ring_empty_p() && m_recent_lines[m_recent_newest].line_num != m_line_num - 1)
    return;
  // Masking works as a modulo only while recent_line_count is a power of two.
  constexpr unsigned mask = file_cache::recent_line_count - 1;
  m_recent_newest = (m_recent_newest + 1) & mask;
  // The ring is full when the newest index meets the oldest, so the oldest line gives up its
  // place.
  if (m_recent_newest == m_recent_oldest)
    m_recent_oldest = (m_recent_oldest + 1) & mask;
  m_recent_lines[m_recent_newest] = {m_line_num, start, end};
}

// Tries the ring first, which leaves the reading position alone. Otherwise it moves the position,
// if that helps, to an indexed line or the start, and walks on from there. LINE_NUM counts from 1.
// False means that the content ended first or a read failed.
bool source_file_slot::read_line_num(std::size_t line_num, const char **line,
                                     std::size_t *line_len) {
  wox_assert(line_num > 0);

  if (!ring_empty_p()) {
    const line_record &oldest = m_recent_lines[m_recent_oldest];
    const line_record &newest = m_recent_lines[m_recent_newest];
    if (oldest.line_num <= line_num && newest.line_num >= line_num) {
      constexpr unsigned mask = file_cache::recent_line_count - 1;
      unsigned back = unsigned(newest.line_num - line_num) & mask;
      const line_record &found = m_recent_lines[(m_recent_newest - back) & mask];
      wox_assert(found.line_num == line_num);
      *line = m_data + found.start_pos;
      *line_len = found.end_pos - found.start_pos;
      return true;
    }
  }

  {
    // Go to the last indexed line before the one wanted when that is
    // behind the current line or ahead of it: a caller alternating between
    // an early line and later ones would otherwise walk from the early
    // line each time.
    std::size_t lo = 0, hi = m_line_records.length();
    // Ends with LO as the number of records that lie before LINE_NUM, so record LO - 1 is the
    // nearest one before it.
    while (lo < hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      if (m_line_records[unsigned(mid)].line_num < line_num)
        lo = mid + 1;
      else
        hi = mid;
    }
    // m_line_num is the last line already passed, so asking for that same line means going back
    // too.
    const bool behind = line_num <= m_line_num;
    if (lo > 0) {
      const line_record &rec = m_line_records[unsigned(lo - 1)];
      if (behind || rec.line_num - 1 > m_line_num) {
        m_start_line_idx = rec.start_pos;
        m_line_num = rec.line_num - 1;
      }
    } else if (behind) {
      m_start_line_idx = 0;
      m_line_num = 0;
    }
  }

  const char *ignored_line;
  std::size_t ignored_len;
  // Stops one line short, so that the final call hands out the line wanted.
  while (m_line_num < line_num - 1)
    if (!get_next_line(&ignored_line, &ignored_len))
      return false;
  return get_next_line(line, line_len);
}

// Walks the lines only to pull in the rest of the file. Earlier bytes stay in the block, so the
// span starts at the first byte wherever reading stood before. After a read error it covers just
// the bytes counted until then.
char_span source_file_slot::read_all_lines() {
  const char *line;
  std::size_t len;
  while (get_next_line(&line, &len)) {
  }
  return char_span(m_data, m_nb_read);
}

void source_file_slot::dump(FILE *out, int indent) const {
  if (unused_p()) {
    dump_indent(out, indent);
    fprintf(out, "(unused)\n");
    return;
  }
  dump_string_field(out, indent, "file_path", m_file_path);
  dump_indent(out, indent);
  fprintf(out, "fp: %p\n", static_cast<void *>(m_fp));
  dump_bool_field(out, indent, "needs_read_p", needs_read_p());
  dump_bool_field(out, indent, "needs_grow_p", needs_grow_p());
  dump_unsigned_field(out, indent, "use_count", m_use_count);
  dump_long_field(out, indent, "size", long(m_size));
  dump_long_field(out, indent, "nb_read", long(m_nb_read));
  dump_long_field(out, indent, "start_line_idx", long(m_start_line_idx));
  dump_long_field(out, indent, "line_num", long(m_line_num));
  dump_bool_field(out, indent, "missing_trailing_newline", m_missing_trailing_newline);
  dump_indent(out, indent);
  fprintf(out, "line records (%i):\n", int(m_line_records.length()));
  for (unsigned i = 0; i < m_line_records.length(); i++) {
    const line_record &rec = m_line_records[i];
    dump_indent(out, indent);
    fprintf(out, "[%i]: line %ld: byte offsets: %ld-%ld\n", int(i), long(rec.line_num),
            long(rec.start_pos), long(rec.end_pos));
  }
}

void source_file_slot::dump_to_stderr() const {
  dump(stderr, 0);
}

// --- file_cache ----------------------------------------------------------

file_cache::file_cache() : m_input_charset_callback(no_input_charset) {
  make_slots(default_num_slots);
}

file_cache::~file_cache() {
  destroy_slots();
}

// The slots are built in raw memory, so destroy_slots() must run each destructor by hand before
// freeing the array.
void file_cache::make_slots(std::size_t num_slots) {
  m_num_slots = num_slots;
  m_slots = static_cast<source_file_slot *>(malloc_or_die(num_slots * sizeof(source_file_slot)));
  for (std::size_t i = 0; i < num_slots; i++)
    new (&m_slots[i]) source_file_slot();
}

void file_cache::destroy_slots() {
  for (std::size_t i = 0; i < m_num_slots; i++)
    m_slots[i].~source_file_slot();
  free(m_slots);
  m_slots = nullptr;
  m_num_slots = 0;
}

// Applies to files loaded from now on; slots already filled keep their bytes.
void file_cache::set_input_conversion(input_charset_callback callback, bool should_skip_bom) {
  m_input_charset_callback = callback ? callback : no_input_charset;
  m_skip_bom = should_skip_bom;
}

// Any change throws away all slots, with their files and buffered content, so spans given out
// earlier become invalid. At least one slot is needed because pick_slot_to_reuse() reads the first
// without a check.
void file_cache::resize(std::size_t num_slots, std::size_t line_record_limit) {
  wox_assert(num_slots > 0);
  // Compared before the static is overwritten, or a new limit would go unnoticed.
  const bool changed = line_record_limit != s_line_record_limit || num_slots != m_num_slots;
  s_line_record_limit = line_record_limit;
  if (changed) {
    destroy_slots();
    make_slots(num_slots);
  }
}

// Each hit raises the slot's use count, which makes a file that is often quoted less likely to be
// evicted.
source_file_slot *file_cache::lookup_file(const char *path) {
  wox_assert(path);
  source_file_slot *found = nullptr;
  for (std::size_t i = 0; i < m_num_slots; i++) {
    source_file_slot &slot = m_slots[i];
    if (slot.unused_p() || strcmp(slot.get_file_path(), path) != 0)
      continue;
    slot.inc_use_count();
    found = &slot;
  }
  if (found)
    found->inc_use_count();
  return found;
}

// Prefers an unused slot, then the lowest use count, with the earlier slot winning a tie. The
// highest count seen goes back to the caller, for load() to start the new file above it.
source_file_slot &file_cache::pick_slot_to_reuse(std::uint32_t *highest_use_count) {
  std::size_t candidate = 0;
  std::uint32_t highest = m_slots[0].get_use_count();
  for (std::size_t i = 1; i < m_num_slots; i++) {
    const source_file_slot &slot = m_slots[i];
    if (slot.get_use_count() > highest)
      highest = slot.get_use_count();
    if (slot.get_use_count() < m_slots[candidate].get_use_count() ||
        (slot.unused_p() && !m_slots[candidate].unused_p()))
      candidate = i;
    if (slot.unused_p())
      break;
  }
  *highest_use_count = highest;
  return m_slots[candidate];
}

source_file_slot *file_cache::add_slot_for_file(const char *path) {
  // Only a regular file is quoted: a FIFO named by a line marker would
  // block the report, and a device may never end.
  struct stat info;
  // Opened before a slot is picked, so a path that can't be opened evicts nothing.
  const int descriptor = open_regular_file(path, &info);
  if (descriptor < 0)
    return nullptr;
  FILE *fp = fdopen(descriptor, "r");
  if (!fp) {
    // The stream owns the descriptor only once fdopen() has succeeded; until then it must be
    // closed here.
    close(descriptor);
    return nullptr;
  }
  std::uint32_t highest;
  source_file_slot &slot = pick_slot_to_reuse(&highest);
  if (!slot.load(*this, path, fp, highest))
    return nullptr;
  return &slot;
}

source_file_slot *file_cache::find_or_add_file(const char *path) {
  if (source_file_slot *slot = lookup_file(path))
    return slot;
  return add_slot_for_file(path);
}

// Lines count from 1. A failure gives a null span, while a blank line gives a non-null pointer
// with length 0. The text is borrowed from the slot, so copy it before using the cache again.
char_span file_cache::read_source_line(const char *path, std::size_t line) {
  if (line == 0 || !path)
    return char_span(nullptr, 0);
  source_file_slot *slot = find_or_add_file(path);
  if (!slot)
    return char_span(nullptr, 0);
  const char *text;
  std::size_t len;
  if (!slot->read_line_num(line, &text, &len))
    return char_span(nullptr, 0);
  return char_span(text, len);
}

// The span is borrowed from the slot, as in read_source_line(), and is null if the file could not
// be loaded.
char_span file_cache::read_whole_file(const char *path) {
  if (!path)
    return char_span(nullptr, 0);
  source_file_slot *slot = find_or_add_file(path);
  if (!slot)
    return char_span(nullptr, 0);
  return slot->read_all_lines();
}

void file_cache::add_buffered_content(const char *path, const char *buffer, std::size_t len) {
  wox_assert(path);
  source_file_slot *slot = lookup_file(path);
  if (!slot) {
    std::uint32_t highest;
    slot = &pick_slot_to_reuse(&highest);
    // Runs before set_content() because it sets the path and use count and allocates the ring of
    // recent lines. With no stream it reads and converts nothing, so the buffer is later stored
    // byte for byte.
    slot->load(*this, path, nullptr, highest);
  }
  slot->set_content(buffer, len);
}

// Also drops content added from memory; the next request for PATH then goes to the disk.
void file_cache::forcibly_evict_file(const char *path) {
  wox_assert(path);
  if (source_file_slot *slot = lookup_file(path))
    slot->reset();
}

// Answers from the last line scanned and scans nothing itself, so read to the end first to learn
// how the whole file ends.
bool file_cache::missing_trailing_newline_p(const char *path) {
  wox_assert(path);
  source_file_slot *slot = find_or_add_file(path);
  return slot && slot->missing_trailing_newline_p();
}

void file_cache::dump(FILE *out, int indent) const {
  for (std::size_t i = 0; i < m_num_slots; i++) {
    dump_indent(out, indent);
    fprintf(out, "slot[%i]:\n", int(i));
    m_slots[i].dump(out, indent + 2);
  }
}

void file_cache::dump_to_stderr() const {
  dump(stderr, 0);
}
