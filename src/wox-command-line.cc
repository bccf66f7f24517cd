// The driver's view of its command line: the option handler of the driver
// class, the callbacks for options nobody handles, and process_command.
#include "build-config.h"
#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "opts-common.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "portability/relocate.h"
#include "portability/stdio-streams.h"
#include "wox-dump-names.h"
#include "wox-env.h"
#include "wox-prefix.h"
#include "wox-print.h"
#include "wox-spec-functions.h"
#include "wox-specs.h"
#include "wox.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

const language_driver *active_language_driver;
const char *exec_prefix;
const char *libexec_prefix;
const char *compiler_version;
const char *spec_language;
int last_language_input_count = -1;
const char *output_file;
bool have_o;
bool have_c;
bool have_E;
bool flag_wpa_mode;
bool avoid_linker_hardening;
bool static_link;
int compare_debug;
const char *compare_debug_opt;
bool compare_debug_second;
const char *completion_text;
const char *print_file_name_override;
bool print_help_list;
bool print_version;
int print_subprocess_help;
int verbose_flag;
int verbose_only_flag;
const char *target_system_root;
bool target_system_root_changed;
bool no_sysroot_suffix;
const char *linker_suffix;
char *offload_targets;
bool undefined_environment_allowed;
bool had_response_files;
FILE *time_report_file;
bool report_times;
const char *truncate_file;
bool pipes_requested;
bool pass_exit_codes;
user_specs_node *user_specs_head;

namespace {

user_specs_node **user_specs_tail = &user_specs_head;
char *owned_exec_prefix;

// Pieces of TEXT between commas, empty ones included.
template <typename Fn> void for_each_comma_piece(const char *text, Fn fn) {
  for (;;) {
    const char *comma = std::strchr(text, ',');
    size_t length = comma ? size_t(comma - text) : std::strlen(text);
    fn(text, length);
    if (!comma)
      return;
    text = comma + 1;
  }
}

// A report file borrowed from a standard stream stays open.
void close_time_report_file() {
  if (time_report_file && time_report_file != stderr && time_report_file != stdout)
    std::fclose(time_report_file);
  time_report_file = nullptr;
}

// SOURCE_DATE_EPOCH, unless already set, so that a second compilation of
// -fcompare-debug sees the same value as the first.
void set_source_date_epoch() {
  char buffer[21];
  time_t now = time(nullptr);
  unsigned long long seconds = now == time_t(-1) || now < 0 ? 0 : (unsigned long long)(now);
  std::snprintf(buffer, sizeof buffer, "%llu", seconds);
  setenv("SOURCE_DATE_EPOCH", buffer, 0);
}

bool offload_list_contains(const char *name, size_t length) {
  for (const char *p = offload_targets; p && *p;) {
    const char *colon = std::strchr(p, ':');
    size_t piece = colon ? size_t(colon - p) : std::strlen(p);
    if (piece == length && !std::strncmp(p, name, length))
      return true;
    if (!colon)
      break;
    p = colon + 1;
  }
  return false;
}

void set_offload_targets(char *text) {
  std::free(offload_targets);
  offload_targets = text;
}

void handle_foffload(const char *argument) {
  if (argument[0] == '-')
    return;
  const char *equals = std::strchr(argument, '=');
  size_t end = equals ? size_t(equals - argument) : std::strlen(argument);
  const char *p = argument;
  const char *stop = argument + end;
  while (p <= stop) {
    const char *comma = static_cast<const char *>(std::memchr(p, ',', size_t(stop - p)));
    size_t length = comma ? size_t(comma - p) : size_t(stop - p);
    if (length == 7 && !std::strncmp(p, "default", 7)) {
      set_offload_targets(nullptr);
    } else if ((length == 7 && !std::strncmp(p, "disable", 7)) ||
               !check_offload_targets(p, length)) {
      set_offload_targets(strdup_or_die(""));
      return;
    } else if (!offload_list_contains(p, length)) {
      set_offload_targets(asprintf_or_die("%s%s%.*s", offload_targets ? offload_targets : "",
                                          offload_targets && *offload_targets ? ":" : "",
                                          int(length), p));
    }
    if (!comma)
      break;
    p = comma + 1;
  }
}

void handle_foffload_options(const char *argument) {
  if (argument[0] == '-')
    return;
  const char *equals = std::strchr(argument, '=');
  if (!equals) {
    error("%<=%>options missing after %<-foffload-options=%>target");
    return;
  }
  const char *p = argument;
  while (p <= equals) {
    const char *comma = static_cast<const char *>(std::memchr(p, ',', size_t(equals - p)));
    const char *end = comma ? comma : equals;
    check_offload_targets(p, size_t(end - p));
    p = end + 1;
  }
}

void set_compare_debug(int mode, const char *option_text, const char *switch_text) {
  compare_debug = mode;
  compare_debug_opt = option_text;
  append_switch(switch_text, 0, nullptr, false, true);
  set_source_date_epoch();
}

// -B: a directory named without its "/" gets one.
void handle_b_option(const char *argument) {
  size_t length = std::strlen(argument);
  const char *directory = argument;
  struct stat st;
  if (length && argument[length - 1] != '/' && stat(argument, &st) == 0 && S_ISDIR(st.st_mode))
    directory = asprintf_or_die("%s/", argument);
  add_prefix(&exec_prefixes, directory, nullptr, prefix_priority::first, 0, false);
  add_prefix(&startfile_prefixes, directory, nullptr, prefix_priority::first, 0, false);
  add_prefix(&include_prefixes, directory, nullptr, prefix_priority::first, 0, false);
  if (directory != argument)
    std::free(const_cast<char *>(directory));
}

void store(const decoded_option *decoded, bool validated) {
  append_switch(decoded->canonical[0], decoded->canonical_count - 1, decoded->canonical + 1,
                validated, true);
}

[[noreturn]] void exit_after_printing() {
  std::fflush(stdout);
  std::exit(0);
}

} // namespace

void set_owned_exec_prefix(char *text) {
  std::free(owned_exec_prefix);
  owned_exec_prefix = text;
  exec_prefix = text;
}

void reset_command_line_state() {
  set_owned_exec_prefix(nullptr);
  libexec_prefix = compiler_version = spec_language = output_file = nullptr;
  last_language_input_count = -1;
  have_o = have_c = have_E = flag_wpa_mode = false;
  avoid_linker_hardening = static_link = false;
  compare_debug = 0;
  compare_debug_opt = nullptr;
  compare_debug_second = false;
  completion_text = print_file_name_override = nullptr;
  print_help_list = print_version = false;
  print_subprocess_help = verbose_flag = verbose_only_flag = 0;
  target_system_root = nullptr;
  target_system_root_changed = no_sysroot_suffix = false;
  linker_suffix = nullptr;
  std::free(offload_targets);
  offload_targets = nullptr;
  undefined_environment_allowed = had_response_files = false;
  close_time_report_file();
  report_times = pipes_requested = pass_exit_codes = false;
  truncate_file = nullptr;
  forget_print_queries();
  while (user_specs_node *node = user_specs_head) {
    user_specs_head = node->next;
    std::free(node);
  }
  user_specs_tail = &user_specs_head;
}

void set_output_file(const char *name) {
  have_o = true;
  output_file = name;
}

switch_storage driver_switch_storage(size_t code) {
  switch (code) {
  case OPT__completion_:
  case OPT__sysroot_:
  case OPT_B:
  case OPT_pipe:
  case OPT_save_temps:
  case OPT_shared_libwox:
  case OPT_static_libwox:
  case OPT_static_libzfortran:
  case OPT_static_libwidemath:
  case OPT_static_libcpprt:
  case OPT_static_libphobos:
  case OPT_static_libza68:
  case OPT_static_libzm2:
  case OPT_specs_:
    return switch_storage::validated;
  case OPT_F:
  case OPT_L:
  case OPT_fcompare_debug:
  case OPT_fcompare_debug_:
  case OPT_foffload_:
  case OPT_o:
    return switch_storage::own_switch;
  case OPT____:
  case OPT__no_sysroot_suffix:
  case OPT_Wa_:
  case OPT_Wp_:
  case OPT_Wl_:
  case OPT_Xassembler:
  case OPT_Xpreprocessor:
  case OPT_Xlinker:
  case OPT_l:
  case OPT_pass_exit_codes:
  case OPT_no_canonical_prefixes:
  case OPT_print_file_name_:
  case OPT_print_prog_name_:
  case OPT_print_autofdo_zcov_version:
  case OPT_print_multi_directory:
  case OPT_print_multi_lib:
  case OPT_print_multi_os_directory:
  case OPT_print_multiarch:
  case OPT_print_search_dirs:
  case OPT_print_sysroot:
  case OPT_print_sysroot_headers_suffix:
  case OPT_time:
  case OPT_wrapper:
  case OPT_print_libwox_file_name:
  case OPT_time_:
  case OPT_truncate:
  case OPT_x:
    return switch_storage::none;
  default:
    return switch_storage::unvalidated;
  }
}

bool driver_handle_option(option_values *opts, option_values *opts_set,
                          const decoded_option *decoded, unsigned lang_mask, diagnostics::kind kind,
                          location_t loc, const option_handlers *, diagnostics::context *dc,
                          void (*)()) {
  wox_assert(opts == &global_options && opts_set == &global_options_set);
  wox_assert(lang_mask == OPTION_DRIVER && kind == diagnostics::kind::unspecified);
  wox_assert(loc == 0 && dc == global_context);
  const char *arg = decoded->argument;
  switch (decoded->code) {
  case OPT____:
    verbose_only_flag++;
    verbose_flag = 1;
    break;
  case OPT__completion_:
    completion_text = arg;
    break;
  case OPT__help:
    print_help_list = true;
    append_assembler_option("--help", 6);
    append_linker_option("--help", 6);
    break;
  case OPT__help_:
    print_subprocess_help = 2;
    break;
  case OPT__target_help:
    print_subprocess_help = 1;
    append_assembler_option("--target-help", 13);
    append_linker_option("--target-help", 13);
    break;
  case OPT__version:
    print_version = true;
    append_assembler_option("--version", 9);
    append_linker_option("--version", 9);
    break;
  case OPT__no_sysroot_suffix:
    no_sysroot_suffix = true;
    break;
  case OPT__sysroot_:
    target_system_root = arg;
    target_system_root_changed = true;
    break;
  case OPT_B:
    handle_b_option(arg);
    break;
  case OPT_E:
    have_E = true;
    break;
  case OPT_F:
  case OPT_L:
    append_switch(option_concat(decoded->code == OPT_F ? "-F" : "-L", arg, nullptr), 0, nullptr,
                  false, true);
    break;
  case OPT_Wa_:
    for_each_comma_piece(arg, append_assembler_option);
    break;
  case OPT_Wp_:
    for_each_comma_piece(arg, append_preprocessor_option);
    break;
  case OPT_Wl_:
    for_each_comma_piece(arg, [](const char *text, size_t length) {
      // On the options obstack, like every other text of the command line.
      append_input_file(
          static_cast<const char *>(obstack_copy_terminated(&opts_obstack, text, length)));
    });
    if (!std::strcmp(arg, "-z,lazy") || !std::strcmp(arg, "-z,norelro"))
      avoid_linker_hardening = true;
    break;
  case OPT_Xassembler:
    append_assembler_option(arg, std::strlen(arg));
    break;
  case OPT_Xpreprocessor:
    append_preprocessor_option(arg, std::strlen(arg));
    break;
  case OPT_Xlinker:
    append_input_file(arg);
    break;
  case OPT_dumpbase:
    set_dumpbase(arg);
    break;
  case OPT_dumpbase_ext:
    set_dumpbase_ext(arg);
    break;
  case OPT_dumpdir:
    set_dumpdir(arg);
    break;
  case OPT_dumpspecs:
    if (!specs_installed())
      install_builtin_specs();
    print_specs();
    exit_after_printing();
  case OPT_dumpversion:
  case OPT_dumpfullversion:
    std::printf("%s\n", compiler_version);
    exit_after_printing();
  case OPT_dumpmachine:
    std::printf("%s\n", WOX_TARGET_MACHINE);
    exit_after_printing();
  case OPT_fcompare_debug:
    if (decoded->value)
      set_compare_debug(1, "-gtoggle", "-fcompare-debug=-gtoggle");
    else
      set_compare_debug(-1, nullptr, "-fcompare-debug=");
    break;
  case OPT_fcompare_debug_:
    set_compare_debug(*arg ? 1 : -1, *arg ? arg : nullptr, decoded->canonical[0]);
    break;
  case OPT_fcompare_debug_second:
    compare_debug_second = true;
    break;
  case OPT_fdiagnostics_color_:
    global_context->apply_color_mode(int(decoded->value));
    break;
  case OPT_fdiagnostics_urls_:
    global_context->apply_url_mode(int(decoded->value));
    break;
  case OPT_fdiagnostics_text_art_charset_:
    global_context->set_text_art_charset(int(decoded->value));
    break;
  case OPT_foffload_options_:
    handle_foffload_options(arg);
    break;
  case OPT_foffload_:
    handle_foffload(arg);
    if (arg[0] == '-' || std::strchr(arg, '='))
      append_switch(option_concat("-foffload-options=", arg, nullptr), 0, nullptr, false, true);
    break;
  case OPT_fuse_ld_eq_xob:
    linker_suffix = ".xob";
    break;
  case OPT_fuse_ld_eq_pewter:
    linker_suffix = ".pewter";
    break;
  case OPT_fuse_ld_eq_mold:
    linker_suffix = ".mold";
    break;
  case OPT_fuse_ld_eq_wild:
    linker_suffix = ".wild";
    break;
  case OPT_fwpa:
    flag_wpa_mode = true;
    break;
  case OPT_gcodeview:
    append_input_file("--pdb=");
    break;
  case OPT_l:
    append_input_file(option_concat("-l", arg, nullptr));
    break;
  case OPT_pass_exit_codes:
    pass_exit_codes = true;
    break;
  case OPT_print_autofdo_zcov_version:
  case OPT_print_multi_directory:
  case OPT_print_multi_lib:
  case OPT_print_multi_os_directory:
  case OPT_print_multiarch:
  case OPT_print_search_dirs:
  case OPT_print_sysroot:
  case OPT_print_sysroot_headers_suffix:
    record_print_query(decoded->code);
    break;
  case OPT_time:
    report_times = true;
    break;
  case OPT_print_libwox_file_name:
    print_file_name_override = "libwox.a";
    break;
  case OPT_pie:
  case OPT_no_pie:
  case OPT_r:
  case OPT_shared:
    avoid_linker_hardening = true;
    break;
  case OPT_z:
    if (!std::strcmp(arg, "lazy") || !std::strcmp(arg, "norelro"))
      avoid_linker_hardening = true;
    break;
  case OPT_o:
    set_output_file(arg);
    append_switch("-o", 1, &output_file, false, true);
    break;
  case OPT_pipe:
    pipes_requested = true;
    break;
  case OPT_save_temps:
    set_save_temps(nullptr);
    break;
  case OPT_save_temps_:
    if (!set_save_temps(arg))
      fatal_error(0, "%qs is an unknown %<-save-temps%> option", decoded->command_line_text);
    break;
  case OPT_specs_: {
    user_specs_node *node = static_cast<user_specs_node *>(malloc_or_die(sizeof *node));
    *node = {arg, nullptr};
    *user_specs_tail = node;
    user_specs_tail = &node->next;
    break;
  }
  case OPT_static:
    static_link = true;
    break;
  case OPT_time_:
    close_time_report_file();
    // The file under standard error or output, by whatever name, is
    // written through that stream: appended through a description of its
    // own, the report would be written over by the stream's later text.
    time_report_file = standard_stream_named(arg);
    if (!time_report_file)
      time_report_file = std::fopen(arg, "a");
    // A report file that cannot be opened would be written to later.
    if (!time_report_file)
      fatal_error(0, "cannot open time report file %qs: %m", arg);
    break;
  case OPT_truncate:
    truncate_file = arg;
    break;
  case OPT_v:
    verbose_flag = 1;
    break;
  case OPT_x:
    spec_language = arg;
    if (!std::strcmp(arg, "none"))
      spec_language = nullptr;
    else
      last_language_input_count = n_infiles;
    break;
  default:
    break;
  }
  switch_storage storage = driver_switch_storage(decoded->code);
  if (storage == switch_storage::validated || storage == switch_storage::unvalidated)
    store(decoded, storage == switch_storage::validated);
  return true;
}

bool on_unknown_option(const decoded_option *decoded) {
  const char *text = decoded->command_line_text;
  if (!std::strncmp(text, "-Wno-", 5) && !(decoded->errors & ERROR_NEGATIVE_REJECTED)) {
    append_switch(decoded->canonical[0], decoded->canonical_count - 1, decoded->canonical + 1,
                  false, true);
    return false;
  }
  if (decoded->code == SPECIAL_UNKNOWN) {
    // A specs file may define it.
    append_switch(decoded->canonical[0], decoded->canonical_count - 1, decoded->canonical + 1,
                  false, false);
    return false;
  }
  return true;
}

void on_wrong_language_option(const decoded_option *decoded, unsigned) {
  if (option_table[decoded->code].reject_driver) {
    error("unrecognized command-line option %qs", decoded->command_line_text);
    return;
  }
  append_switch(decoded->canonical[0], decoded->canonical_count - 1, decoded->canonical + 1, false,
                true);
}
