// The contents of the source files that diagnostics quote. Quoting asks for
// line N of a file again and again; the cache reads each file lazily, only
// as far as the lines asked for, and keeps a sparse index of line positions
// plus a ring of the lines read last so that going back is cheap.
#pragma once

#include "libpreproc/include/converted-source.h"
#include "vec.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A borrowed run of bytes; null when there is nothing to show.
class char_span {
public:
  char_span(const char *ptr, std::size_t n_elts) : m_ptr(ptr), m_n_elts(n_elts) {}

  explicit operator bool() const { return m_ptr != nullptr; }
  const char *get_buffer() const { return m_ptr; }
  std::size_t length() const { return m_n_elts; }
  char operator[](std::size_t idx) const {
    wox_assert(idx < m_n_elts);
    return m_ptr[idx];
  }

private:
  const char *m_ptr;
  std::size_t m_n_elts;
};

// Where one line lies in a slot's data: the offset of its first byte and
// the offset where its text ends (before the terminator).
struct line_record {
  std::uint64_t line_num;
  std::uint64_t start_pos;
  std::uint64_t end_pos;
};

class file_cache;

// One file held by the cache: its bytes read so far, the sparse line index
// and the ring of lines read last.
class source_file_slot {
public:
  source_file_slot() = default;
  ~source_file_slot();
  source_file_slot(const source_file_slot &) = delete;
  source_file_slot &operator=(const source_file_slot &) = delete;

  bool unused_p() const { return m_file_path == nullptr; }
  const char *get_file_path() const { return m_file_path; }
  std::uint32_t get_use_count() const { return m_use_count; }
  void inc_use_count() { m_use_count++; }
  bool missing_trailing_newline_p() const { return m_missing_trailing_newline; }

  // Takes over FP (null for content that is not read from a stream) and
  // prepares to read PATH from its start. False when the file has to be
  // converted to UTF-8 and that fails.
  bool load(const file_cache &cache, const char *path, FILE *fp, std::uint32_t highest_use_count);
  // Replaces the slot's bytes by a copy of BUF, forgetting any lines read.
  void set_content(const char *buf, std::size_t len);

  bool get_next_line(const char **line, std::size_t *line_len);
  bool read_line_num(std::size_t line_num, const char **line, std::size_t *line_len);
  // Reads every line and returns all the bytes.
  char_span read_all_lines();

  // Makes the slot empty; the data block stays for the next file.
  void reset();

  void dump(FILE *out, int indent) const;
  void dump_to_stderr() const;

private:
  // The first block read into; every later one at least doubles.
  static constexpr std::size_t initial_block_size = 4096;

  bool needs_read_p() const;
  bool needs_grow_p() const { return m_nb_read == m_size; }
  void maybe_grow();
  bool read_more();
  bool read_more_if_needed();
  void forget_lines();
  void close_stream();
  void update_line_records(std::uint64_t start, std::uint64_t end);
  void update_recent_lines(std::uint64_t start, std::uint64_t end);
  bool ring_empty_p() const { return m_recent_newest == m_recent_oldest; }

  std::uint32_t m_use_count = 0;
  char *m_file_path = nullptr;
  FILE *m_fp = nullptr;
  bool m_read_error = false;
  // The bytes held; the allocation starts M_DATA_OFFSET bytes before it.
  char *m_data = nullptr;
  std::int32_t m_data_offset = 0;
  std::size_t m_size = 0;
  std::size_t m_nb_read = 0;
  std::size_t m_start_line_idx = 0;
  std::size_t m_line_num = 0;
  bool m_missing_trailing_newline = true;
  vec<line_record> m_line_records;
  // A ring of the most recent run of consecutively read lines; allocated
  // when the slot first holds a file.
  line_record *m_recent_lines = nullptr;
  unsigned m_recent_newest = 0;
  unsigned m_recent_oldest = 0;
};

// The files read for quoting, in a fixed number of slots reused by how
// much each was used.
class file_cache {
public:
  // The name of the character set a file is written in, or null for UTF-8
  // read as it is.
  using input_charset_callback = const char *(*)(const char *path);

  file_cache();
  ~file_cache();
  file_cache(const file_cache &) = delete;
  file_cache &operator=(const file_cache &) = delete;

  // Null selects no conversion. Files already cached are not read again.
  void set_input_conversion(input_charset_callback callback, bool should_skip_bom);
  // The reader that converts files to UTF-8, which the preprocessor library
  // installs; until then files are read unconverted.
  static void set_converted_source_reader(cpp_converted_source_reader reader) {
    s_converted_source_reader = reader;
  }
  static cpp_converted_source_reader converted_source_reader() { return s_converted_source_reader; }
  // Changes the number of slots and the line-record limit (0 for one record
  // per hundred lines read), emptying every slot when either changes.
  void resize(std::size_t num_slots, std::size_t line_record_limit);

  source_file_slot *lookup_file(const char *path);
  source_file_slot *find_or_add_file(const char *path);

  // Line LINE of PATH without its terminator; null when the file or the
  // line cannot be read. Valid until the file's data grows or its slot is
  // reused.
  char_span read_source_line(const char *path, std::size_t line);
  // Every byte of PATH; null when the file cannot be read.
  char_span read_whole_file(const char *path);

  void add_buffered_content(const char *path, const char *buffer, std::size_t len);
  void forcibly_evict_file(const char *path);
  // Whether the last line of PATH read so far ended without a terminator at
  // the end of the file; false when the file cannot be read.
  bool missing_trailing_newline_p(const char *path);

  void dump(FILE *out, int indent) const;
  void dump_to_stderr() const;

  const char *input_charset_for(const char *path) const { return m_input_charset_callback(path); }
  bool skip_bom_p() const { return m_skip_bom; }

  static std::size_t line_record_limit() { return s_line_record_limit; }
  static constexpr unsigned recent_line_count = 1u << 8;
  // The most bytes read of one file, the bound a source file has.
  static constexpr std::size_t max_read_bytes = std::size_t(1) << 30;

private:
  static constexpr std::size_t default_num_slots = 16;

  source_file_slot *add_slot_for_file(const char *path);
  source_file_slot &pick_slot_to_reuse(std::uint32_t *highest_use_count);
  void make_slots(std::size_t num_slots);
  void destroy_slots();

  static std::size_t s_line_record_limit;
  static cpp_converted_source_reader s_converted_source_reader;

  std::size_t m_num_slots = 0;
  source_file_slot *m_slots = nullptr;
  input_charset_callback m_input_charset_callback;
  bool m_skip_bom = false;
};
