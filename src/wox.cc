// The driver's main flow: the fixed order of steps from the command line to
// the exit status.
#include "build-config.h"
#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "opts-jobserver.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "portability/response-files.h"
#include "portability/temp-files.h"
#include "wox-compare-debug.h"
#include "wox-compilers.h"
#include "wox-doc-urls.h"
#include "wox-driver.h"
#include "wox-dump-names.h"
#include "wox-env.h"
#include "wox-input-identity.h"
#include "wox-multilib.h"
#include "wox-prefix.h"
#include "wox-print.h"
#include "wox-spec.h"
#include "wox-specs.h"
#include "wox-temp-files.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

int signal_count;
// Starts at 1 because compute_exit_code returns it as it stands under pass_exit_codes: an error
// that raised no higher status must still not end in 0.
int greatest_status = 1;
int execution_count;
const char **outfiles;
char *explicit_link_files;

bool combine_inputs;

namespace {

// A reference to a heap object has no destructor run at exit, so names still held in output slots
// stay readable by code that runs during exit.
std::vector<char *> &kept_output_names = *new std::vector<char *>;

// The argument vector after @file expansion; the decoded options point into
// it for the whole run.
char **expanded_argv;

bool language_set_and_real(const char *language) {
  return language && language[0] != '*';
}

// The second compilation of -fcompare-debug and the comparison of the two
// dumps; true when either failed.
bool compile_second_time(int i) {
  if (verbose_flag)
    inform(location_t(0), "recompiling with %<-fcompare-debug%>");
  // The sign of compare_debug tells the two compilations apart: 1 becomes -1 for this do_spec and
  // is 1 again after it. Sign and switch sets are both put back before the result is looked at, so
  // a failed recompilation leaves the same state as a good one.
  compare_debug = -compare_debug;
  swap_compare_debug_switches();
  int value = do_spec(current_compiler->spec);
  compare_debug = -compare_debug;
  swap_compare_debug_switches();
  bool failed = value < 0;
  if (failed)
    error("during %<-fcompare-debug%> recompilation");
  const char *first = compare_debug_dump_name(0);
  const char *second = compare_debug_dump_name(1);
  // compile_input has already seen that the first name exists. The second must exist and differ,
  // or a dump would be compared with itself and always match.
  wox_assert(second && std::strcmp(first, second) != 0);
  if (verbose_flag)
    inform(location_t(0), "comparing final insns dumps");
  if (!compare_debug_dumps(infiles[i].name, first, second))
    failed = true;
  return failed;
}

// Runs the compilers-table row of input I; true when the input failed.
bool compile_input(int i) {
  const char *spec = current_compiler->spec;
  // A spec that starts with '#' holds a compiler's name instead of commands: "#Foo" reports "Foo
  // compiler not installed on this system". The input is then left unmarked as compiled.
  if (spec[0] == '#') {
    error("%s: %s compiler not installed on this system", infiles[i].name, spec + 1);
    return true;
  }
  // Dump names are dropped before and after each input, so the test of name 0 below sees only a
  // dump that this input's own compilation recorded.
  if (compare_debug)
    forget_compare_debug_dumps();
  int value = do_spec(spec);
  // Set even when the spec failed; do_spec_on_infiles passes over inputs that carry this mark.
  infiles[i].compiled = true;
  bool failed = value < 0;
  if (!failed && compare_debug && compare_debug_dump_name(0))
    failed = compile_second_time(i);
  if (compare_debug)
    forget_compare_debug_dumps();
  return failed;
}

} // namespace

compiler_driver::compiler_driver(const language_driver &language, bool can_restore_env,
                                 bool debug) {
  active_language_driver = &language;
  env.init(can_restore_env, debug);
  m_option_proposer.set_acceptance_filter(find_accepted_spellings);
}

// The pointer is nulled because reset_driver_state frees the same array; whichever runs second
// then frees null, which does nothing.
compiler_driver::~compiler_driver() {
  std::free(explicit_link_files);
  explicit_link_files = nullptr;
  std::free(m_decoded_options);
}

// The early returns skip finish_run, so whatever temporary files exist by then are left to the
// exit handler that init_global_state registers. Completion and print requests give 0 before the
// inputs are checked, so they work without an input file.
int compiler_driver::run(int argc, const char **argv) {
  record_program_name(argv[0]);
  char **args = const_cast<char **>(argv);
  expand_response_files(&argc, &args);
  // Expansion may have put a new array in args; without this, the decoding below would still see
  // the unexpanded @file words.
  argv = const_cast<const char **>(args);
  decode_command_line(argc, argv);
  init_global_state();
  build_multilib_option_strings();
  configure_specs(&m_decoded_options_count, &m_decoded_options);
  if (!assembler_options.is_empty())
    export_assembler_options();
  export_driver_path(argv[0]);
  if (!have_c)
    export_lto_runner_path();
  export_offload_targets();
  report_unrecognized_options(m_option_proposer);
  if (completion_text) {
    m_option_proposer.print_completions(completion_text);
    return 0;
  }
  if (handle_print_requests())
    return 0;
  if (check_input_files())
    return compute_exit_code();
  do_spec_on_infiles();
  maybe_run_linker(argv[0]);
  finish_run();
  return compute_exit_code();
}

// "/usr/bin/wox" gives "wox", and a name without a slash is used whole. progname points into argv0
// rather than at a copy, so argv0 must outlive its use.
void compiler_driver::record_program_name(const char *argv0) const {
  const char *slash = std::strrchr(argv0, '/');
  progname = slash ? slash + 1 : argv0;
  set_message_program_name(progname);
}

void compiler_driver::expand_response_files(int *argc, char ***argv) const {
  char **before = *argv;
  expand_argument_files(argc, argv);
  had_response_files = *argv != before;
  if (had_response_files)
    expanded_argv = *argv;
}

void compiler_driver::decode_command_line(int argc, const char **argv) {
  init_option_obstack();
  init_options_struct(&global_options, &global_options_set);
  decode_argv_options(unsigned(argc), argv, OPTION_DRIVER, &m_decoded_options,
                      &m_decoded_options_count);
}

void compiler_driver::init_global_state() const {
  global_context->initialize(OPTION_COUNT);
  global_context->apply_color_mode(-1);
  global_context->apply_url_mode(-1);
  global_context->push_owned_urlifier(make_doc_urlifier(0).release());
  // Registered before any temporary file is made, so that a fatal error that exits later still
  // removes the files on the always list.
  if (atexit(remove_temp_files) != 0)
    fatal_error(0, "atexit failed");
  install_fatal_signal_handlers();
  own_library_temp_files();
  // An ignored SIGCHLD is inherited across exec, and children would then be reaped by the system
  // before their exit status could be collected.
  signal(SIGCHLD, SIG_DFL);
  raise_stack_limit(64 * 1024 * 1024);
  init_spec_evaluation();
}

// Returns true when errors already counted must stop the run, in which case neither array is
// allocated. Otherwise it sizes both arrays for the inputs and gives each input its compiler row.
bool compiler_driver::check_input_files() {
  // Libraries the language driver added are counted in n_infiles too: 2 inputs with 2 added
  // libraries means the user named none.
  if (n_infiles == added_libraries)
    fatal_error(0, "no input files");
  if (errors_seen())
    return true;
  // The slots start null, which maybe_run_linker reads as nothing to link. Two inputs and one
  // extra slot give four elements, the last a spare that stays null.
  outfiles = static_cast<const char **>(
      calloc_or_die(uint64_t(output_slot_count()) + 1, sizeof(const char *)));
  explicit_link_files = static_cast<char *>(calloc_or_die(uint64_t(n_infiles) + 1, 1));
  combine_inputs = have_o || flag_wpa_mode;
  int with_compiler = 0;
  for (int i = 0; i < n_infiles; i++) {
    input_file_entry &input = infiles[i];
    compiler_entry *row =
        find_compiler_for_input(input.name, std::strlen(input.name), input.language);
    if (row && !row->combinable)
      combine_inputs = false;
    // Once some input has a compiler, a later one with an explicit language and a different row
    // keeps its own row without changing current_compiler or with_compiler. Artificial inputs are
    // not counted either.
    if (with_compiler > 0 && row != current_compiler && language_set_and_real(input.language) &&
        !input.artificial) {
      input.compiler = row;
    } else if (input.artificial) {
      input.compiler = row;
    } else if (row) {
      input.compiler = current_compiler = row;
      with_compiler++;
    } else {
      explicit_link_files[i] = 1;
      input.compiler = nullptr;
    }
    input.compiled = false;
    input.preprocessed = false;
  }
  // One -o name cannot serve several separate outputs: two counted inputs under -c stop here
  // unless they are combined into one compilation.
  if (!combine_inputs && have_c && have_o && with_compiler > 1)
    fatal_error(0, "cannot specify %<-o%> with %<-c%>, %<-S%> or %<-E%> with multiple files");
  return false;
}

void compiler_driver::do_spec_on_infiles() const {
  for (int i = 0; i < n_infiles; i++) {
    current_input_index = i;
    set_current_input(infiles[i].name);
    if (infiles[i].compiled)
      continue;
    // The slot first holds the input's own name, which is what stands for an input that no
    // compiler claims.
    outfiles[i] = infiles[i].name;
    current_compiler =
        find_compiler_for_input(infiles[i].name, std::strlen(infiles[i].name), infiles[i].language);
    if (!current_compiler) {
      explicit_link_files[i] = 1;
      clear_failure_queue();
      continue;
    }
    // A failure deletes only this input's registered outputs and the loop goes on, so later inputs
    // still get their diagnostics. The counted error then keeps the linker from running.
    if (compile_input(i)) {
      delete_failure_queue();
      add_to_error_count(1);
    }
    // Cleared after success as well, or a later input's failure would delete the outputs of this
    // one.
    clear_failure_queue();
  }
  // Spec escapes that name the input, such as the base name in the link
  // spec, refer to the first input that was compiled.
  for (int i = 0; i < n_infiles; i++)
    if (infiles[i].compiler || language_set_and_real(infiles[i].language)) {
      set_current_input(infiles[i].name);
      break;
    }
  if (!errors_seen()) {
    // Index n_infiles is the first slot after the inputs, where the language driver's extra slots
    // begin.
    current_input_index = n_infiles;
    if (active_language_driver->pre_link())
      add_to_error_count(1);
  }
}

void compiler_driver::maybe_run_linker(const char *argv0) const {
  int linker_inputs = 0;
  for (int i = 0; i < n_infiles; i++)
    if (explicit_link_files[i] || outfiles[i])
      linker_inputs++;
  name_after_link_output();
  if (linker_inputs > 0 && !errors_seen() && print_subprocess_help < 2) {
    // The link spec may succeed without running a command. An unchanged count shows that, and
    // control then falls through to the warnings about unused linker inputs.
    int executions_before = execution_count;
    strip_jobserver_makeflags();
    if (!have_c) {
      const char *linker = static_spec_text(builtin_specs::spec_linker);
      char *amass = locate_program("amass2");
      // Falls back to "ld" only when the spec names exactly "amass2" and no such program is found;
      // a linker set to another name is kept.
      if (linker && !std::strcmp(linker, "amass2") && !amass)
        set_static_spec(builtin_specs::spec_linker, "ld", false);
      std::free(amass);
      if (!switch_given("fno-use-linker-plugin")) {
        // A plug-in is a library, installed readable but not executable.
        char *plugin = search_prefix_list(&exec_prefixes, false, "libipo_plugin.so");
        if (!plugin)
          fatal_error(0, "%<-fuse-linker-plugin%>, but %s not found", "libipo_plugin.so");
        const char *escaped = escape_blanks_and_tabs(plugin);
        // The same pointer comes back when nothing needed escaping, so plugin may be freed only
        // when a different string was returned.
        if (escaped != plugin)
          std::free(plugin);
        set_static_spec(builtin_specs::spec_linker_plugin_file, escaped, true);
      }
      set_static_spec(builtin_specs::spec_lto_wox, argv0, false);
    }
    export_search_paths();
    if (print_subprocess_help == 1) {
      std::printf("%s\n", "\nLinker options\n==============\n");
      std::printf("%s\n", "Use \"-Wl,OPTION\" to pass \"OPTION\" to the linker.\n");
      std::fflush(stdout);
    }
    if (do_spec(link_command_spec) < 0)
      set_error_count(1);
    if (execution_count != executions_before)
      return;
  }
  if (errors_seen())
    return;
  for (int i = 0; i < n_infiles; i++) {
    // Inputs with a '*' language are words for the linker, not files, so they get neither the
    // warning nor the existence check.
    if (!explicit_link_files[i] || (infiles[i].language && infiles[i].language[0] == '*'))
      continue;
    warning(0, "%s: linker input file unused because linking not done", outfiles[i]);
    if (access(outfiles[i], F_OK) < 0)
      error("%s: linker input file not found: %m", outfiles[i]);
  }
}

void compiler_driver::finish_run() const {
  // The queue was cleared after each input, so what it holds now was registered later, as by the
  // link step.
  if (errors_seen())
    delete_failure_queue();
  remove_temp_files();
  if (truncate_file && !errors_seen() && truncate(truncate_file, 0) != 0) {
    // A file that cannot be emptied is left as it is.
  }
  if (print_help_list) {
    std::printf("\nFor bug reporting instructions, please see:\n");
    std::printf("%s\n", WOX_BUG_REPORT_URL);
  }
}

// Growth of the vector moves only its pointers, not the strings, so a returned name stays valid
// until reset_driver_state frees it.
const char *keep_output_name(const char *name) {
  kept_output_names.push_back(strdup_or_die(name));
  return kept_output_names.back();
}

bool have_output_slots() {
  return outfiles != nullptr;
}

int output_slot_count() {
  return n_infiles + (active_language_driver ? active_language_driver->extra_output_slots : 0);
}

// A signal outranks errors: with both counted the result is 2, whatever greatest_status holds.
int compute_exit_code() {
  if (signal_count)
    return 2;
  if (errors_seen())
    return pass_exit_codes ? greatest_status : 1;
  return 0;
}

void strip_jobserver_makeflags() {
  jobserver_client client;
  // The client and its string end with this function, so the environment is given a heap copy.
  if (!client.active && !client.skipped_makeflags.empty())
    env.xput(strdup_or_die(client.skipped_makeflags.c_str()));
}

// Brings the process-wide state back to its starting values so that another run can follow.
// Pointers are nulled and counts zeroed along with each free, so a second call finds nothing to
// free twice.
void reset_driver_state() {
  remove_temp_files();
  clear_failure_queue();
  if (env.can_restore())
    env.restore();
  for (int i = 0; i < n_switches; i++)
    std::free(switches[i].arguments);
  std::free(switches);
  switches = nullptr;
  n_switches = n_switches_alloc = 0;
  free_waiting_compare_debug_switches();
  forget_switch_index();
  std::free(infiles);
  infiles = nullptr;
  n_infiles = n_infiles_alloc = 0;
  added_libraries = 0;
  for (vec<char *> *options : {&preprocessor_options, &assembler_options, &linker_options}) {
    // The strings are freed first, since truncating the vector only drops the pointers to them.
    for (char *option : *options)
      std::free(option);
    options->truncate(0);
  }
  std::free(outfiles);
  outfiles = nullptr;
  for (char *name : kept_output_names)
    std::free(name);
  kept_output_names.clear();
  std::free(explicit_link_files);
  explicit_link_files = nullptr;
  reset_dump_names();
  forget_input_identities();
  reset_command_line_state();
  signal_count = execution_count = 0;
  greatest_status = 1;
  combine_inputs = false;
  current_compiler = nullptr;
  current_input_index = 0;
  clear_current_input();
  reset_spec_evaluation();
  reset_named_specs();
  reset_multilib_state();
  clear_prefix_lists();
  for (const char **suffix : {&target_sysroot_suffix, &target_sysroot_hdrs_suffix}) {
    std::free(const_cast<char *>(*suffix));
    *suffix = nullptr;
  }
  forget_temp_directory();
  global_context->m_diagnostic_counters.reset();
}
