// The driver's subcommands dump-names, compiler and lang-driver.
// Words and output: docs/probe.md, section "Driver".
#include "probe-quote.h"
#include "probe.h"

#include "cp/z++spec.h"
#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "opts.h"
#include "wox-compilers.h"
#include "wox-dump-names.h"
#include "wox.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Sets up the global context, which has to happen before anything can report a diagnostic through
// it; finish then reads the outcome from the same context.
void start() {
  progname = "wox-probe";
  global_context->initialize(OPTION_COUNT);
}

// Turns errors recorded by the context into exit status 1, even if the command printed its result.
int finish() {
  std::fflush(stdout);
  return global_context->execution_failed_p() ? 1 : 0;
}

// Shows the current values of the naming globals on one line; dump_names calls it twice, so the
// two lines show what name_after_link_output changed.
void print_dump_names(const char *title) {
  std::printf("%s dumpdir=", title);
  probe::print_quoted(dumpdir);
  std::printf(" length=%zu dash=%d base=", dumpdir_length, int(dumpdir_trailing_dash_added));
  probe::print_quoted(dumpbase);
  std::fputs(" ext=", stdout);
  probe::print_quoted(dumpbase_ext);
  std::fputs(" outbase=", stdout);
  probe::print_quoted(outbase);
  std::putchar('\n');
}

// The words that take the next one as their argument, and their setters.
struct valued_word {
  const char *word;
  void (*apply)(const char *value);
};
const valued_word valued_words[] = {
    {"-o", set_output_file},
    {"-dumpdir", set_dumpdir},
    {"-dumpbase", set_dumpbase},
    {"-dumpbase-ext", set_dumpbase_ext},
};

// Takes i by reference because a valued word uses up two arguments: for "-o a.out x" it moves from
// 0 to 1, and the caller's loop then goes on to "x".
bool apply_dump_word(std::span<char *const> args, size_t &i) {
  const char *word = args[i];
  for (const valued_word &v : valued_words)
    if (!std::strcmp(word, v.word)) {
      // A valued word at the very end has no argument, which becomes a usage error.
      if (++i == args.size())
        return false;
      v.apply(args[i]);
      return true;
    }
  // A word that matches nothing here becomes an input, even when it starts with a dash. The 12 is
  // the length of "-save-temps=", so what follows the equals sign is passed on.
  if (!std::strcmp(word, "-c") || !std::strcmp(word, "-S") || !std::strcmp(word, "-E"))
    have_c = true;
  else if (!std::strcmp(word, "-save-temps"))
    set_save_temps(nullptr);
  else if (!std::strncmp(word, "-save-temps=", 12))
    return set_save_temps(word + 12);
  else if (!std::strcmp(word, "-fwpa"))
    flag_wpa_mode = true;
  else
    append_input(word, nullptr, false);
  return true;
}

int dump_names(std::span<char *const> args) {
  for (size_t i = 0; i < args.size(); i++)
    if (!apply_dump_word(args, i))
      return probe::usage_error("dump-names");
  // Closes the lists that the loop filled, so it has to follow the last word and come before the
  // names are chosen.
  terminate_switches_and_inputs();
  choose_dump_names();
  print_dump_names("chosen");
  name_after_link_output();
  print_dump_names("linked");
  return 0;
}

int compiler(std::span<char *const> args) {
  if (args.empty() || args.size() > 2)
    return probe::usage_error("compiler");
  start();
  init_compilers_table();
  const char *name = args[0];
  compiler_entry *row =
      find_compiler_for_input(name, std::strlen(name), args.size() == 2 ? args[1] : nullptr);
  // Rows are printed counting from 1, so index 0 appears as "row 1".
  if (row)
    std::printf("row %d %s\n", compiler_row_index(row) + 1, row->suffix);
  else
    std::puts("none");
  return finish();
}

int lang_driver(std::span<char *const> args) {
  start();
  init_option_obstack();
  init_options_struct(&global_options, &global_options_set);
  // Element 0 stands for the program name, which is why the printing loop starts at 1. The final
  // null is not part of the count passed on.
  std::vector<const char *> argv = {"z++"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(nullptr);
  decoded_option *decoded;
  unsigned count;
  decode_argv_options(unsigned(argv.size() - 1), argv.data(), OPTION_DRIVER, &decoded, &count);
  int added = 0;
  // Gets the addresses of the array and the count, so it can change both; the loop and the free
  // below use the values it leaves.
  cplus::lang_specific_driver(&decoded, &count, &added);
  for (unsigned i = 1; i < count; i++) {
    for (size_t j = 0; j < decoded[i].canonical_count; j++)
      std::printf("%s%s", j ? " " : "", decoded[i].canonical[j]);
    if (decoded[i].code == SPECIAL_INPUT_FILE && (decoded[i].mask & OPTION_DRIVER))
      std::fputs(" [artificial]", stdout);
    std::putchar('\n');
  }
  std::printf("added %d\n", added);
  std::free(decoded);
  return finish();
}

// Initializing this constant registers the commands: the comma operator runs the three calls in
// order and the final true is the value.
[[maybe_unused]] const bool registered =
    (probe::add_command({"dump-names", "ARG...", dump_names}),
     probe::add_command({"compiler", "NAME [LANG]", compiler}),
     probe::add_command({"lang-driver", "ARG...", lang_driver}), true);

} // namespace
