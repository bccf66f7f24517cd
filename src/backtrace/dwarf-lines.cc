// A unit's line program: its header (versions 2 to 5) and the state
// machine that turns it into the unit's sorted line table.
#include "backtrace/dwarf-internal.h"
#include "backtrace/memory.h"

#include <cstring>

namespace framewalk {

namespace {

// Tables of a line-program header, allocated for the read alone.
template <class Entry> struct entry_table {
  Entry *entries = nullptr;
  size_t count = 0;
  size_t capacity = 0;
};
using name_table = entry_table<const char *>;
using file_table = entry_table<line_file>;

struct line_header {
  int version;
  // The line program's own format, which need not be its unit's.
  bool dwarf64;
  int address_size;
  unsigned min_insn_length;
  unsigned max_ops_per_insn;
  int line_base;
  unsigned line_range;
  unsigned opcode_base;
  const unsigned char *opcode_lengths;
  // Versions 2 to 4: directory 0, null here, is the unit's.
  name_table directories;
  file_table files;
};

// Division and remainder for which a divisor of 0 gives a quotient of 0
// and leaves the dividend as the remainder.
uint64_t quotient(uint64_t a, uint64_t b) {
  return b ? a / b : 0;
}
uint64_t remainder_of(uint64_t a, uint64_t b) {
  return b ? a % b : a;
}

int compare_line_entries(const void *a, const void *b) {
  const auto *left = static_cast<const line_entry *>(a);
  const auto *right = static_cast<const line_entry *>(b);
  if (left->pc != right->pc)
    return left->pc < right->pc ? -1 : 1;
  return left->sequence < right->sequence ? -1 : left->sequence > right->sequence ? 1 : 0;
}

class line_reading {
public:
  line_reading(backtrace_state *state, dwarf_module *module, dwarf_unit *unit,
               error_callback on_error, void *data)
      : state_(state), module_(module), unit_(unit), on_error_(on_error), data_(data) {}
  ~line_reading() {
    free_table(&header_.directories);
    free_table(&header_.files);
    discard_buffer(state_, &defined_, on_error_, data_);
    discard_buffer(state_, &rows_, on_error_, data_);
  }
  line_reading(const line_reading &) = delete;
  line_reading &operator=(const line_reading &) = delete;

  int run();

private:
  template <class Entry> void free_table(entry_table<Entry> *table) {
    if (table->entries)
      block_free(state_, table->entries, table->capacity * sizeof(Entry), on_error_, data_);
    table->entries = nullptr;
  }
  // Room for COUNT entries, COUNT checked against the bytes that must hold
  // them (at least MIN_BYTES each).
  template <class Entry>
  int reserve(dwarf_cursor *cursor, entry_table<Entry> *table, uint64_t count, size_t min_bytes);
  int read_header(dwarf_cursor *cursor);
  int read_old_tables(dwarf_cursor *cursor);
  // The directory table of version 5, or else its file table.
  int read_v5_file_entries(dwarf_cursor *cursor, bool files);
  // NAME in directory DIRECTORY (NAME itself when absolute); false after
  // reporting MESSAGE for an index past the table.
  bool in_directory(dwarf_cursor *cursor, const char *name, uint64_t directory, const char *message,
                    line_file *file);
  // The index of FILE among the files the program defines after the
  // header's, or SIZE_MAX when memory runs out.
  size_t define_file(const line_file &file);
  int run_program(dwarf_cursor *cursor);
  int add_line_entry(uintptr_t pc, size_t file, int lineno);
  // The header's files and the defined ones in memory owned by the module.
  const line_file *keep_files();

  backtrace_state *state_;
  dwarf_module *module_;
  dwarf_unit *unit_;
  error_callback on_error_;
  void *data_;
  line_header header_{};
  growable_buffer defined_{};
  growable_buffer rows_{};
  int sequence_ = 0;
};

template <class Entry>
int line_reading::reserve(dwarf_cursor *cursor, entry_table<Entry> *table, uint64_t count,
                          size_t min_bytes) {
  if (count > cursor->left / min_bytes) {
    skip_bytes(cursor, uint64_t(cursor->left) + 1);
    return 0;
  }
  table->capacity = size_t(count) ? size_t(count) : 1;
  table->entries =
      static_cast<Entry *>(block_alloc(state_, table->capacity * sizeof(Entry), on_error_, data_));
  return table->entries != nullptr;
}

bool line_reading::in_directory(dwarf_cursor *cursor, const char *name, uint64_t directory,
                                const char *message, line_file *file) {
  *file = {name, nullptr};
  if (name[0] == '/')
    return true;
  if (directory >= header_.directories.count) {
    dwarf_error(cursor, message, 0);
    return false;
  }
  // Directory 0 of the older versions is the reporting unit's.
  if (directory == 0 && header_.version < 5) {
    *file = {nullptr, name};
    return true;
  }
  file->path =
      join_path(state_, module_, header_.directories.entries[directory], name, on_error_, data_);
  return file->path != nullptr;
}

size_t line_reading::define_file(const line_file &file) {
  auto *entry =
      static_cast<line_file *>(buffer_grow(state_, sizeof(line_file), on_error_, data_, &defined_));
  if (!entry)
    return SIZE_MAX;
  *entry = file;
  return header_.files.count + defined_.used / sizeof(line_file) - 1;
}

const line_file *line_reading::keep_files() {
  const size_t header_bytes = header_.files.count * sizeof(line_file);
  auto *files = static_cast<line_file *>(
      module_alloc(state_, module_, header_bytes + defined_.used, on_error_, data_));
  if (!files)
    return nullptr;
  if (header_bytes)
    std::memcpy(files, header_.files.entries, header_bytes);
  if (defined_.used)
    std::memcpy(reinterpret_cast<unsigned char *>(files) + header_bytes, defined_.base,
                defined_.used);
  return files;
}

// Counts the entries of a table of versions 2 to 4 at SCAN: texts up to an
// empty one, each followed by NUMBERS LEB128 numbers.
int count_entries(dwarf_cursor scan, int numbers, size_t *count) {
  *count = 0;
  for (;;) {
    const char *name = read_string(&scan);
    if (!name)
      return 0;
    if (!*name)
      return 1;
    for (int i = 0; i < numbers; ++i)
      read_uleb128(&scan);
    if (scan.underflow_reported)
      return 0;
    ++*count;
  }
}

int line_reading::read_old_tables(dwarf_cursor *cursor) {
  // Directories: one for the compilation directory, then as written. The
  // count is known only after a first pass.
  size_t count = 0;
  if (!count_entries(*cursor, 0, &count) || !reserve(cursor, &header_.directories, count + 1, 1))
    return 0;
  header_.directories.entries[header_.directories.count++] = nullptr;
  for (;;) {
    const char *name = read_string(cursor);
    if (!*name)
      break;
    header_.directories.entries[header_.directories.count++] = name;
  }
  // File names, each with three numbers after it; file 0 is the unit.
  if (!count_entries(*cursor, 3, &count) || !reserve(cursor, &header_.files, count + 1, 1))
    return 0;
  header_.files.entries[header_.files.count++] = {nullptr, nullptr};
  for (;;) {
    const char *name = read_string(cursor);
    if (!*name)
      break;
    const uint64_t directory = read_uleb128(cursor);
    read_uleb128(cursor);
    read_uleb128(cursor);
    if (!in_directory(cursor, name, directory,
                      "invalid directory index in line number program header",
                      &header_.files.entries[header_.files.count]))
      return 0;
    ++header_.files.count;
  }
  return 1;
}

int line_reading::read_v5_file_entries(dwarf_cursor *cursor, bool files) {
  struct entry_format {
    uint64_t content;
    uint64_t form;
  };
  const unsigned format_count = read_u8(cursor);
  entry_format formats[255];
  for (unsigned i = 0; i < format_count; ++i) {
    formats[i].content = read_uleb128(cursor);
    formats[i].form = read_uleb128(cursor);
  }
  const uint64_t count = read_uleb128(cursor);
  if (cursor->underflow_reported)
    return 0;
  // Offsets in the entries have the line program's width.
  dwarf_unit unit = *unit_;
  unit.dwarf64 = header_.dwarf64;
  // Every entry needs a path, so at least one byte.
  const uint64_t room = count == 0 || format_count == 0 ? 0 : count;
  if (!(files ? reserve(cursor, &header_.files, room, 1)
              : reserve(cursor, &header_.directories, room, 1)))
    return 0;
  if (count == 0)
    return 1;
  if (format_count == 0) {
    dwarf_error(cursor, "missing file name in line number program header", 0);
    return 0;
  }
  for (uint64_t i = 0; i < count; ++i) {
    const char *name = nullptr;
    const char *directory = nullptr;
    for (unsigned f = 0; f < format_count; ++f) {
      attribute_value value{};
      if (!read_attribute(formats[f].form, 0, cursor, unit, *module_, &value))
        return 0;
      if (formats[f].content == 1) {
        if (!resolve_string(module_->sections, unit_->dwarf64, module_->big_endian,
                            unit_->str_offsets_base, value, on_error_, data_, &name))
          return 0;
      } else if (formats[f].content == 2 && value.kind == attr_kind::unsigned_constant) {
        if (value.number >= header_.directories.count) {
          dwarf_error(cursor, "invalid directory index in line number program header", 0);
          return 0;
        }
        directory = header_.directories.entries[value.number];
      }
    }
    if (!name) {
      dwarf_error(cursor, "missing file name in line number program header", 0);
      return 0;
    }
    if (!files) {
      header_.directories.entries[header_.directories.count++] = name;
      continue;
    }
    if (directory) {
      name = join_path(state_, module_, directory, name, on_error_, data_);
      if (!name)
        return 0;
    }
    header_.files.entries[header_.files.count++] = {name, nullptr};
  }
  return 1;
}

int line_reading::read_header(dwarf_cursor *cursor) {
  header_.version = read_u16(cursor);
  if (cursor->underflow_reported)
    return 0;
  if (header_.version < 2 || header_.version > 5) {
    dwarf_error(cursor, "unsupported line number version", -1);
    return 0;
  }
  header_.address_size = unit_->address_size;
  if (header_.version >= 5) {
    header_.address_size = read_u8(cursor);
    if (read_u8(cursor) != 0) {
      dwarf_error(cursor, "non-zero segment_selector_size not supported", -1);
      return 0;
    }
  }
  const uint64_t header_length = read_offset(cursor, header_.dwarf64);
  if (cursor->underflow_reported || !cursor_has(cursor, header_length))
    return 0;
  // The program starts where the header says, whatever the tables took.
  dwarf_cursor program = *cursor;
  skip_bytes(&program, header_length);
  cursor->left = size_t(header_length);

  header_.min_insn_length = read_u8(cursor);
  header_.max_ops_per_insn = header_.version >= 4 ? read_u8(cursor) : 1;
  read_u8(cursor);
  header_.line_base = read_s8(cursor);
  header_.line_range = read_u8(cursor);
  header_.opcode_base = read_u8(cursor);
  const unsigned counts = header_.opcode_base ? header_.opcode_base - 1 : 0;
  header_.opcode_lengths = cursor->position;
  if (!skip_bytes(cursor, counts))
    return 0;
  const int tables = header_.version < 5 ? read_old_tables(cursor)
                                         : read_v5_file_entries(cursor, false) &&
                                               read_v5_file_entries(cursor, true);
  if (!tables)
    return 0;
  *cursor = program;
  return 1;
}

int line_reading::add_line_entry(uintptr_t pc, size_t file, int lineno) {
  if (rows_.used) {
    const auto *last = reinterpret_cast<const line_entry *>(rows_.base + rows_.used) - 1;
    if (last->pc == pc && last->file == file && last->lineno == lineno)
      return 1;
  }
  auto *entry =
      static_cast<line_entry *>(buffer_grow(state_, sizeof(line_entry), on_error_, data_, &rows_));
  if (!entry)
    return 0;
  *entry = {pc, file, lineno, sequence_++};
  return 1;
}

int line_reading::run_program(dwarf_cursor *cursor) {
  const line_header &h = header_;
  const size_t start_file = h.files.count >= 2 ? 1 : define_file({"", nullptr});
  if (start_file == SIZE_MAX)
    return 0;
  uint64_t address = 0;
  uint64_t op_index = 0;
  size_t file = start_file;
  // Wraps rather than overflows on hostile advances.
  uint64_t line = 1;
  const uintptr_t base = module_->base_address;
  auto advance = [&](uint64_t operations) {
    address += h.min_insn_length * quotient(op_index + operations, h.max_ops_per_insn);
    op_index = remainder_of(op_index + operations, h.max_ops_per_insn);
  };
  auto row = [&] { return add_line_entry(uintptr_t(address + base), file, int(line)); };
  while (cursor->left > 0) {
    const unsigned opcode = read_u8(cursor);
    if (opcode >= h.opcode_base) {
      const unsigned adjusted = opcode - h.opcode_base;
      advance(quotient(adjusted, h.line_range));
      line += uint64_t(int64_t(h.line_base)) + remainder_of(adjusted, h.line_range);
      if (!row())
        return 0;
      continue;
    }
    switch (opcode) {
    case 0: {
      const uint64_t length = read_uleb128(cursor);
      if (cursor->underflow_reported)
        return 0;
      if (length == 0)
        break;
      const unsigned sub = read_u8(cursor);
      switch (sub) {
      case 1:
        address = 0;
        op_index = 0;
        file = start_file;
        line = 1;
        break;
      case 2:
        address = read_address(cursor, h.address_size);
        op_index = 0;
        break;
      case 3: {
        const char *name = read_string(cursor);
        const uint64_t directory = read_uleb128(cursor);
        read_uleb128(cursor);
        read_uleb128(cursor);
        if (cursor->underflow_reported)
          return 0;
        line_file defined{};
        if (!in_directory(cursor, name, directory, "invalid directory index in line number program",
                          &defined))
          return 0;
        file = define_file(defined);
        if (file == SIZE_MAX)
          return 0;
        break;
      }
      case 4:
        read_uleb128(cursor);
        break;
      default:
        if (!skip_bytes(cursor, length - 1))
          return 0;
        break;
      }
      break;
    }
    case 1:
      if (!row())
        return 0;
      break;
    case 2:
      advance(read_uleb128(cursor));
      break;
    case 3:
      line += uint64_t(read_sleb128(cursor));
      break;
    case 4: {
      const uint64_t index = read_uleb128(cursor);
      if (cursor->underflow_reported)
        return 0;
      if (index >= h.files.count) {
        dwarf_error(cursor, "invalid file number in line number program", 0);
        return 0;
      }
      file = size_t(index);
      break;
    }
    case 5:
    case 12:
      read_uleb128(cursor);
      break;
    case 6:
    case 7:
    case 10:
    case 11:
      break;
    case 8:
      advance(quotient(255 - h.opcode_base, h.line_range));
      break;
    case 9:
      address += read_u16(cursor);
      op_index = 0;
      break;
    default:
      for (unsigned i = 0; i < h.opcode_lengths[opcode - 1]; ++i)
        read_uleb128(cursor);
      break;
    }
    if (cursor->underflow_reported)
      return 0;
  }
  return !cursor->underflow_reported && rows_.used > 0;
}

int line_reading::run() {
  const dwarf_sections &sections = module_->sections;
  const size_t size = sections.size[debug_line];
  if (unit_->line_offset >= size) {
    plain_error(on_error_, data_, "unit line offset out of range", 0);
    return 0;
  }
  dwarf_cursor cursor =
      make_cursor(".debug_line", sections.data[debug_line], size_t(unit_->line_offset), size,
                  module_->big_endian, on_error_, data_);
  uint64_t length = read_u32(&cursor);
  header_.dwarf64 = length == 0xffffffff;
  if (header_.dwarf64)
    length = read_u64(&cursor);
  if (cursor.underflow_reported || !cursor_has(&cursor, length))
    return 0;
  cursor.left = size_t(length);
  if (!read_header(&cursor) || !run_program(&cursor))
    return 0;
  const size_t count = rows_.used / sizeof(line_entry);
  if (!sort_and_end(state_, &rows_, compare_line_entries, line_entry{~uintptr_t(0), 0, 0, 0},
                    on_error_, data_))
    return 0;
  auto *lines = static_cast<line_entry *>(keep_buffer(state_, module_, &rows_, on_error_, data_));
  const line_file *files = lines ? keep_files() : nullptr;
  if (!files)
    return 0;
  line_table *table = unit_->table;
  table->files = files;
  table->file_count = header_.files.count;
  table->line_count = count;
  store_shared(state_, &table->lines, lines);
  return 1;
}

// The line table of a unit without a line program: the sentinel alone,
// never written.
line_entry no_rows[] = {{~uintptr_t(0), 0, 0, 0}};

// Gives UNIT the lines of its table and reads its function table.
void use_line_table(backtrace_state *state, dwarf_module *module, dwarf_unit *unit,
                    line_entry *lines, error_callback on_error, void *data) {
  // A unit whose function table cannot be read keeps its lines.
  if (!read_function_table(state, module, unit, on_error, data)) {
    store_shared(state, &unit->functions, static_cast<function_range *>(nullptr));
    unit->function_count = 0;
  }
  unit->line_count = unit->table->line_count;
  store_shared(state, &unit->lines, lines);
}

} // namespace

int read_unit_lines(backtrace_state *state, dwarf_module *module, dwarf_unit *unit,
                    error_callback on_error, void *data) {
  // A unit without a line program has no rows: its pcs get its own name
  // and line 0, and no function, which is found through a row.
  if (!unit->has_line_program) {
    unit->line_count = 0;
    store_shared(state, &unit->lines, no_rows);
    return 1;
  }
  line_table *table = unit->table;
  line_entry *lines = load_shared(state, &table->lines);
  if (!lines) {
    line_reading reading(state, module, unit, on_error, data);
    // Another unit reading the same program would fail the same way.
    if (!reading.run())
      store_shared(state, &table->lines, unusable_lines);
    lines = load_shared(state, &table->lines);
  }
  if (lines == unusable_lines) {
    store_shared(state, &unit->lines, unusable_lines);
    return 0;
  }
  use_line_table(state, module, unit, lines, on_error, data);
  return 1;
}

} // namespace framewalk
