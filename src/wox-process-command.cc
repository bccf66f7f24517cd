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
#include "wox-end-additions.h"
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

void read_option(decoded_option &option) {
  option_handlers handlers = driver_option_handlers();
  read_cmdline_option(&global_options, &global_options_set, &option, 0, OPTION_DRIVER, &handlers,
                      global_context);
}

bool x_warning_given;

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

namespace {

void warn_about_x_after_last_input() {
  if (!x_warning_given && n_infiles > 0 && n_infiles == last_language_input_count &&
      spec_language) {
    warning(0, "%<-x %s%> after last input file has no effect", spec_language);
    x_warning_given = true;
  }
}

void harden_link() {
  if (!avoid_linker_hardening && !static_link) {
    append_switch("-pie", 0, nullptr, true, false);
    for (const char *word : {"-z", "now", "-z", "relro"})
      append_input_file(word);
  } else {
    warning(0, "linker hardening options not enabled by %<-fhardened%> because other link "
               "options were specified on the command line");
  }
}

} // namespace

void end_command_line_words() {
  if (active_language_driver->self_specs_done)
    active_language_driver->self_specs_done();
  if (global_options.flag_hardened && user_specs_head)
    harden_link();
  warn_about_x_after_last_input();
}

void process_command(unsigned *decoded_count_in_out, decoded_option **decoded_in_out) {
  exec_prefix = env.getenv("WOX_EXEC_PREFIX");
  n_switches = 0;
  n_infiles = 0;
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
  forget_language_driver_places();
  read_language_driver_options(decoded_count, decoded, read_option, false);

  // A specs file's self spec may yet give words after the command line:
  // what the whole asks of the link then waits for them.
  if (global_options.flag_hardened && !user_specs_head)
    harden_link();
  if (global_options.debug_toggle)
    global_options.debug_info_level = global_options.debug_info_level == 0 ? 2 : 0;

  check_output_name();
  choose_dump_names();
  ignore_pipes_when_saving_temps();
  read_compare_debug_environment();
  add_installation_prefixes();

  if (!user_specs_head)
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
    size_t code =
        switches[i].live_flags & SWITCH_SUPPRESSED
            ? OPTION_COUNT
            : find_option_index(switches[i].name, OPTION_DRIVER | OPTION_COMMON | OPTION_TARGET);
    bool cancelled = false;
    for (unsigned j = 1; j < count && !cancelled; j++)
      cancelled =
          !(decoded[j].errors & ~ERROR_WRONG_LANGUAGE) && option_cancels(decoded[j].code, code);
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
  bool rewritten = kind == self_spec_kind::specs_file && active_language_driver->self_spec_options;
  // The words come after the command line for the language driver too: what
  // it added at the end goes (before a word cancels one of its switches),
  // and its rewrite of the words (with what the end now gets) is read in
  // their place.
  if (rewritten)
    take_back_end_additions();
  if (kind == self_spec_kind::specs_file)
    drop_switches_cancelled_by(decoded, decoded_count);
  if (rewritten) {
    active_language_driver->self_spec_options(&decoded, &decoded_count);
    place_moved_options(decoded_count);
    read_language_driver_options(
        decoded_count, decoded, [](decoded_option &option) { read_self_spec_option(option, true); },
        true);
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
    if (!user_specs_head)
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
