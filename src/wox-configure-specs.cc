// The set-up sequence of the specs, run once the command line is read.
#include "build-config.h"
#include "diagnostic-core.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "wox-compare-debug.h"
#include "wox-compilers.h"
#include "wox-dump-names.h"
#include "wox-env.h"
#include "wox-multilib.h"
#include "wox-prefix.h"
#include "wox-print.h"
#include "wox-spec.h"
#include "wox-specs.h"
#include "wox.h"

#include <cstring>
#include <unistd.h>

// Both stay null unless their spec gives exactly one word.
const char *target_sysroot_suffix;
const char *target_sysroot_hdrs_suffix;

namespace {

// Evaluates a one-word spec such as the sysroot suffix specs.
const char *single_word_of(builtin_specs::static_spec_id id) {
  // Null stands for every case without a usable word: no text, suffixes turned off, a failed
  // evaluation, no word, or several words, which is also an error. Otherwise the result is a heap
  // copy that outlives the next evaluation.
  const char *text = static_spec_text(id);
  if (!text || !*text || no_sysroot_suffix)
    return nullptr;
  if (evaluate_spec(text, nullptr) != 0)
    return nullptr;
  if (spec_argument_vector.size() > 1) {
    if (id == builtin_specs::spec_sysroot_suffix_spec)
      error("spec failure: more than one argument to %<SYSROOT_SUFFIX_SPEC%>");
    else
      error("spec failure: more than one argument to %<SYSROOT_HEADERS_SUFFIX_SPEC%>");
    return nullptr;
  }
  return spec_argument_vector.empty() ? nullptr : strdup_or_die(spec_argument_vector[0]);
}

// The environment variable replaces the built-in prefix entirely; an empty value counts as set.
const char *executables_prefix() {
  const char *value = env.getenv("WOX_EXEC_PREFIX");
  return value ? value : WOX_STANDARD_EXEC_PREFIX;
}

// A startfile prefix spec that evaluates without failure replaces all the defaults below, even if
// it gives no words. Otherwise the defaults are added for a native driver or when there is a
// system root; a cross driver without one gets none.
void add_startfile_prefixes() {
  const char *spec = static_spec_text(builtin_specs::spec_startfile_prefix_spec);
  if (spec && *spec && evaluate_spec(spec, nullptr) == 0 && do_spec_1(" ", false, nullptr) == 0) {
    // The prefix list keeps copies of its own; the words stay the
    // evaluation's until the next one.
    for (const char *word : spec_argument_vector)
      add_sysroot_prefix(word, "OBJTOOLS");
    return;
  }
  // Only the exact text "0" means native; a missing spec counts as cross.
  const char *cross = static_spec_text(builtin_specs::spec_cross_compile);
  bool native = cross && !std::strcmp(cross, "0");
  if (!native && !target_system_root)
    return;
  for (auto id :
       {builtin_specs::spec_md_startfile_prefix, builtin_specs::spec_md_startfile_prefix_1}) {
    const char *text = static_spec_text(id);
    if (text && *text)
      add_sysroot_prefix(text, "WOX");
  }
  if (native) {
    char *directory = asprintf_or_die("%s%s%s", executables_prefix(), target_version_dir,
                                      WOX_STANDARD_STARTFILE_PREFIX);
    insert_prefix(&startfile_prefixes, directory, nullptr, 1, 0, 1);
    std::free(directory);
  }
  add_sysroot_prefix("/lib/", "OBJTOOLS");
  add_sysroot_prefix("/usr/lib/", "OBJTOOLS");
}

// Callback for for_each_named_spec that picks out the one spec called "self_spec" and passes over
// one without text.
void apply_named_self_spec(const char *name, const char *text, bool) {
  if (!std::strcmp(name, "self_spec") && text)
    apply_self_specs(text, self_spec_kind::specs_file);
}

void mark_named_spec(const char *, const char *text, bool user) {
  if (text)
    mark_switches_in_spec_text(text, user);
}

// The switch sets of the two compilations of -fcompare-debug: the one not
// in use waits here.
struct switch_set {
  driver_switch *array;
  int count;
  int allocated;
};
// Empty until prepare_compare_debug_switches fills it, and it is not filled when
// compare_debug_second is set.
switch_set waiting_switch_set;

switch_set current_switch_set() {
  return {switches, n_switches, n_switches_alloc};
}

// Moves only the pointer and counts. The set that was current must already be held elsewhere, or
// its array is lost.
void make_current(const switch_set &set) {
  switches = set.array;
  n_switches = set.count;
  n_switches_alloc = set.allocated;
}

// Each set owns its switches' argument lists, so that each can be freed on
// its own.
switch_set copy_of_current_switches() {
  // The copy keeps the full allocated capacity, so n_switches_alloc still holds for it when
  // switches are added. One entry past the last switch is copied too, so the capacity must be at
  // least n_switches + 1.
  auto *array = static_cast<driver_switch *>(
      malloc_or_die(uint64_t(n_switches_alloc) * sizeof(driver_switch)));
  std::memcpy(array, switches, (size_t(n_switches) + 1) * sizeof(driver_switch));
  for (int i = 0; i < n_switches; i++) {
    const char **arguments = array[i].arguments;
    if (!arguments)
      continue;
    // The list ends with a null that is copied as well: two arguments make three pointers. The
    // argument strings themselves stay shared between the sets.
    size_t count = 0;
    while (arguments[count])
      count++;
    auto *copy = static_cast<const char **>(malloc_or_die(sizeof(char *) * (count + 1)));
    std::memcpy(copy, arguments, sizeof(char *) * (count + 1));
    array[i].arguments = copy;
  }
  return {array, n_switches, n_switches_alloc};
}

} // namespace

// The second compilation drops the outputs and dumps of the first and
// writes a throw-away file; its switches are prepared once, here.
void prepare_compare_debug_switches() {
  // The same self spec runs on two sets, told apart by the sign of compare_debug. With a value of
  // 1, the original set is processed at 1 and kept in FIRST, the copy is processed at -1 and set
  // waiting, and then the sign and the first set are restored. With compare_debug_second, only the
  // negative pass runs, on the current set, and the sign stays negative.
  const char *self_spec = "%:compare-debug-self-opt()";
  switch_set first{};
  if (!compare_debug_second) {
    // Copied before the self spec runs, so that the second compilation starts from switches the
    // first pass has not changed.
    switch_set saved = copy_of_current_switches();
    apply_self_specs(self_spec, self_spec_kind::compare_debug);
    first = current_switch_set();
    make_current(saved);
  }
  compare_debug = -compare_debug;
  // Saving temporaries is off only while the second compilation's self spec is evaluated.
  int save_temps = save_temps_flag;
  save_temps_flag = 0;
  apply_self_specs(self_spec, self_spec_kind::compare_debug);
  save_temps_flag = save_temps;
  if (!compare_debug_second) {
    waiting_switch_set = current_switch_set();
    compare_debug = -compare_debug;
    make_current(first);
  }
}

// Frees the argument lists and the array but not the shared strings. Resetting the set makes a
// repeated call do nothing.
void free_waiting_compare_debug_switches() {
  for (int i = 0; i < waiting_switch_set.count; i++)
    std::free(waiting_switch_set.array[i].arguments);
  std::free(waiting_switch_set.array);
  waiting_switch_set = {};
}

// Exchanges the sets without copying, so a second call restores the first state. The sign of
// compare_debug is left alone.
void swap_compare_debug_switches() {
  switch_set current = current_switch_set();
  make_current(waiting_switch_set);
  waiting_switch_set = current;
}

void mark_switches_named_in_specs() {
  for (int i = 0; i < n_compilers; i++)
    if (compiler_row(i).spec)
      mark_switches_in_spec_text(compiler_row(i).spec, false);
  for_each_named_spec(mark_named_spec);
  mark_switches_in_spec_text(link_command_spec, false);
}

// Each step builds on the ones before: installed or built-in specs, the machine's specs file, self
// specs, sysroot and startfile prefixes, then the user's specs files. The compare-debug sets, the
// marking of switches and the multilib choice come last, so that they work on the specs and
// switches all of these leave.
void configure_specs(unsigned *decoded_count, decoded_option **decoded) {
  process_command(decoded_count, decoded);
  init_compilers_table();
  target_version_dir = WOX_TARGET_MACHINE "/17.0.0/";
  target_dir = WOX_TARGET_MACHINE "/";
  target_tool_prefix = WOX_TARGET_MACHINE "-";

  // A result of plain "specs" is treated like no installed file, and the built-in specs are then
  // used unless specs are already installed.
  char *installed = find_file_in_prefixes(&startfile_prefixes, "specs", true);
  if (installed && std::strcmp(installed, "specs"))
    load_specs_file(installed, true, false);
  else if (!specs_installed())
    install_builtin_specs();
  std::free(installed);

  char *machine_specs = asprintf_or_die("%s%sspecs", executables_prefix(), target_dir);
  if (access(machine_specs, R_OK) == 0)
    load_specs_file(machine_specs, true, false);
  std::free(machine_specs);

  for (const char *spec : builtin_specs::self_specs)
    apply_self_specs(spec);

  const char *cross = static_spec_text(builtin_specs::spec_cross_compile);
  const char *md_exec = static_spec_text(builtin_specs::spec_md_exec_prefix);
  if (cross && !std::strcmp(cross, "0") && md_exec && *md_exec)
    insert_prefix(&exec_prefixes, md_exec, "WOX", 1, 0, 0);

  if (const char *suffix = single_word_of(builtin_specs::spec_sysroot_suffix_spec))
    target_sysroot_suffix = suffix;
  // The doubled percent sign yields a single one: a link spec "-x" becomes "%(sysroot_spec) -x".
  // The old text is copied into the new one before the spec is redefined.
  if (target_system_root) {
    const char *link = static_spec_text(builtin_specs::spec_link);
    char *text = asprintf_or_die("%%(sysroot_spec) %s", link ? link : "");
    define_named_spec("link", text, false);
    std::free(text);
  }
  if (const char *suffix = single_word_of(builtin_specs::spec_sysroot_hdrs_suffix_spec))
    target_sysroot_hdrs_suffix = suffix;
  add_startfile_prefixes();

  // Searched for along the startfile prefixes, so this has to follow add_startfile_prefixes. A
  // file not found there is opened under the name as given.
  for (const user_specs_node *node = user_specs_head; node; node = node->next) {
    char *found = find_file_in_prefixes(&startfile_prefixes, node->file_name, true);
    load_specs_file(found ? found : node->file_name, false, true);
    std::free(found);
  }
  // Runs after the user's files are loaded, so that a self_spec they define is applied too.
  for_each_named_spec(apply_named_self_spec);
  end_command_line_words();
  if (compare_debug)
    prepare_compare_debug_switches();

  if (exec_prefix)
    set_owned_exec_prefix(asprintf_or_die("%s%s", exec_prefix, target_version_dir));

  // Has to follow the last specs file, since files can add compiler rows and named specs whose
  // switches must be marked as well.
  mark_switches_named_in_specs();
  select_multilib_directories();
}
