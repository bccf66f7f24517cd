// process_command: from the decoded options to switches, inputs, search
// prefixes and the names of auxiliary files.
#include "build-config.h"
#include "diagnostic-core.h"
#include "opts-handler.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "portability/file-names.h"
#include "portability/relocate.h"
#include "wox-dump-names.h"
#include "wox-env.h"
#include "wox-input-identity.h"
#include "wox-prefix.h"
#include "wox-spec.h"
#include "wox-specs.h"
#include "wox.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const char tool_version[] = "17.0.0";

} // namespace

option_handlers driver_option_handlers() {
  option_handlers handlers = {on_unknown_option, on_wrong_language_option, nullptr, 3, {}};
  handlers.handlers[0] = {driver_handle_option, OPTION_DRIVER};
  handlers.handlers[1] = {common_handle_option, OPTION_COMMON};
  handlers.handlers[2] = {target_handle_option, OPTION_TARGET};
  return handlers;
}

namespace {

bool any_option_is(unsigned count, const decoded_option *decoded,
                   std::initializer_list<size_t> codes) {
  for (unsigned i = 1; i < count; i++)
    for (size_t code : codes)
      if (decoded[i].code == code)
        return true;
  return false;
}

// The prefixes that come with WOX_EXEC_PREFIX or the installation.
void choose_exec_prefixes(const decoded_option *decoded, unsigned count) {
  auto relocate = any_option_is(count, decoded, {OPT_no_canonical_prefixes})
                      ? relocate_directory_prefix_without_links
                      : relocate_directory_prefix;
  libexec_prefix = WOX_STANDARD_LIBEXEC_PREFIX;
  const char *argv0 = decoded[0].argument;
  if (exec_prefix) {
    char *program = asprintf_or_die("%swox", exec_prefix);
    if (char *relocated = relocate(program, WOX_STANDARD_EXEC_PREFIX, WOX_STANDARD_LIBEXEC_PREFIX))
      libexec_prefix = relocated;
    std::free(program);
    return;
  }
  set_owned_exec_prefix(relocate(argv0, WOX_STANDARD_BINDIR_PREFIX, WOX_STANDARD_EXEC_PREFIX));
  if (char *relocated = relocate(argv0, WOX_STANDARD_BINDIR_PREFIX, WOX_STANDARD_LIBEXEC_PREFIX))
    libexec_prefix = relocated;
  if (exec_prefix)
    env.xput(asprintf_or_die("WOX_EXEC_PREFIX=%s", exec_prefix));
}

// Each element of a PATH-like variable as a directory ending in "/".
template <typename Fn> void for_each_path_element(const char *value, Fn fn) {
  if (!value)
    return;
  for (const char *p = value;;) {
    const char *colon = std::strchr(p, ':');
    size_t length = colon ? size_t(colon - p) : std::strlen(p);
    if (length == 0)
      fn(strdup_or_die("./"));
    else if (p[length - 1] == '/')
      fn(strndup_or_die(p, length));
    else
      fn(asprintf_or_die("%.*s/", int(length), p));
    if (!colon)
      return;
    p = colon + 1;
  }
}

void add_environment_prefixes() {
  if (exec_prefix) {
    size_t length = std::strlen(exec_prefix);
    if (length > 9 && !std::strcmp(exec_prefix + length - 9, "/lib/wox/"))
      length -= 9;
    set_std_prefix(exec_prefix, length);
    add_prefix(&exec_prefixes, libexec_prefix, "WOX", prefix_priority::last, 0, false);
    add_prefix(&startfile_prefixes, exec_prefix, "WOX", prefix_priority::last, 0, false);
  }
  for_each_path_element(env.getenv("COMPILER_PATH"), [](char *directory) {
    add_prefix(&exec_prefixes, directory, nullptr, prefix_priority::last, 0, false);
    add_prefix(&include_prefixes, directory, nullptr, prefix_priority::last, 0, false);
    std::free(directory);
  });
  const char *cross = static_spec_text(builtin_specs::spec_cross_compile);
  if (cross && cross[0] == '0')
    for (const char *name : {"LIBRARY_PATH", "LPATH"})
      for_each_path_element(env.getenv(name), [](char *directory) {
        add_prefix(&startfile_prefixes, directory, nullptr, prefix_priority::last, 0, true);
        std::free(directory);
      });
}

// What the options the language driver added at the end of the command
// line did: the inputs (words for the linker) they added, and the -x
// language in force before them.  A self spec's words come after the
// command line, so that is undone before the language driver's rewrite of
// the words is read.
struct end_additions_effect {
  int first_input = 0;
  int end_input = 0;
  const char *language = nullptr;
  int language_input_count = -1;
};
end_additions_effect end_effect;

unsigned language_end_additions() {
  auto count = active_language_driver->end_additions;
  return count ? count() : 0;
}

void note_end_additions_start() {
  end_effect = {n_infiles, n_infiles, spec_language, last_language_input_count};
}

void undo_end_additions() {
  int removed = end_effect.end_input - end_effect.first_input;
  if (removed > 0) {
    std::memmove(infiles + end_effect.first_input, infiles + end_effect.end_input,
                 size_t(n_infiles - end_effect.end_input) * sizeof(input_file_entry));
    n_infiles -= removed;
  }
  spec_language = end_effect.language;
  last_language_input_count = end_effect.language_input_count;
}

// The inputs that each option read as the command line's made, by read
// (the command line, then each self spec's words) and option index, known
// by the address of their names: a language driver can take back those of
// an option it added, wherever later changes moved them.
std::vector<std::vector<std::vector<const char *>>> &read_inputs =
    *new std::vector<std::vector<std::vector<const char *>>>;

// Reads options 1 to COUNT - 1 as the command line's, with READ_OTHER for
// those that are no input; notes where the language driver's additions at
// the end begin.
template <class reader>
void read_options_noting_end(unsigned count, decoded_option *decoded, reader read_other) {
  unsigned end_start = count - std::min(count - 1, language_end_additions());
  std::vector<std::vector<const char *>> &made = read_inputs.emplace_back(count);
  for (unsigned i = 1; i < count; i++) {
    if (i == end_start)
      note_end_additions_start();
    int before = n_infiles;
    if (decoded[i].code == SPECIAL_INPUT_FILE)
      append_input(decoded[i].argument, spec_language, decoded[i].mask & OPTION_DRIVER);
    else
      read_other(decoded[i]);
    for (int k = before; k < n_infiles; k++)
      made[i].push_back(infiles[k].name);
  }
  if (end_start >= count)
    note_end_additions_start();
  end_effect.end_input = n_infiles;
}

void read_option(decoded_option &option) {
  option_handlers handlers = driver_option_handlers();
  read_cmdline_option(&global_options, &global_options_set, &option, 0, OPTION_DRIVER, &handlers,
                      global_context);
}

bool x_warning_given;

void drop_input(int index) {
  std::memmove(infiles + index, infiles + index + 1,
               size_t(n_infiles - index - 1) * sizeof(input_file_entry));
  n_infiles--;
  if (index < end_effect.first_input)
    end_effect.first_input--;
  if (index < end_effect.end_input)
    end_effect.end_input--;
  if (index < last_language_input_count)
    last_language_input_count--;
}

// Said once, when the command line or a self spec ends with a -x language
// that no input follows.
void warn_about_x_after_last_input() {
  if (!x_warning_given && n_infiles > 0 && n_infiles == last_language_input_count &&
      spec_language) {
    warning(0, "%<-x %s%> after last input file has no effect", spec_language);
    x_warning_given = true;
  }
}

void check_output_name() {
  if (!have_o)
    return;
  may_write_name(output_file, written_name::output_option);
  if (!*output_file)
    fatal_error(0, "output filename may not be empty");
}

void ignore_pipes_when_saving_temps() {
  if (save_temps_flag && pipes_requested) {
    warning(0, "%<-pipe%> ignored because %<-save-temps%> specified");
    pipes_requested = false;
  }
}

void read_compare_debug_environment() {
  if (compare_debug == 0) {
    const char *value = env.getenv("WOX_COMPARE_DEBUG");
    if (value && value[0] == '-') {
      compare_debug = 2;
      compare_debug_opt = value;
    } else if (value && *value && std::strcmp(value, "0")) {
      compare_debug = 3;
      compare_debug_opt = "-gtoggle";
    }
  }
  if (compare_debug < 0)
    compare_debug = 0;
}

void add_installation_prefixes() {
  if (!exec_prefix) {
    add_prefix(&exec_prefixes, WOX_STANDARD_LIBEXEC_PREFIX, "WOX", prefix_priority::last, 1, false);
    add_prefix(&exec_prefixes, WOX_STANDARD_LIBEXEC_PREFIX, "OBJTOOLS", prefix_priority::last, 2,
               false);
    add_prefix(&exec_prefixes, WOX_STANDARD_EXEC_PREFIX, "OBJTOOLS", prefix_priority::last, 2,
               false);
    add_prefix(&startfile_prefixes, WOX_STANDARD_EXEC_PREFIX, "OBJTOOLS", prefix_priority::last, 1,
               false);
  }
  char *tool_dir = asprintf_or_die("%s%s/%s/../../../../../%s/",
                                   exec_prefix ? exec_prefix : WOX_STANDARD_EXEC_PREFIX,
                                   WOX_TARGET_MACHINE, tool_version, WOX_TARGET_MACHINE);
  char *bin = asprintf_or_die("%sbin/", tool_dir);
  char *lib = asprintf_or_die("%slib/", tool_dir);
  add_prefix(&exec_prefixes, bin, "OBJTOOLS", prefix_priority::last, 0, false);
  add_prefix(&startfile_prefixes, lib, "OBJTOOLS", prefix_priority::last, 0, true);
  std::free(bin);
  std::free(lib);
  std::free(tool_dir);
}

} // namespace

void drop_inputs_of_read_option(unsigned read, unsigned option) {
  if (read >= read_inputs.size() || option >= read_inputs[read].size())
    return;
  for (const char *name : read_inputs[read][option])
    for (int k = n_infiles - 1; k >= 0; k--)
      if (infiles[k].name == name) {
        drop_input(k);
        break;
      }
  read_inputs[read][option].clear();
}

void process_command(unsigned *decoded_count_in_out, decoded_option **decoded_in_out) {
  exec_prefix = env.getenv("WOX_EXEC_PREFIX");
  n_switches = 0;
  n_infiles = 0;
  read_inputs.clear();
  added_libraries = 0;

  compiler_version = tool_version;
  set_static_spec(builtin_specs::spec_version, compiler_version, false);
  choose_exec_prefixes(*decoded_in_out, *decoded_count_in_out);

  active_language_driver->specific_driver(decoded_in_out, decoded_count_in_out, &added_libraries);
  decoded_option *decoded = *decoded_in_out;
  unsigned decoded_count = *decoded_count_in_out;
  add_environment_prefixes();

  last_language_input_count = -1;
  x_warning_given = false;
  have_c = any_option_is(decoded_count, decoded, {OPT_E, OPT_S, OPT_c});
  read_options_noting_end(decoded_count, decoded, read_option);

  if (global_options.flag_hardened) {
    if (!avoid_linker_hardening && !static_link) {
      append_switch("-pie", 0, nullptr, true, false);
      for (const char *word : {"-z", "now", "-z", "relro"})
        append_input_file(word);
    } else {
      warning(0, "linker hardening options not enabled by %<-fhardened%> because other link "
                 "options were specified on the command line");
    }
  }
  if (global_options.debug_toggle)
    global_options.debug_info_level = global_options.debug_info_level == 0 ? 2 : 0;

  check_output_name();
  choose_dump_names();
  ignore_pipes_when_saving_temps();
  read_compare_debug_environment();
  add_installation_prefixes();

  warn_about_x_after_last_input();

  if (compare_debug == 2 || compare_debug == 3) {
    append_switch(option_concat("-fcompare-debug=", compare_debug_opt, nullptr), 0, nullptr, false,
                  true);
    compare_debug = 1;
  }
  if (n_infiles == 0 && (print_help_list || print_version || print_subprocess_help))
    append_input("help-dummy", "c", false);
  undefined_environment_allowed =
      (verbose_flag && decoded_count == 2) ||
      decoded_count == 1u + unsigned(print_version) + unsigned(print_help_list);
  terminate_switches_and_inputs();
}

namespace {

// One option of a self spec's words.
void read_self_spec_option(decoded_option &option, bool as_command_line) {
  // An option with a fault (a missing argument, a bad value) is reported
  // as on the command line, whatever the option: the cases below would act
  // on its argument.
  if (option.errors) {
    read_option(option);
    return;
  }
  switch (option.code) {
  // Handled once already, when the command line was read.
  case OPT_fcompare_debug_second:
  case OPT_fcompare_debug:
  case OPT_fcompare_debug_:
  case OPT_o:
    append_switch(option.canonical[0], option.canonical_count - 1, option.canonical + 1, false,
                  true);
    if (as_command_line && option.code == OPT_o)
      set_output_file(option.argument);
    break;
  case OPT_E:
  case OPT_S:
  case OPT_c:
    have_c = have_c || as_command_line;
    read_option(option);
    break;
  default:
    read_option(option);
  }
}

// A specs file's self spec's words come after the command line: a switch
// that one of them cancels goes, as pruning the whole command line would
// have dropped it (a second -c, -Wall before -Wno-all).  One a spec already
// suppressed keeps its place in the exported list.
void drop_switches_cancelled_by(const decoded_option *decoded, unsigned count) {
  int kept = 0;
  for (int i = 0; i < n_switches; i++) {
    size_t code = switches[i].live_flags & SWITCH_SUPPRESSED
                      ? OPTION_COUNT
                      : find_option_index(switches[i].name,
                                          OPTION_DRIVER | OPTION_COMMON | OPTION_TARGET);
    bool cancelled = false;
    for (unsigned j = 1; j < count && !cancelled; j++)
      cancelled = !(decoded[j].errors & ~ERROR_WRONG_LANGUAGE) &&
                  option_cancels(decoded[j].code, code);
    if (cancelled)
      std::free(switches[i].arguments);
    else
      switches[kept++] = switches[i];
  }
  if (kept != n_switches) {
    n_switches = kept;
    forget_switch_index();
  }
}

} // namespace

void apply_self_spec_words(const char *const *words, unsigned count, self_spec_kind kind) {
  bool as_command_line = kind != self_spec_kind::compare_debug;
  std::vector<const char *> argv = {""};
  argv.insert(argv.end(), words, words + count);
  argv.push_back(nullptr);
  decoded_option *decoded;
  unsigned decoded_count;
  decode_argv_options(unsigned(argv.size() - 1), argv.data(), OPTION_DRIVER, &decoded,
                      &decoded_count);
  for (unsigned i = 1; i < decoded_count; i++)
    if (decoded[i].code == SPECIAL_INPUT_FILE) {
      if (!std::strcmp(decoded[i].argument, "-"))
        fatal_error(0, "spec-generated switch is just %<-%>");
      fatal_error(0, "switch %qs does not start with %<-%>", decoded[i].argument);
    }
  if (kind == self_spec_kind::specs_file)
    drop_switches_cancelled_by(decoded, decoded_count);
  if (kind == self_spec_kind::specs_file && active_language_driver->self_spec_options) {
    // The words come after the command line for the language driver too:
    // what it added at the end goes, and its rewrite of the words (with
    // what the end now gets) is read in their place.
    active_language_driver->self_spec_options(&decoded, &decoded_count);
    undo_end_additions();
    read_options_noting_end(decoded_count, decoded,
                            [](decoded_option &option) { read_self_spec_option(option, true); });
  } else {
    for (unsigned i = 1; i < decoded_count; i++)
      read_self_spec_option(decoded[i], as_command_line);
  }
  std::free(decoded);
  terminate_switches_and_inputs();
  // What the command line decided from these options is decided again,
  // now with the self spec's words among them.
  if (as_command_line) {
    check_output_name();
    choose_dump_names();
    ignore_pipes_when_saving_temps();
    warn_about_x_after_last_input();
  }
}

void apply_self_specs(const char *spec, self_spec_kind kind) {
  const char **words;
  unsigned count;
  if (evaluate_self_spec(spec, &words, &count) < 0)
    return;
  for (int i = 0; i < n_switches; i++)
    if (switches[i].live_flags & SWITCH_SUPPRESSED)
      switches[i].live_flags |= SWITCH_SUPPRESSED_FOR_GOOD;
  if (count) {
    apply_self_spec_words(words, count, kind);
    // A switch found live before these words came may be cancelled by one
    // of them: its liveness is worked out again when next asked.
    for (int i = 0; i < n_switches; i++)
      switches[i].live_flags &= ~(SWITCH_LIVE | SWITCH_CANCELLED);
  }
  std::free(words);
}
