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
#include <vector>

const language_driver *active_language_driver;
const char *exec_prefix;
const char *libexec_prefix;
const char *compiler_version;
const char *spec_language;
// Stays -1 until an -x names a language, then holds the number of inputs that came before the
// latest such -x. "-x none" leaves it alone.
int last_language_input_count = -1;
const char *output_file;
bool have_o;
bool have_c;
bool have_E;
bool flag_wpa_mode;
bool avoid_linker_hardening;
bool static_link;
// 0 without the option, 1 when there are options to compare with (kept in compare_debug_opt), and
// -1 for the negative form or an empty argument, when compare_debug_opt is null.
int compare_debug;
const char *compare_debug_opt;
bool compare_debug_second;
const char *completion_text;
const char *print_file_name_override;
bool print_help_list;
bool print_version;
// 1 after --target-help and 2 after --help=; when both are given, the later one wins.
int print_subprocess_help;
int verbose_flag;
int verbose_only_flag;
const char *target_system_root;
bool target_system_root_changed;
bool no_sysroot_suffix;
const char *linker_suffix;
// Null while no list is in force, an empty string when offloading is disabled, otherwise names
// joined by colons. It is heap text, owned here and replaced through set_offload_targets.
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

// Points at the link that the next node goes into: the head while the list is empty, then the next
// field of the last node.
user_specs_node **user_specs_tail = &user_specs_head;
// The heap text behind exec_prefix when that was set by set_owned_exec_prefix, kept apart because
// exec_prefix is const and may also be pointed at text that is not to be freed.
char *owned_exec_prefix;

// Pieces of TEXT between commas, empty ones included.
template <typename Fn> void for_each_comma_piece(const char *text, Fn fn) {
  // The pieces are not terminated, so FN gets a length with each. "a,,b" gives "a", "" and "b",
  // and an empty text gives one empty piece.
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
  // Nulled so that a second call, from a later -time= or from the reset, does not close the stream
  // again.
  time_report_file = nullptr;
}

// SOURCE_DATE_EPOCH, unless already set, so that a second compilation of
// -fcompare-debug sees the same value as the first.
void set_source_date_epoch() {
  // The largest 64-bit value has 20 digits, which with the terminator makes 21 bytes.
  char buffer[21];
  time_t now = time(nullptr);
  // A clock that fails or stands before the epoch counts as 0, since a negative time would turn
  // into a huge unsigned number.
  unsigned long long seconds = now == time_t(-1) || now < 0 ? 0 : (unsigned long long)(now);
  std::snprintf(buffer, sizeof buffer, "%llu", seconds);
  setenv("SOURCE_DATE_EPOCH", buffer, 0);
}

// Compares whole names, length first, so "ab" is not found in "abc:d". A null or empty list
// contains nothing.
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

// Takes ownership of TEXT, which must be null or from the heap, and frees the list it replaces.
void set_offload_targets(char *text) {
  std::free(offload_targets);
  offload_targets = text;
}

// Updates the target list from the names before any "=". An argument that starts with "-" holds
// only options and names no target, so the list stays as it is.
void handle_foffload(const char *argument) {
  if (argument[0] == '-')
    return;
  const char *equals = std::strchr(argument, '=');
  size_t end = equals ? size_t(equals - argument) : std::strlen(argument);
  const char *p = argument;
  // The search for commas ends here, so that those among the options are not taken for separators:
  // "t1,t2=-a,b" yields only t1 and t2.
  const char *stop = argument + end;
  while (p <= stop) {
    const char *comma = static_cast<const char *>(std::memchr(p, ',', size_t(stop - p)));
    size_t length = comma ? size_t(comma - p) : size_t(stop - p);
    // Drops the names gathered so far and goes on, so "t1,default,t2" ends with just t2.
    if (length == 7 && !std::strncmp(p, "default", 7)) {
      set_offload_targets(nullptr);
    } else if ((length == 7 && !std::strncmp(p, "disable", 7)) ||
               !check_offload_targets(p, length)) {
      // "disable", or a name that check_offload_targets turns down, empties the list and ends the
      // scan. The empty text is a heap copy because the next change frees it.
      set_offload_targets(strdup_or_die(""));
      return;
    } else if (!offload_list_contains(p, length)) {
      // The new text is complete before set_offload_targets frees the old list that it is built
      // from. Adding t2 to "t1" gives "t1:t2"; the first name gets no colon.
      set_offload_targets(asprintf_or_die("%s%s%.*s", offload_targets ? offload_targets : "",
                                          offload_targets && *offload_targets ? ":" : "",
                                          int(length), p));
    }
    if (!comma)
      break;
    p = comma + 1;
  }
}

// Only goes through the target names before "="; the option itself is kept as a switch because its
// row says unvalidated. With "t1,t2=-O2" the names checked are t1 and t2.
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
    // After the last name END is the "=", so P moves past it and the loop ends.
    p = end + 1;
  }
}

// The common end of both spellings of the option. OPTION_TEXT is kept as a pointer, so it must be
// a literal or text that lives as long as the command line.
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
  // The length is tested first because an empty argument has no last character to look at. An
  // argument that is not an existing directory stays as typed, without a slash.
  if (length && argument[length - 1] != '/' && stat(argument, &st) == 0 && S_ISDIR(st.st_mode))
    directory = asprintf_or_die("%s/", argument);
  add_prefix(&exec_prefixes, directory, nullptr, prefix_priority::first, 0, false);
  add_prefix(&startfile_prefixes, directory, nullptr, prefix_priority::first, 0, false);
  add_prefix(&include_prefixes, directory, nullptr, prefix_priority::first, 0, false);
  // Only the text made here is freed; otherwise DIRECTORY is the caller's argument.
  if (directory != argument)
    std::free(const_cast<char *>(directory));
}

// The first canonical element is the switch's text and the rest are its arguments, hence the count
// less one: an option with a separate argument has two elements and is stored with one argument.
void store(const decoded_option *decoded, bool validated) {
  append_switch(decoded->canonical[0], decoded->canonical_count - 1, decoded->canonical + 1,
                validated, true);
}

[[noreturn]] void exit_after_printing() {
  // Sends out what was printed before the process ends in the middle of option handling; options
  // after this one are not acted on.
  std::fflush(stdout);
  std::exit(0);
}

} // namespace

// Sets both pointers together, so exec_prefix is not left on freed text. TEXT must be null or a
// heap string other than the one already held, which is freed first.
void set_owned_exec_prefix(char *text) {
  std::free(owned_exec_prefix);
  owned_exec_prefix = text;
  exec_prefix = text;
}

// Puts the globals above back to their starting values. Only what this code owns is released: the
// exec prefix, the offload list, the time report file and the specs nodes. The other texts belong
// to the options or are literals, so their pointers are simply dropped.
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
    // The head moves on before the node is freed, because the link to the rest is inside the node.
    user_specs_head = node->next;
    std::free(node);
  }
  // The tail may still point into a node just freed, and the next -specs= would write through it.
  user_specs_tail = &user_specs_head;
}

void set_output_file(const char *name) {
  have_o = true;
  output_file = name;
}

namespace {

using storage = switch_storage;
using option_action = void (*)(const decoded_option &);

// What the driver's handler does with an option of its own, and how it
// keeps the option as a switch: the one list of the options it handles.
struct driver_option_row {
  size_t code;
  storage kept;
  option_action act; // null: the switch is all
};

void no_action(const decoded_option &) {}

void set_sysroot(const decoded_option &o) {
  target_system_root = o.argument;
  target_system_root_changed = true;
}

// Joins the letter and the directory into one switch, so that "-L dir" and "-Ldir" are kept alike.
// This is why the rows say own_switch: the canonical form is not stored as well.
void append_directory_switch(const decoded_option &o) {
  append_switch(option_concat(o.code == OPT_F ? "-F" : "-L", o.argument, nullptr), 0, nullptr,
                false, true);
}

// The pieces go into the list of inputs, not among the switches, so they keep their place between
// the files and libraries: "-Wl,a,b" adds a and then b.
void append_linker_pieces(const decoded_option &o) {
  for_each_comma_piece(o.argument, [](const char *text, size_t length) {
    // On the options obstack, like every other text of the command line.
    append_input_file(
        static_cast<const char *>(obstack_copy_terminated(&opts_obstack, text, length)));
  });
  if (!std::strcmp(o.argument, "-z,lazy") || !std::strcmp(o.argument, "-z,norelro"))
    avoid_linker_hardening = true;
}

[[noreturn]] void dump_specs(const decoded_option &) {
  // The option is acted on as it is met, when the specs may not have been set up yet, so the
  // built-in ones are installed for the printing.
  if (!specs_installed())
    install_builtin_specs();
  print_specs();
  exit_after_printing();
}

[[noreturn]] void print_compiler_version(const decoded_option &) {
  std::printf("%s\n", compiler_version);
  exit_after_printing();
}

// The plain option is turned into the spelling with an argument, "-gtoggle". The negative form is
// kept as "-fcompare-debug=" with mode -1, just as an empty argument is in
// compare_debug_with_options.
void compare_debug_option(const decoded_option &o) {
  if (o.value)
    set_compare_debug(1, "-gtoggle", "-fcompare-debug=-gtoggle");
  else
    set_compare_debug(-1, nullptr, "-fcompare-debug=");
}

void compare_debug_with_options(const decoded_option &o) {
  const char *arg = o.argument;
  set_compare_debug(*arg ? 1 : -1, *arg ? arg : nullptr, o.canonical[0]);
}

// An argument may hold targets, options or both. "t1" only changes the target list; "-O2" only
// adds the switch "-foffload-options=-O2"; "t1=-O2" does both, and the switch keeps the target
// name.
void offload_option(const decoded_option &o) {
  const char *arg = o.argument;
  handle_foffload(arg);
  if (arg[0] == '-' || std::strchr(arg, '='))
    append_switch(option_concat("-foffload-options=", arg, nullptr), 0, nullptr, false, true);
}

void open_time_report(const decoded_option &o) {
  const char *arg = o.argument;
  // A repeated option replaces the earlier report file, which has to be closed before its pointer
  // is overwritten.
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
}

// Adds at the tail so that the specs files stay in command-line order. The node holds only a
// pointer to the name, so freeing the node leaves the name alone.
void add_user_specs(const decoded_option &o) {
  user_specs_node *node = static_cast<user_specs_node *>(malloc_or_die(sizeof *node));
  *node = {o.argument, nullptr};
  *user_specs_tail = node;
  user_specs_tail = &node->next;
}

// A null language means that none is forced, which is how "none" is kept. The input count is taken
// at this moment, so it tells which inputs stand before the -x.
void set_language(const decoded_option &o) {
  spec_language = o.argument;
  if (!std::strcmp(o.argument, "none"))
    spec_language = nullptr;
  else
    last_language_input_count = n_infiles;
}

void avoid_hardening(const decoded_option &) {
  avoid_linker_hardening = true;
}

void print_query(const decoded_option &o) {
  record_print_query(o.code);
}

// The order of the rows does not matter, as row_of looks them up by code, but each code should
// have one row: of two, the later would win. An option without a row is stored as an unvalidated
// switch and has no other effect.
const driver_option_row driver_option_rows[] = {
    {OPT____, storage::none,
     [](const decoded_option &) {
       // Also turns on verbose_flag, so code that tests only that flag treats this option like -v.
       verbose_only_flag++;
       verbose_flag = 1;
     }},
    {OPT__completion_, storage::validated,
     [](const decoded_option &o) { completion_text = o.argument; }},
    {OPT__help, storage::unvalidated,
     [](const decoded_option &) {
       print_help_list = true;
       // The number is the length of the text without its terminator, as append_assembler_option
       // also takes pieces cut from a longer argument. It must change with the text, here and in
       // the two rows like this one.
       append_assembler_option("--help", 6);
       append_linker_option("--help", 6);
     }},
    {OPT__help_, storage::unvalidated, [](const decoded_option &) { print_subprocess_help = 2; }},
    {OPT__target_help, storage::unvalidated,
     [](const decoded_option &) {
       print_subprocess_help = 1;
       append_assembler_option("--target-help", 13);
       append_linker_option("--target-help", 13);
     }},
    {OPT__version, storage::unvalidated,
     [](const decoded_option &) {
       print_version = true;
       append_assembler_option("--version", 9);
       append_linker_option("--version", 9);
     }},
    {OPT__no_sysroot_suffix, storage::none,
     [](const decoded_option &) { no_sysroot_suffix = true; }},
    {OPT__sysroot_, storage::validated, set_sysroot},
    {OPT_B, storage::validated, [](const decoded_option &o) { handle_b_option(o.argument); }},
    {OPT_E, storage::unvalidated, [](const decoded_option &) { have_E = true; }},
    {OPT_F, storage::own_switch, append_directory_switch},
    {OPT_L, storage::own_switch, append_directory_switch},
    {OPT_Wa_, storage::none,
     [](const decoded_option &o) { for_each_comma_piece(o.argument, append_assembler_option); }},
    {OPT_Wp_, storage::none,
     [](const decoded_option &o) { for_each_comma_piece(o.argument, append_preprocessor_option); }},
    {OPT_Wl_, storage::none, append_linker_pieces},
    {OPT_Xassembler, storage::none,
     [](const decoded_option &o) { append_assembler_option(o.argument, std::strlen(o.argument)); }},
    {OPT_Xpreprocessor, storage::none,
     [](const decoded_option &o) {
       append_preprocessor_option(o.argument, std::strlen(o.argument));
     }},
    {OPT_Xlinker, storage::none, [](const decoded_option &o) { append_input_file(o.argument); }},
    {OPT_dumpbase, storage::unvalidated, [](const decoded_option &o) { set_dumpbase(o.argument); }},
    {OPT_dumpbase_ext, storage::unvalidated,
     [](const decoded_option &o) { set_dumpbase_ext(o.argument); }},
    {OPT_dumpdir, storage::unvalidated, [](const decoded_option &o) { set_dumpdir(o.argument); }},
    {OPT_dumpspecs, storage::unvalidated, dump_specs},
    {OPT_dumpversion, storage::unvalidated, print_compiler_version},
    {OPT_dumpfullversion, storage::unvalidated, print_compiler_version},
    {OPT_dumpmachine, storage::unvalidated,
     [](const decoded_option &) {
       std::printf("%s\n", WOX_TARGET_MACHINE);
       exit_after_printing();
     }},
    {OPT_fcompare_debug, storage::own_switch, compare_debug_option},
    {OPT_fcompare_debug_, storage::own_switch, compare_debug_with_options},
    {OPT_fcompare_debug_second, storage::unvalidated,
     [](const decoded_option &) { compare_debug_second = true; }},
    {OPT_fdiagnostics_color_, storage::unvalidated,
     [](const decoded_option &o) { global_context->apply_color_mode(int(o.value)); }},
    {OPT_fdiagnostics_urls_, storage::unvalidated,
     [](const decoded_option &o) { global_context->apply_url_mode(int(o.value)); }},
    {OPT_fdiagnostics_text_art_charset_, storage::unvalidated,
     [](const decoded_option &o) { global_context->set_text_art_charset(int(o.value)); }},
    {OPT_foffload_options_, storage::unvalidated,
     [](const decoded_option &o) { handle_foffload_options(o.argument); }},
    {OPT_foffload_, storage::own_switch, offload_option},
    {OPT_fuse_ld_eq_xob, storage::unvalidated,
     [](const decoded_option &) { linker_suffix = ".xob"; }},
    {OPT_fuse_ld_eq_pewter, storage::unvalidated,
     [](const decoded_option &) { linker_suffix = ".pewter"; }},
    {OPT_fuse_ld_eq_mold, storage::unvalidated,
     [](const decoded_option &) { linker_suffix = ".mold"; }},
    {OPT_fuse_ld_eq_wild, storage::unvalidated,
     [](const decoded_option &) { linker_suffix = ".wild"; }},
    {OPT_fwpa, storage::unvalidated, [](const decoded_option &) { flag_wpa_mode = true; }},
    {OPT_gcodeview, storage::unvalidated,
     [](const decoded_option &) { append_input_file("--pdb="); }},
    {OPT_l, storage::none,
     [](const decoded_option &o) { append_input_file(option_concat("-l", o.argument, nullptr)); }},
    {OPT_pass_exit_codes, storage::none, [](const decoded_option &) { pass_exit_codes = true; }},
    {OPT_print_autofdo_zcov_version, storage::none, print_query},
    {OPT_print_multi_directory, storage::none, print_query},
    {OPT_print_multi_lib, storage::none, print_query},
    {OPT_print_multi_os_directory, storage::none, print_query},
    {OPT_print_multiarch, storage::none, print_query},
    {OPT_print_search_dirs, storage::none, print_query},
    {OPT_print_sysroot, storage::none, print_query},
    {OPT_print_sysroot_headers_suffix, storage::none, print_query},
    {OPT_print_file_name_, storage::none, no_action},
    {OPT_print_prog_name_, storage::none, no_action},
    {OPT_no_canonical_prefixes, storage::none, no_action},
    {OPT_wrapper, storage::none, no_action},
    {OPT_time, storage::none, [](const decoded_option &) { report_times = true; }},
    {OPT_print_libwox_file_name, storage::none,
     [](const decoded_option &) { print_file_name_override = "libwox.a"; }},
    {OPT_pie, storage::unvalidated, avoid_hardening},
    {OPT_no_pie, storage::unvalidated, avoid_hardening},
    {OPT_r, storage::unvalidated, avoid_hardening},
    {OPT_shared, storage::unvalidated, avoid_hardening},
    {OPT_z, storage::unvalidated,
     [](const decoded_option &o) {
       // The same test as in append_linker_pieces, for the keyword given through -z. Other
       // keywords leave the flag as it is, so an earlier option that set it still counts.
       if (!std::strcmp(o.argument, "lazy") || !std::strcmp(o.argument, "norelro"))
         avoid_linker_hardening = true;
     }},
    {OPT_o, storage::own_switch,
     [](const decoded_option &o) {
       // Must come first: the switch takes its one argument from output_file, whose address is
       // passed in the next line.
       set_output_file(o.argument);
       append_switch("-o", 1, &output_file, false, true);
     }},
    {OPT_pipe, storage::validated, [](const decoded_option &) { pipes_requested = true; }},
    {OPT_save_temps, storage::validated, [](const decoded_option &) { set_save_temps(nullptr); }},
    {OPT_save_temps_, storage::unvalidated,
     [](const decoded_option &o) {
       // A false result means that the value is not one of those known; the message then quotes
       // the option as it was typed.
       if (!set_save_temps(o.argument))
         fatal_error(0, "%qs is an unknown %<-save-temps%> option", o.command_line_text);
     }},
    {OPT_specs_, storage::validated, add_user_specs},
    {OPT_static, storage::unvalidated, [](const decoded_option &) { static_link = true; }},
    {OPT_time_, storage::none, open_time_report},
    {OPT_truncate, storage::none, [](const decoded_option &o) { truncate_file = o.argument; }},
    {OPT_v, storage::unvalidated, [](const decoded_option &) { verbose_flag = 1; }},
    {OPT_x, storage::none, set_language},
    // Kept as validated switches for the specs, with nothing else to do.
    {OPT_shared_libwox, storage::validated, no_action},
    {OPT_static_libwox, storage::validated, no_action},
    {OPT_static_libzfortran, storage::validated, no_action},
    {OPT_static_libwidemath, storage::validated, no_action},
    {OPT_static_libcpprt, storage::validated, no_action},
    {OPT_static_libphobos, storage::validated, no_action},
    {OPT_static_libza68, storage::validated, no_action},
    {OPT_static_libzm2, storage::validated, no_action},
};

// The row of each option code, found once.
const driver_option_row *row_of(size_t code) {
  // Built on the first call and kept, so later lookups are a single index. Codes that no row names
  // stay null.
  static const std::vector<const driver_option_row *> rows = [] {
    std::vector<const driver_option_row *> by_code(OPTION_COUNT, nullptr);
    for (const driver_option_row &row : driver_option_rows)
      by_code[row.code] = &row;
    return by_code;
  }();
  // Decoding also yields special codes that are not options and may lie past the table's end; they
  // have no row.
  return code < rows.size() ? rows[code] : nullptr;
}

} // namespace

// Tells find_accepted_spellings what driver_handle_option would do with the option. Both read the
// same row and fall back to unvalidated without one; if they differed, hints could name spellings
// that the driver refuses.
switch_storage driver_switch_storage(size_t code) {
  const driver_option_row *row = row_of(code);
  return row ? row->kept : switch_storage::unvalidated;
}

bool driver_handle_option(option_values *opts, option_values *opts_set,
                          const decoded_option *decoded, unsigned lang_mask, diagnostics::kind kind,
                          location_t loc, const option_handlers *, diagnostics::context *dc,
                          void (*)()) {
  // The actions write to this file's globals and take no option sets or context, so a call for any
  // other set or context would change the wrong state.
  wox_assert(opts == &global_options && opts_set == &global_options_set);
  wox_assert(lang_mask == OPTION_DRIVER && kind == diagnostics::kind::unspecified);
  wox_assert(loc == 0 && dc == global_context);
  const driver_option_row *row = row_of(decoded->code);
  // The action runs before the switch is stored, so one that exits, such as -dumpspecs, leaves no
  // switch behind.
  if (row)
    row->act(*decoded);
  switch_storage kept = row ? row->kept : switch_storage::unvalidated;
  // With own_switch the action has already added its switch, and storing here would add a second
  // one, for example for -o. With none, the option is not to appear among the switches.
  if (kept == switch_storage::validated || kept == switch_storage::unvalidated)
    store(decoded, kept == switch_storage::validated);
  return true;
}

// Returns false when the option has been kept as a switch for later, and true when nothing was
// done with it. The "-Wno-" test matches the one in fate_of and must stay in step with it.
bool on_unknown_option(const decoded_option *decoded) {
  const char *text = decoded->command_line_text;
  if (!std::strncmp(text, "-Wno-", 5) && !(decoded->errors & ERROR_NEGATIVE_REJECTED)) {
    // The last argument marks the switch as known, unlike the one below, whose acceptance is left
    // to the specs.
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

// An option of a compiler rather than of the driver: it is kept as a known but unvalidated switch,
// unless its table row says that the driver must reject it.
void on_wrong_language_option(const decoded_option *decoded, unsigned) {
  if (option_table[decoded->code].reject_driver) {
    error("unrecognized command-line option %qs", decoded->command_line_text);
    return;
  }
  append_switch(decoded->canonical[0], decoded->canonical_count - 1, decoded->canonical + 1, false,
                true);
}
