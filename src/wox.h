// The driver's process-wide state: the switches and inputs of the command
// line, the flags its options set, and the counters behind the exit status.
// Everything is built once per run and kept until exit.
#pragma once

#include "opts-common.h"
#include "vec.h"

#include <cstddef>
#include <cstdio>

struct compiler_entry;

// Bits of driver_switch::live_flags.
inline constexpr unsigned SWITCH_LIVE = 0x1;
inline constexpr unsigned SWITCH_CANCELLED = 0x2;
inline constexpr unsigned SWITCH_SUPPRESSED = 0x4;
inline constexpr unsigned SWITCH_SUPPRESSED_FOR_GOOD = 0x8;
inline constexpr unsigned SWITCH_KEEP_FOR_ENVIRONMENT = 0x10;

struct driver_switch {
  const char *name; // without the leading '-'
  const char **arguments;
  unsigned live_flags;
  bool known;
  bool validated;
  unsigned char ordering;
};

struct input_file_entry {
  const char *name;
  const char *language; // null: by suffix; "*": a word for the linker
  compiler_entry *compiler;
  bool compiled;
  bool preprocessed;
  bool artificial;
};

// The hooks a program's language driver supplies.
struct language_driver {
  void (*specific_driver)(decoded_option **options, unsigned *count, int *added_libraries);
  int (*pre_link)();
  int extra_output_slots;
  // For a language driver that adds options at the end of the command
  // line: rewrites a self spec's decoded words, which come after the
  // command line, into the options read in their place (what it adds at
  // the end again among them), and counts the options last handed back
  // that it added at the end, whose effect the driver undoes first.  Null
  // when it adds nothing there.
  void (*self_spec_options)(decoded_option **options, unsigned *count);
  unsigned (*end_additions)();
  // For a language driver that moves options of the user's to the end:
  // for each option last handed back, the place of the option it came from
  // among all it was given (the command line's options, then each self
  // spec's words, counted from 1), or 0 for one it made.  Null when it moves
  // none.
  const unsigned *(*option_origins)();
  // Called once every specs file's self spec has been read (with
  // end_command_line_words): what the whole command line came to is known
  // only then.  Null when unused.
  void (*self_specs_done)() = nullptr;
};
extern const language_driver *active_language_driver;
// Takes back the inputs that option OPTION made when it was read in its
// place as the command line's, in read READ: 0 for the array the language
// driver handed back for the command line, then one for each self spec's
// words (wox-end-additions.cc keeps where they went).  For a language
// driver whose option, added in place, the whole command line no longer
// asks for once a self spec's words follow it.
void drop_inputs_of_read_option(unsigned read, unsigned option);
// The hooks of the language library a driver program is linked with; each
// language library defines it in a unit of its own, so the one main serves
// every driver program.
extern const language_driver program_language_driver;

// Switches and inputs; each array ends with a null-named element after
// process_command and after every self spec.
extern driver_switch *switches;
extern int n_switches;
extern int n_switches_alloc;
extern input_file_entry *infiles;
extern int n_infiles;
extern int n_infiles_alloc;
extern int added_libraries;

// Words for the preprocessor, the assembler and the linker.
extern vec<char *> preprocessor_options;
extern vec<char *> assembler_options;
extern vec<char *> linker_options;

// Flags and texts of the command line.
extern const char *exec_prefix;
extern const char *libexec_prefix;
extern const char *compiler_version;
extern const char *spec_language; // the -x language in force
extern int last_language_input_count;
extern const char *output_file;
extern bool have_o;
extern bool have_c;
extern bool have_E;
extern bool flag_wpa_mode;
extern bool avoid_linker_hardening;
extern bool static_link;
extern int compare_debug;
extern const char *compare_debug_opt;
extern bool compare_debug_second;
extern const char *completion_text;
extern const char *print_file_name_override;
extern bool print_help_list;
extern bool print_version;
extern int print_subprocess_help;
extern int verbose_flag;
extern int verbose_only_flag; // the -### count
extern const char *target_system_root;
extern bool target_system_root_changed;
// --no-sysroot-suffix: the sysroot suffix specs are not evaluated.
extern bool no_sysroot_suffix;
// Set by the sysroot suffix specs, or null.
extern const char *target_sysroot_suffix;
extern const char *target_sysroot_hdrs_suffix;
// The inputs of one compiler go to it together (-o with one compiler, or
// whole-program mode).
extern bool combine_inputs;
extern const char *linker_suffix;
extern char *offload_targets;
extern bool undefined_environment_allowed;
extern bool had_response_files;
extern FILE *time_report_file;
extern bool report_times; // -time
extern const char *truncate_file;
extern bool pipes_requested;

// The list of -specs= files, in command-line order.
struct user_specs_node {
  const char *file_name;
  user_specs_node *next;
};
extern user_specs_node *user_specs_head;

// The input being worked on and the compiler row it uses.
extern int current_input_index;
extern compiler_entry *current_compiler;
extern const char *current_input_name;
extern const char *current_input_basename;
extern size_t current_input_length;
extern size_t current_input_basename_length;
extern size_t current_input_suffixed_length;
extern const char *current_input_suffix;

// Counters behind the exit status; greatest_status starts at 1.
extern int signal_count;
extern int greatest_status;
extern int execution_count;

// Per input, the name that stands for it on the link line; the language
// driver's extra slots follow the inputs.
extern const char **outfiles;
int output_slot_count();
// Whether the output slots exist: from the check of the inputs on.  Specs
// that run earlier (self specs, the set-up specs) have no current input
// and no output of one to name, change or delete.
bool have_output_slots();
// A copy of NAME for an output slot, kept until the driver state is reset
// (a slot may be cleared or replaced while other slots share names).
const char *keep_output_name(const char *name);
// Replaces the exec prefix by TEXT (heap, or null), freeing the one that
// was set this way before.
void set_owned_exec_prefix(char *text);
// The command line's settings back to their values before any option.
void reset_command_line_state();
// Per input, whether it goes to the linker as it is.
extern char *explicit_link_files;

// Appends a switch named OPTION_TEXT less its first character.
void append_switch(const char *option_text, size_t argument_count, const char *const *arguments,
                   bool validated, bool known);
void append_input(const char *name, const char *language, bool artificial);
// A word for the linker, kept in its place among the inputs.
void append_input_file(const char *name);
void terminate_switches_and_inputs();
// Puts COUNT entries in at index AT of the inputs, moving the rest on.
void insert_inputs(int at, const input_file_entry *entries, int count);
// Removes the inputs at indexes FIRST to END - 1, and the switches.
void remove_inputs(int first, int end);
void remove_switches(int first, int end);
void set_current_input(const char *name);
// No input is current (as before the first one).
void clear_current_input();
// -o NAME.
void set_output_file(const char *name);

void append_preprocessor_option(const char *text, size_t length);
void append_assembler_option(const char *text, size_t length);
void append_linker_option(const char *text, size_t length);

bool switch_is_live(int index, size_t prefix_length);
const char *mark_switches_named_in_spec(const char *position, bool user_spec, bool braced);
// Marks the switches named after every "%{", "%<", "%W{" and "%@{" of TEXT.
void mark_switches_in_spec_text(const char *text, bool user_spec);
// Marks the switches that the compilers' specs, the named specs and the
// link command name: what makes a switch count as recognised.
void mark_switches_named_in_specs();
// Whether a live switch of exactly this name exists.
bool switch_given(const char *name);
// The switches array is being freed: the indexes built over it go too,
// since a new array of as many switches may come back at its address.
void forget_switch_index();
class option_suggester;
// Reports every switch nobody validated, with the closest known spelling
// that SUGGESTER finds.
void report_unrecognized_options(option_suggester &suggester);
// Sets in ACCEPTED, for each of the COUNT option spellings (without their
// leading '-'; a blank separates a separate argument), whether this driver
// takes it as typed, with an argument where it needs one, rather than
// reporting it as an unrecognised option. Valid once the specs have marked
// the command line's switches.
void find_accepted_spellings(const char *const *spellings, size_t count, bool *accepted);

// Errors or sorry diagnostics have been counted.
bool errors_seen();
void add_to_error_count(int n);
void set_error_count(int n);

void process_command(unsigned *decoded_count, decoded_option **decoded);
// Once the specs files' self specs' words were read (they come
// after the command line): the language driver's self_specs_done, the
// link's hardening, and the warning of a -x language that no input follows.
void end_command_line_words();
// The driver's handler of options of the driver class, and the callbacks
// for the options that nobody handles.
bool driver_handle_option(option_values *opts, option_values *opts_set,
                          const decoded_option *decoded, unsigned lang_mask, diagnostics::kind kind,
                          location_t loc, const option_handlers *handlers, diagnostics::context *dc,
                          void (*target_option_override_hook)());
// How the driver's handler keeps an option of the driver class: as a
// switch validated already, as one that a spec must name, as a switch of
// its own making (which a spec must name too), or not as a switch.
enum class switch_storage { validated, unvalidated, own_switch, none };
switch_storage driver_switch_storage(size_t code);
bool on_unknown_option(const decoded_option *decoded);
void on_wrong_language_option(const decoded_option *decoded, unsigned lang_mask);
// The handler list through which the driver reads its options.
option_handlers driver_option_handlers();
// A self spec's words act as if they stood on the command line, except in
// the switch sets that -fcompare-debug prepares for its two compilations.
// Those of a specs file's self_spec come after the command line for the
// language driver too; the driver's own self specs, which every run has,
// leave the language driver's additions at the end of the command line
// where they are.
enum class self_spec_kind { command_line, specs_file, compare_debug };
// Adds the switches a self spec produces.
void apply_self_specs(const char *spec, self_spec_kind kind = self_spec_kind::command_line);
// Decodes WORDS (COUNT of them, after an empty program name) as further
// command-line options.
void apply_self_spec_words(const char *const *words, unsigned count,
                           self_spec_kind kind = self_spec_kind::command_line);
