// Least form of the specs set-up until the specs-file reader lands: the
// store holds the built-in rows as the data defines them (no rewrites),
// no specs file is read and no self spec is applied, but every switch that
// some spec names is marked, so that only unknown options are reported.
#include "portability/alloc-or-die.h"
#include "wox-compilers.h"
#include "wox-specs.h"
#include "wox.h"

#include <cstdio>
#include <cstring>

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
};

static_spec static_rows[static_spec_count];
static_spec asm_cpu_row;
static_spec *spec_list_head;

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

} // namespace

const char *link_command_spec = builtin_specs::link_command;

const char *static_spec_text(builtin_specs::static_spec_id id) {
  return static_rows[id].text;
}

void set_static_spec(builtin_specs::static_spec_id id, const char *text, bool allocated) {
  static_spec &row = static_rows[id];
  if (row.allocated)
    std::free(const_cast<char *>(row.text));
  row.text = text;
  row.allocated = allocated;
}

bool specs_installed() {
  return spec_list_head != nullptr;
}

void install_builtin_specs() {
  if (verbose_flag)
    std::fputs("Using built-in specs.\n", stderr);
  asm_cpu_row = {"asm_cpu_spec", builtin_specs::asm_cpu_spec, nullptr, 12, false,
                 false,          builtin_specs::asm_cpu_spec};
  for (int i = 0; i + 1 < static_spec_count; i++)
    static_rows[i].next = &static_rows[i + 1];
  static_rows[static_spec_count - 1].next = &asm_cpu_row;
  spec_list_head = &static_rows[0];
}

void print_specs() {
  for (const static_spec *spec = spec_list_head; spec; spec = spec->next)
    std::printf("*%s:\n%s\n\n", spec->name, spec->text ? spec->text : "");
  if (link_command_spec)
    std::printf("*link_command:\n%s\n\n", link_command_spec);
}

void configure_specs(unsigned *decoded_count, decoded_option **decoded) {
  process_command(decoded_count, decoded);
  init_compilers_table();
  if (!specs_installed())
    install_builtin_specs();
  for (int i = 0; i < n_compilers; i++)
    mark_switches_in_spec_text(compilers[i].spec, false);
  for (const static_spec *spec = spec_list_head; spec; spec = spec->next)
    if (spec->text)
      mark_switches_in_spec_text(spec->text, spec->user_defined);
  mark_switches_in_spec_text(link_command_spec, false);
}
