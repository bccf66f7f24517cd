// The named specs: the built-in rows, the rows specs files add, and their
// printing.
#include "wox-specs.h"
#include "diagnostic-core.h"
#include "portability/alloc-or-die.h"
#include "wox-spec-texts.h"
#include "wox.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

using builtin_specs::static_spec_count;

namespace {

struct static_spec {
  const char *name;
  const char *text;
  static_spec *next;
  int name_length;
  bool user_defined;
  bool allocated;
  const char *default_text;
  // For a text this file made (allocated): its length and the size of its
  // block, which '+' appends fill before they move it; 0 when unknown.
  size_t length = 0;
  size_t capacity = 0;
};

static_spec static_rows[static_spec_count];
static_spec *asm_cpu_row;
static_spec *spec_list_head;
// The link command a specs file set, if any.
char *owned_link_command;
// The nodes of the list by name: specs files may define many specs, and a
// walk of the list for every definition and lookup would cost their square.
// Open addressing keeps a lookup to one or two reads of the slot array,
// which tells most names apart by their hash without reading the node.
class spec_name_index {
public:
  static_spec *find(std::string_view name) const {
    return m_slots.empty() ? nullptr : m_slots[probe(hash_of(name), name)].spec;
  }
  // A later node of the same name replaces the earlier one.
  void add(static_spec *spec) {
    std::string_view name(spec->name, size_t(spec->name_length));
    slot &s = claim(name);
    s.spec = spec;
  }
  // The node named NAME, or the one MAKE makes when there is none.
  template <class make_spec> static_spec *find_or_add(std::string_view name, make_spec make) {
    slot &s = claim(name);
    if (!s.spec)
      s.spec = make();
    return s.spec;
  }
  void clear() {
    m_slots.clear();
    m_mask = 0;
    m_count = 0;
  }

private:
  struct slot {
    size_t hash;
    static_spec *spec; // null when the slot is free
  };
  static size_t hash_of(std::string_view name) { return std::hash<std::string_view>{}(name); }
  // The slot holding NAME, or the free slot where it would go.
  size_t probe(size_t hash, std::string_view name) const {
    size_t i = hash & m_mask;
    for (; m_slots[i].spec; i = (i + 1) & m_mask)
      if (m_slots[i].hash == hash &&
          std::string_view(m_slots[i].spec->name, size_t(m_slots[i].spec->name_length)) == name)
        break;
    return i;
  }
  // The slot for NAME, taken for it if it was free (its spec still null).
  slot &claim(std::string_view name) {
    if ((m_count + 1) * 4 > m_slots.size() * 3)
      grow();
    size_t hash = hash_of(name);
    slot &s = m_slots[probe(hash, name)];
    if (!s.spec) {
      s.hash = hash;
      m_count++;
    }
    return s;
  }
  void grow() {
    std::vector<slot> old(std::max<size_t>(64, m_slots.size() * 2));
    old.swap(m_slots);
    m_mask = m_slots.size() - 1;
    for (const slot &s : old) {
      if (!s.spec)
        continue;
      size_t i = s.hash & m_mask;
      while (m_slots[i].spec)
        i = (i + 1) & m_mask;
      m_slots[i] = s;
    }
  }
  std::vector<slot> m_slots;
  size_t m_mask = 0;
  size_t m_count = 0;
};

spec_name_index &spec_index = *new spec_name_index;

void index_spec(static_spec *spec) {
  spec_index.add(spec);
}

// Fills the rows from the built-in data before main runs.
[[maybe_unused]] const bool defaults_ready = [] {
  for (int i = 0; i < static_spec_count; i++) {
    const char *name = builtin_specs::static_spec_names[i];
    static_rows[i] = {
        name,  builtin_specs::static_spec_texts[i], nullptr, int(std::strlen(name)), false,
        false, builtin_specs::static_spec_texts[i]};
  }
  return true;
}();

void link_static_rows() {
  for (int i = 0; i + 1 < static_spec_count; i++)
    static_rows[i].next = &static_rows[i + 1];
  spec_list_head = &static_rows[0];
  spec_index.clear();
  for (static_spec &row : static_rows)
    index_spec(&row);
}

static_spec *find_spec(const char *name, size_t length) {
  return spec_index.find(std::string_view(name, length));
}

void replace_text(static_spec *spec, const char *text, bool allocated) {
  if (spec->allocated)
    retire_spec_text(const_cast<char *>(spec->text));
  spec->text = text;
  spec->allocated = allocated;
  spec->length = spec->capacity = 0;
}

// Appends MORE to the text of SPEC.  A specs file may append to one spec
// many times: the block grows by doubling, so that N appends cost N times
// one.  A block that a spec being evaluated reads is left as it is.
void append_text(static_spec *spec, const char *more) {
  const char *old = spec->text ? spec->text : "";
  const size_t old_length = spec->capacity ? spec->length : std::strlen(old);
  const size_t more_length = std::strlen(more);
  const size_t length = old_length + more_length;
  char *block = const_cast<char *>(spec->text);
  // MORE may come from the block itself, which growing would move.
  const bool growable = spec->allocated && spec->capacity &&
                        !(std::less_equal<const char *>()(old, more) &&
                          std::less<const char *>()(more, old + spec->capacity)) &&
                        !spec_text_being_read(block, old_length);
  if (growable && length < spec->capacity) {
    std::memcpy(block + old_length, more, more_length + 1);
    spec->length = length;
    return;
  }
  const size_t capacity = std::max(length + 1, 2 * (old_length + 1));
  if (growable) {
    block = static_cast<char *>(realloc_or_die(block, capacity));
  } else {
    block = static_cast<char *>(malloc_or_die(capacity));
    std::memcpy(block, old, old_length);
    replace_text(spec, block, true);
  }
  std::memcpy(block + old_length, more, more_length + 1);
  spec->text = block;
  spec->allocated = true;
  spec->length = length;
  spec->capacity = capacity;
}

void append_libwox_spec_choice(std::string &out, const char *static_library,
                               const char *exception_library) {
  out += "%{static|static-libwox|static-pie:";
  out += static_library;
  out += " ";
  out += exception_library;
  out += "}%{!static:%{!static-libwox:%{!static-pie:%{!shared-libwox:";
  out += static_library;
  out += " -lwox_s_asneeded}%{shared-libwox:-lwox_s%{!shared: ";
  out += static_library;
  out += "}}}}}";
}

char *rewrite_libwox(const char *text) {
  std::string out;
  bool word_start = true;
  for (const char *p = text; *p;) {
    if (word_start && !std::strncmp(p, "-lwox", 5)) {
      append_libwox_spec_choice(out, "-lwox", "-lwox_eh");
      p += 5;
    } else if (word_start && !std::strncmp(p, "libwox.a%s", 10)) {
      append_libwox_spec_choice(out, "libwox.a%s", "libwox_eh.a%s");
      p += 10;
    }
    if (!*p)
      break;
    word_start = *p == ' ';
    out += *p++;
  }
  return strdup_or_die(out.c_str());
}

} // namespace

const char *link_command_spec = builtin_specs::link_command;

const char *static_spec_text(builtin_specs::static_spec_id id) {
  return static_rows[id].text;
}

void set_static_spec(builtin_specs::static_spec_id id, const char *text, bool allocated) {
  replace_text(&static_rows[id], text, allocated);
}

const char *lookup_named_spec(const char *name, size_t length) {
  static_spec *spec = find_spec(name, length);
  return spec ? spec->text : nullptr;
}

bool specs_installed() {
  return spec_list_head != nullptr;
}

void define_named_spec(const char *name, const char *text, bool user) {
  if (!spec_list_head)
    link_static_rows();
  size_t length = std::strlen(name);
  static_spec *spec = spec_index.find_or_add(std::string_view(name, length), [&] {
    spec_list_head = new static_spec{
        strdup_or_die(name), nullptr, spec_list_head, int(length), false, false, nullptr};
    return spec_list_head;
  });
  if (text[0] == '+' && std::strchr(" \t\n\v\f\r", text[1]) && text[1])
    append_text(spec, text + 1);
  else
    replace_text(spec, strdup_or_die(text), true);
  spec->user_defined = user;
}

void install_builtin_specs() {
  if (verbose_flag)
    std::fputs("Using built-in specs.\n", stderr);
  asm_cpu_row = new static_spec{"asm_cpu_spec", builtin_specs::asm_cpu_spec, nullptr, 12, false,
                                false,          builtin_specs::asm_cpu_spec};
  link_static_rows();
  static_rows[static_spec_count - 1].next = asm_cpu_row;
  index_spec(asm_cpu_row);
  static_spec &libwox = static_rows[builtin_specs::spec_libwox];
  replace_text(&libwox, rewrite_libwox(libwox.text ? libwox.text : ""), true);
  static_spec &link = static_rows[builtin_specs::spec_link];
  replace_text(
      &link,
      asprintf_or_die("%%{!static|static-pie:--eh-frame-hdr} %s", link.text ? link.text : ""),
      true);
}

void reset_named_specs() {
  for (static_spec *spec = spec_list_head; spec;) {
    static_spec *next = spec->next;
    bool static_row = spec >= static_rows && spec < static_rows + static_spec_count;
    if (!static_row) {
      replace_text(spec, nullptr, false);
      if (spec != asm_cpu_row)
        std::free(const_cast<char *>(spec->name));
      delete spec;
    }
    spec = next;
  }
  asm_cpu_row = nullptr;
  for (static_spec &row : static_rows) {
    replace_text(&row, row.default_text, false);
    row.next = nullptr;
    row.user_defined = false;
  }
  spec_list_head = nullptr;
  spec_index.clear();
  retire_spec_text(owned_link_command);
  owned_link_command = nullptr;
  link_command_spec = builtin_specs::link_command;
}

void print_specs() {
  for (const static_spec *spec = spec_list_head; spec; spec = spec->next)
    std::printf("*%s:\n%s\n\n", spec->name, spec->text ? spec->text : "");
  if (link_command_spec)
    std::printf("*link_command:\n%s\n\n", link_command_spec);
}

void set_link_command_spec(char *text) {
  retire_spec_text(owned_link_command);
  owned_link_command = text;
  link_command_spec = text;
}

void rename_named_spec(const char *old_name, const char *new_name, const char *path, bool user) {
  static_spec *old_spec = find_spec(old_name, std::strlen(old_name));
  if (!old_spec)
    fatal_error(0, "specs %s spec was not found to be renamed", old_name);
  if (!std::strcmp(old_name, new_name))
    return;
  if (find_spec(new_name, std::strlen(new_name)))
    fatal_error(0, "%s: attempt to rename spec %qs to already defined spec %qs", path, old_name,
                new_name);
  if (verbose_flag)
    std::fprintf(stderr, "rename spec %s to %s\n", old_name, new_name);
  define_named_spec(new_name, old_spec->text ? old_spec->text : "", user);
  replace_text(old_spec, "", false);
}

void for_each_named_spec(void (*visit)(const char *name, const char *text, bool user)) {
  for (const static_spec *spec = spec_list_head; spec; spec = spec->next)
    visit(spec->name, spec->text, spec->user_defined);
}
