// One ELF file: identification, section table, symbols, separate debug
// files and debug sections, in that order.
#include "backtrace/elf-reader.h"

#include "backtrace/compressed-sections.h"
#include "backtrace/crc32.h"
#include "backtrace/debug-files.h"
#include "backtrace/files.h"
#include "backtrace/memory.h"
#include "backtrace/symbols.h"

#include <cstring>
#include <string_view>

namespace framewalk {
namespace {

// Sections mapped one by one rather than as one span when the span is this
// large and mostly made of other data.
constexpr uint64_t huge_span = 0x20000000;
// A huge span is still mapped whole when it holds fewer bytes than this beyond the sections' own
// total.
constexpr uint64_t span_slack = 0x10000;

// A text at OFFSET of a table of SIZE bytes, up to its terminating zero or
// the table's end.
std::string_view table_string(const unsigned char *table, uint64_t size, uint64_t offset) {
  const char *start = reinterpret_cast<const char *>(table + offset);
  // OFFSET must not exceed SIZE, or the subtraction would wrap and the bound on the search would
  // be lost.
  return {start, strnlen(start, size - offset)};
}

// What a link section says about another file. The pointers lead into the section's view, so they
// hold for as long as the reading does; a null name means that there is no usable link.
struct link_info {
  const char *name = nullptr;
  const unsigned char *build_id = nullptr;
  size_t build_id_size = 0;
  uint32_t crc = 0;
};

// One reading of one file, driven by run(). Each step leaves its findings in the members for the
// next: the header gives the byte order, the section table gives the views, and the scan notes the
// sections that the symbol, link and debug steps use. The destructor gives back whatever was not
// handed on to the state or the caller, so any step may simply return 0.
class elf_file_reading {
public:
  elf_file_reading(backtrace_state *state, const elf_read_request &request, error_callback on_error,
                   void *data, elf_read_result *result)
      : state_(state), request_(request), input_(request.input), on_error_(on_error), data_(data),
        result_(result) {}
  ~elf_file_reading();
  elf_file_reading(const elf_file_reading &) = delete;
  elf_file_reading &operator=(const elf_file_reading &) = delete;

  int run();

private:
  // For the sections that the scan views, a slot with data also marks the section as seen, so that
  // a later one of the same name is passed over.
  enum view_slot {
    header,
    sections,
    names,
    build_id,
    debuglink,
    altlink,
    debugdata,
    opd,
    symbols,
    strings,
    span,
    view_count
  };

  // The view stays in its slot until the destructor runs, unless it is released early or handed
  // on, so pointers into it may be kept in members.
  bool view(view_slot slot, uint64_t offset, uint64_t size) {
    return get_view(state_, input_, offset, size, on_error_, data_, &views_[slot]);
  }
  void release(file_view *v) {
    if (v->data)
      unmap_view(state_, v, on_error_, data_);
  }
  void fail(const char *message) {
    if (on_error_)
      on_error_(data_, message, 0);
  }
  // A range that overflows or cannot fit in the input.
  void fail_range() {
    fail(input_.descriptor >= 0 ? "out of range for file" : "out of range for in-memory file");
  }
  // Setting the descriptor to -1 makes a second call harmless: the steps may close early and the
  // destructor still calls this.
  void close_descriptor() {
    if (input_.descriptor >= 0)
      close_input_file(input_.descriptor, on_error_, data_);
    input_.descriptor = -1;
  }

  int check_identification();
  int read_section_table();
  int scan_sections();
  int scan_section(const elf::section_header &section, std::string_view name, uint32_t index);
  int read_build_id_note(const elf::section_header &section);
  int read_link_name(view_slot slot, const elf::section_header &section, std::string_view *name);
  int read_symbols();
  int read_separate_file(int descriptor, const char *path, const unsigned char *expected,
                         size_t expected_size, bool check, elf_read_result *into);
  void try_build_id_file(bool *done, int *outcome);
  void try_debuglink_file(bool *done, int *outcome);
  void try_alternate_file(dwarf_module **alternate);
  int read_debug_sections(dwarf_module *alternate);

  backtrace_state *state_;
  const elf_read_request &request_;
  elf_input input_;
  error_callback on_error_;
  void *data_;
  elf_read_result *result_;

  // Set by check_identification; multi-byte fields must not be read before that.
  elf::byte_order order_{};
  elf::file_header file_{};
  // Includes the null section 0, which the sections view leaves out. It stays 0 for a file without
  // a section table.
  uint64_t section_count_ = 0;
  uint64_t names_index_ = 0;
  uint64_t names_size_ = 0;
  file_view views_[view_count] = {};
  file_view section_views_[debug_section_count] = {};
  uint64_t debugdata_size_ = 0;
  // Set once a module has been built, since its sections point into the span or the single views.
  bool keep_debug_views_ = false;
  // Set when run() returns -1: the caller then still owns an open descriptor.
  bool keep_descriptor_ = false;

  // For both indexes 0 means none, as section 0 cannot be a symbol table.
  uint32_t symtab_index_ = 0;
  uint32_t dynsym_index_ = 0;
  // Sections found under their plain names; old_form_ holds those found under the .zdebug names.
  debug_section_info plain_[debug_section_count] = {};
  debug_section_info old_form_[debug_section_count] = {};
  const unsigned char *build_id_ = nullptr;
  size_t build_id_size_ = 0;
  link_info debuglink_;
  link_info altlink_;
  opd_table opd_{};
  bool has_opd_ = false;
};

elf_file_reading::~elf_file_reading() {
  for (int slot = 0; slot < view_count; ++slot)
    if (slot != span || !keep_debug_views_)
      release(&views_[slot]);
  if (!keep_debug_views_)
    for (file_view &v : section_views_)
      release(&v);
  if (!keep_descriptor_)
    close_descriptor();
}

// The identification is made of single bytes, so it can be checked before the byte order is known.
// The rest of the header is decoded last, when the class and the order are settled.
int elf_file_reading::check_identification() {
  if (!view(header, 0, elf::header_size))
    return 0;
  const unsigned char *ident = views_[header].data;
  if (std::memcmp(ident, "\177ELF", 4) != 0) {
    fail("executable file is not ELF");
    return 0;
  }
  if (ident[6] != elf::current_version) {
    fail("executable file is unrecognized ELF version");
    return 0;
  }
  if (ident[4] != elf::class_64) {
    fail("executable file is unexpected ELF class");
    return 0;
  }
  if (ident[5] != elf::data_lsb && ident[5] != elf::data_msb) {
    fail("executable file has unknown endianness");
    return 0;
  }
  order_.big_endian = ident[5] == elf::data_msb;
  file_ = elf::read_file_header(ident, order_);
  return 1;
}

// Settles the section count and the index of the name table, then views the headers and the names.
// As section 0 is left out, the header of section i is at (i - 1) * section_header_size in the
// view; code that uses it must rule out index 0 first.
int elf_file_reading::read_section_table() {
  // Without a section table the counts in the header mean nothing.
  if (file_.section_offset == 0)
    return 1;
  section_count_ = file_.section_count;
  names_index_ = file_.names_index;
  // Counts and indexes too large for the header live in section 0.
  if (section_count_ == 0 || names_index_ == elf::extended_section_index) {
    // A passing view: two fields are copied out of section 0 and it is released at once, before
    // the real table is viewed.
    file_view first{};
    if (!get_view(state_, input_, file_.section_offset, elf::section_header_size, on_error_, data_,
                  &first))
      return 0;
    const elf::section_header zero = elf::read_section_header(first.data, order_);
    unmap_view(state_, &first, on_error_, data_);
    if (section_count_ == 0)
      section_count_ = zero.size;
    if (names_index_ == elf::extended_section_index) {
      // With 0xff80 sections, a link of 0x10005 lies outside the table and becomes 0xff05, which
      // fits. The range check below still applies to the result.
      names_index_ = zero.link;
      // Old tools shifted large indexes up by 0x100.
      if (names_index_ >= section_count_ && names_index_ >= 0x10000)
        names_index_ -= 0x100;
    }
  }
  if (section_count_ == 0)
    return 1;
  if (names_index_ >= section_count_) {
    fail("ELF section name out of range");
    return 0;
  }
  // Section 0 is not part of the view.
  const uint64_t count = section_count_ - 1;
  // Comparing with the quotient keeps the multiplication below from overflowing, and the second
  // test does the same for the offset of section 1.
  if (count > input_.size / elf::section_header_size ||
      file_.section_offset > UINT64_MAX - elf::section_header_size) {
    fail_range();
    return 0;
  }
  if (!view(sections, file_.section_offset + elf::section_header_size,
            count * elf::section_header_size))
    return 0;
  // Index 0 is the null section: an empty table that no name fits in.
  if (names_index_ == 0)
    return view(names, 0, 0);
  const elf::section_header table = elf::read_section_header(
      views_[sections].data + (names_index_ - 1) * elf::section_header_size, order_);
  names_size_ = table.size;
  return view(names, table.offset, table.size);
}

// A note that is too short or of another kind is passed over with 1. The result is 0 when the view
// fails or when the request expects another build ID; a mismatch reports no error here, it just
// ends the reading.
int elf_file_reading::read_build_id_note(const elf::section_header &section) {
  if (!view(build_id, section.offset, section.size))
    return 0;
  const unsigned char *note = views_[build_id].data;
  if (section.size < elf::note_header_size + 4)
    return 1;
  // The note is a 12-byte header, the 4-byte name and then the descriptor, which starts at byte
  // 16. In a section of 36 bytes the descriptor may thus have at most 20.
  const uint32_t name_size = order_.u32(note);
  const uint32_t desc_size = order_.u32(note + 4);
  const uint32_t type = order_.u32(note + 8);
  // An empty descriptor is no build ID: nothing could be looked up by it.
  if (type != elf::note_build_id || name_size != 4 ||
      std::memcmp(note + elf::note_header_size, "GNU", 4) != 0 || desc_size == 0 ||
      desc_size > section.size - elf::note_header_size - 4)
    return 1;
  build_id_ = note + elf::note_header_size + 4;
  build_id_size_ = desc_size;
  if (request_.check_build_id &&
      (build_id_size_ != request_.expected_build_id_size ||
       std::memcmp(build_id_, request_.expected_build_id, build_id_size_) != 0))
    return 0;
  return 1;
}

// Views a link section, whose file name ends at its first zero byte. An
// empty name, or one without its zero byte, names nothing: *NAME is then
// empty with a null data pointer.
int elf_file_reading::read_link_name(view_slot slot, const elf::section_header &section,
                                     std::string_view *name) {
  if (!view(slot, section.offset, section.size))
    return 0;
  const std::string_view file = table_string(views_[slot].data, section.size, 0);
  *name = !file.empty() && file.size() < section.size ? file : std::string_view();
  return 1;
}

// Notes what one section offers to the later steps; the first of each kind wins. Sections of no
// interest give 1, while 0 stops the whole reading.
int elf_file_reading::scan_section(const elf::section_header &section, std::string_view name,
                                   uint32_t index) {
  if (section.type == elf::section_symtab && symtab_index_ == 0)
    symtab_index_ = index;
  if (section.type == elf::section_dynsym && dynsym_index_ == 0)
    dynsym_index_ = index;
  // The old form puts a z after the dot: ".zdebug_info" has 12 characters against 11, starts with
  // ".z", and its rest "debug_info" equals the plain name without its dot. The length is compared
  // first, so the substrings stay in bounds.
  for (int i = 0; i < debug_section_count; ++i) {
    const std::string_view wanted = debug_section_names[i];
    debug_section_info *slot = nullptr;
    if (name == wanted)
      slot = &plain_[i];
    else if (name.size() == wanted.size() + 1 && name.substr(0, 2) == ".z" &&
             name.substr(2) == wanted.substr(1))
      slot = &old_form_[i];
    if (slot && !slot->present) {
      *slot = {section.offset, section.size, nullptr, true,
               (section.flags & elf::section_flag_compressed) != 0};
      return 1;
    }
  }
  if (name == ".note.gnu.build-id") {
    // The build ID serves to find a debug file, which a debug file itself does not need; there it
    // is read just to check it against the expected one.
    if ((!request_.debug_file || request_.check_build_id) && !views_[build_id].data)
      return read_build_id_note(section);
  } else if (name == ".gnu_debuglink") {
    // Debug files do not follow links of their own, so one debug file cannot lead to another
    // through them.
    if (request_.debug_file || views_[debuglink].data)
      return 1;
    std::string_view file;
    if (!read_link_name(debuglink, section, &file))
      return 0;
    // The CRC follows the name's zero byte at the next multiple of 4.
    const uint64_t crc_offset = (file.size() + 1 + 3) & ~uint64_t(3);
    // A name of 7 characters takes 8 bytes with its zero, so the CRC is at 8; a name of 8
    // characters puts it at 12, and the section must then have 16 bytes. If the CRC does not fit,
    // the link is ignored.
    if (file.data() && crc_offset + 4 <= section.size) {
      debuglink_.name = file.data();
      std::memcpy(&debuglink_.crc, views_[debuglink].data + crc_offset, 4);
    }
  } else if (name == ".gnu_debugaltlink") {
    if (request_.alternate || views_[altlink].data)
      return 1;
    std::string_view file;
    if (!read_link_name(altlink, section, &file))
      return 0;
    // The rest of the section is the alternate file's build ID.
    if (file.data()) {
      altlink_.name = file.data();
      altlink_.build_id = views_[altlink].data + file.size() + 1;
      // A usable name is shorter than the section, so this cannot wrap; it is 0 when nothing
      // follows the name.
      altlink_.build_id_size = size_t(section.size - file.size() - 1);
    }
  } else if (name == ".gnu_debugdata") {
    if (!request_.debug_file && !views_[debugdata].data) {
      debugdata_size_ = section.size;
      return view(debugdata, section.offset, section.size);
    }
  } else if (name == ".opd" && section.type == elf::section_progbits &&
             file_.machine == elf::machine_ppc64 && (file_.flags & 3) < 2 && !has_opd_) {
    // On ppc64 with these flag values a function symbol gives the address of a descriptor in this
    // section, not of code. read_symbols looks the code address up here.
    if (!view(opd, section.offset, section.size))
      return 0;
    opd_ = {views_[opd].data, section.address, section.size, order_};
    has_opd_ = true;
  }
  return 1;
}

int elf_file_reading::scan_sections() {
  const unsigned char *table = views_[names].data;
  for (uint64_t i = 1; i < section_count_; ++i) {
    const elf::section_header section = elf::read_section_header(
        views_[sections].data + (i - 1) * elf::section_header_size, order_);
    // With an empty name table each section fails this test, since even offset 0 is not below 0.
    if (section.name >= names_size_) {
      fail("ELF section name out of range");
      return 0;
    }
    if (!scan_section(section, table_string(table, names_size_, section.name), uint32_t(i)))
      return 0;
  }
  return 1;
}

// Prefers the full symbol table to the dynamic one and hands the state an array of the functions
// and objects the file defines. It goes through the table twice, first to count and then to fill,
// so that the array is allocated at its exact size. A file with neither table is no failure:
// found_symbols just stays as it was.
int elf_file_reading::read_symbols() {
  const uint32_t index = symtab_index_ ? symtab_index_ : dynsym_index_;
  if (index == 0)
    return 1;
  const unsigned char *headers = views_[sections].data;
  const elf::section_header table =
      elf::read_section_header(headers + (index - 1) * elf::section_header_size, order_);
  // Link 0 must be refused too: section 0 is not in the view, so its header would be looked for
  // before the view's start.
  if (table.link == 0 || table.link >= section_count_) {
    fail("ELF symbol table strtab link out of range");
    return 0;
  }
  const elf::section_header strtab =
      elf::read_section_header(headers + (table.link - 1) * elf::section_header_size, order_);
  if (!view(symbols, table.offset, table.size) || !view(strings, strtab.offset, strtab.size))
    return 0;

  const uint64_t total = table.size / elf::symbol_size;
  const unsigned char *raw = views_[symbols].data;
  auto wanted = [&](const elf::symbol &sym) {
    const unsigned type = sym.info & 0xf;
    // Section 0 marks a symbol that is defined elsewhere and so has no address in this file.
    return (type == elf::symbol_object || type == elf::symbol_function) && sym.section != 0;
  };
  size_t count = 0;
  for (uint64_t i = 0; i < total; ++i)
    if (wanted(elf::read_symbol(raw + i * elf::symbol_size, order_)))
      ++count;

  symbol_table_entry *entries = nullptr;
  if (count) {
    entries = static_cast<symbol_table_entry *>(
        block_alloc(state_, count * sizeof(symbol_table_entry), on_error_, data_));
    if (!entries)
      return 0;
  }
  // A file without a usable .opd of its own falls back on the table of the file that led to it.
  const opd_table *descriptors = has_opd_ ? &opd_ : request_.opd;
  const unsigned char *names_table = views_[strings].data;
  size_t filled = 0;
  for (uint64_t i = 0; i < total; ++i) {
    const elf::symbol sym = elf::read_symbol(raw + i * elf::symbol_size, order_);
    if (!wanted(sym))
      continue;
    // The name must end inside the table, or the callers would read past it.
    if (sym.name >= strtab.size ||
        !std::memchr(names_table + sym.name, 0, size_t(strtab.size - sym.name))) {
      fail("symbol string index out of range");
      block_free(state_, entries, count * sizeof(symbol_table_entry), on_error_, data_);
      return 0;
    }
    uint64_t value = sym.value;
    // With a table of 72 bytes at 0x20000, the value 0x20018 is at offset 24, within the last
    // possible start of 64, and is replaced by the 8 bytes there. Requiring 8 bytes first keeps
    // size - 8 from wrapping. Values outside the table are taken as code addresses already.
    if (descriptors && value >= descriptors->address && descriptors->size >= 8 &&
        value - descriptors->address <= descriptors->size - 8)
      value = descriptors->order.u64(descriptors->data + (value - descriptors->address));
    // The name is not copied but points into the strings view. The base address is added after the
    // descriptor lookup, which works with the file's own addresses.
    entries[filled++] = {reinterpret_cast<const char *>(names_table + sym.name),
                         uintptr_t(value + request_.base_address), size_t(sym.size)};
  }
  release(&views_[symbols]);
  // Also called when nothing was wanted, with a null array and a count of 0. If it fails, the
  // strings view is still in its slot and the destructor releases it.
  if (!add_module_symbols(state_, entries, count, on_error_, data_))
    return 0;
  // The names stay in use for the life of the state.
  views_[strings] = {};
  result_->found_symbols = true;
  return 1;
}

// Reads another file through read_elf_file with this file's base address, so that its symbols and
// lines land at the same addresses. The new reading takes over DESCRIPTOR, which the callers must
// not close afterwards. PATH and EXPECTED are borrowed and must last until it returns.
int elf_file_reading::read_separate_file(int descriptor, const char *path,
                                         const unsigned char *expected, size_t expected_size,
                                         bool check, elf_read_result *into) {
  elf_read_request request{};
  request.path = path;
  request.input = {descriptor, nullptr, 0};
  request.base_address = request_.base_address;
  request.opd = has_opd_ ? &opd_ : request_.opd;
  request.debug_file = true;
  // CHECK is set for an alternate file, which must not look for an alternate of its own; a debug
  // file may, unless it was reached from an alternate.
  request.alternate = request_.alternate || check;
  request.check_build_id = check;
  request.expected_build_id = expected;
  request.expected_build_id_size = expected_size;
  return read_elf_file(state_, request, on_error_, data_, into);
}

// A debug file named by the build ID replaces this file's own debug data.
void elf_file_reading::try_build_id_file(bool *done, int *outcome) {
  char *path = nullptr;
  size_t path_size = 0;
  const int descriptor =
      open_build_id_file(state_, build_id_, build_id_size_, on_error_, data_, &path, &path_size);
  // Without a file DONE stays false and run() tries the debug link next. Once one is open its
  // outcome is final: even a failed reading does not bring back this file's own debug data.
  if (descriptor < 0)
    return;
  *outcome = read_separate_file(descriptor, path, nullptr, 0, false, result_);
  block_free(state_, path, path_size, on_error_, data_);
  *done = true;
}

// The debug-link file replaces this file's own debug data when its CRC
// matches (a stored CRC of 0 is not checked).
void elf_file_reading::try_debuglink_file(bool *done, int *outcome) {
  char *path = nullptr;
  size_t path_size = 0;
  const int descriptor = find_debuglink_file(state_, request_.path, debuglink_.name, on_error_,
                                             data_, &path, &path_size);
  if (descriptor < 0)
    return;
  bool matches = true;
  if (debuglink_.crc != 0) {
    // The CRC covers the whole file, so all of it is mapped for the check. A file that cannot be
    // measured or mapped counts as not matching.
    elf_input whole{descriptor, nullptr, 0};
    file_view contents{};
    matches =
        measure_file(&whole, on_error_, data_) &&
        map_view(state_, descriptor, whole.size, 0, whole.size, on_error_, data_, &contents) &&
        crc32_update(0, contents.data, size_t(whole.size)) == debuglink_.crc;
    if (contents.data)
      unmap_view(state_, &contents, on_error_, data_);
  }
  if (matches) {
    *outcome = read_separate_file(descriptor, path, nullptr, 0, false, result_);
    *done = true;
  } else {
    // Nothing has taken over the descriptor on this path, so it is closed here.
    close_input_file(descriptor, on_error_, data_);
  }
  block_free(state_, path, path_size, on_error_, data_);
}

void elf_file_reading::try_alternate_file(dwarf_module **alternate) {
  char *path = nullptr;
  size_t path_size = 0;
  const int descriptor = find_debuglink_file(state_, request_.path, altlink_.name, on_error_, data_,
                                             &path, &path_size);
  if (descriptor < 0)
    return;
  // A result of its own keeps the alternate's resolver and module from replacing those of the main
  // file. Just the module, through ALTERNATE, and the fact that symbols were found are passed on.
  elf_read_result found{};
  found.lines_resolver = symbols_only_lines;
  // A file with another build ID makes the reading return 0, and ALTERNATE then stays null.
  if (read_separate_file(descriptor, path, altlink_.build_id, altlink_.build_id_size, true,
                         &found) == 1 &&
      found.found_dwarf)
    *alternate = found.dwarf;
  result_->found_symbols |= found.found_symbols;
  block_free(state_, path, path_size, on_error_, data_);
}

// Maps the debug sections, has compressed ones expanded and builds the module from them. Sections
// that cannot be mapped give 0, but missing DWARF, or DWARF that cannot be read, still gives 1:
// the symbols found before remain of use.
int elf_file_reading::read_debug_sections(dwarf_module *alternate) {
  // The old compressed form matters only where the plain one is missing.
  for (int i = 0; i < debug_section_count; ++i)
    if (plain_[i].present)
      old_form_[i].present = false;
  uint64_t low = UINT64_MAX;
  uint64_t high = 0;
  uint64_t total = 0;
  for (int form = 0; form < 2; ++form)
    for (const debug_section_info &section : form ? old_form_ : plain_) {
      if (!section.present)
        continue;
      // Checked before the sum is formed below, as a wrapped end would make the span too short for
      // its sections.
      if (section.size > UINT64_MAX - section.offset) {
        fail_range();
        return 0;
      }
      low = section.offset < low ? section.offset : low;
      high = section.offset + section.size > high ? section.offset + section.size : high;
      total += section.size;
    }
  // No section has lowered LOW, so there is nothing to map.
  if (low == UINT64_MAX) {
    close_descriptor();
    return 1;
  }
  // Sections of 0x100000 bytes in all, spread over 0x25800000, are mapped one by one. With a total
  // of 0x257f8000 the same span has just 0x8000 bytes of other data, less than the slack, and is
  // mapped whole.
  const bool one_by_one = high - low >= huge_span && high - low >= total + span_slack;
  if (!one_by_one && !view(span, low, high - low))
    return 0;
  for (int form = 0; form < 2; ++form) {
    debug_section_info *list = form ? old_form_ : plain_;
    for (int i = 0; i < debug_section_count; ++i) {
      debug_section_info &section = list[i];
      if (!section.present)
        continue;
      if (!one_by_one) {
        section.data = views_[span].data + (section.offset - low);
        continue;
      }
      // One view per section is enough for both forms: the loop at the top left at most one of
      // them present.
      file_view &own = section_views_[i];
      if (!get_view(state_, input_, section.offset, section.size, on_error_, data_, &own))
        return 0;
      section.data = own.data;
    }
  }
  // Everything from here on works on the views.
  close_descriptor();
  // The code after this call looks at plain_ alone, so it has to come before the sections are
  // collected.
  expand_compressed_sections(state_, plain_, old_form_, order_.big_endian, section_views_,
                             on_error_, data_);

  dwarf_sections sections{};
  // Absent sections keep a null pointer and a size of 0.
  for (int i = 0; i < debug_section_count; ++i)
    if (plain_[i].present) {
      sections.data[i] = plain_[i].data;
      sections.size[i] = size_t(plain_[i].size);
    }
  // Without unit data there is nothing to read: the file has no DWARF.
  if (sections.size[debug_info] == 0) {
    free_expanded_sections(state_, plain_, on_error_, data_);
    return 1;
  }
  lines_resolver_fn resolver = nullptr;
  dwarf_module *module = nullptr;
  // The module refers to the section data without copying it, so success makes both the views and
  // the expanded sections outlive this reading. On failure the expanded ones are freed here and
  // the views by the destructor.
  if (build_dwarf_module(state_, request_.base_address, sections, order_.big_endian, alternate,
                         on_error_, data_, &resolver, &module)) {
    result_->lines_resolver = resolver;
    result_->dwarf = module;
    result_->found_dwarf = true;
    keep_debug_views_ = true;
    keep_expanded_sections(state_, plain_, on_error_, data_);
  } else {
    free_expanded_sections(state_, plain_, on_error_, data_);
  }
  return 1;
}

// Returns 1 when the file was read, 0 on failure and -1 for a position-independent executable.
// Symbols are read before any other file is opened, so this file's own remain even when a separate
// file supplies the debug data. That data comes from the first source that works: the build ID
// file, the debug link, the embedded image, then the file's own sections.
int elf_file_reading::run() {
  if (input_.descriptor >= 0 && !measure_file(&input_, on_error_, data_))
    return 0;
  if (!check_identification())
    return 0;
  // The load address of such a file is not in the file itself, so the reading stops before any
  // symbol is added and leaves the descriptor open for the caller.
  if (request_.executable && file_.type == elf::type_dyn) {
    keep_descriptor_ = true;
    return -1;
  }
  if (!read_section_table())
    return 0;
  // A table with nothing but the null section has nothing to scan.
  if (section_count_ > 1 && !scan_sections())
    return 0;
  if (!read_symbols())
    return 0;

  // An image in memory has no descriptor and so does not lead to separate files.
  const bool separate_files = !state_->no_debug_files && input_.descriptor >= 0;
  bool done = false;
  int outcome = 0;
  if (separate_files && build_id_)
    try_build_id_file(&done, &outcome);
  if (!done && separate_files && debuglink_.name)
    try_debuglink_file(&done, &outcome);
  if (done)
    return outcome;
  dwarf_module *alternate = nullptr;
  if (separate_files && altlink_.name)
    try_alternate_file(&alternate);
  const unsigned char *image = nullptr;
  size_t image_size = 0;
  if (views_[debugdata].data && decode_mini_debuginfo(state_, views_[debugdata], debugdata_size_,
                                                      on_error_, data_, &image, &image_size)) {
    // The image is read from memory, so the file is no longer needed.
    close_descriptor();
    // Read as a debug file, so that an image cannot lead to images of its
    // own without end.
    elf_read_request request{};
    request.path = request_.path;
    request.input = {-1, image, image_size};
    request.base_address = request_.base_address;
    request.opd = has_opd_ ? &opd_ : request_.opd;
    request.debug_file = true;
    request.alternate = request_.alternate;
    // Writes into the same result, adding the image's symbols to those already found. The file's
    // own debug sections are not read in this case.
    return read_elf_file(state_, request, on_error_, data_, result_);
  }
  return read_debug_sections(alternate);
}

} // namespace

// Also called from within a reading, for separate files and embedded images. The outer reading
// lives on meanwhile, which keeps the .opd table and the expected build ID it lends valid.
int read_elf_file(backtrace_state *state, const elf_read_request &request, error_callback on_error,
                  void *data, elf_read_result *result) {
  elf_file_reading reading(state, request, on_error, data, result);
  return reading.run();
}

} // namespace framewalk
