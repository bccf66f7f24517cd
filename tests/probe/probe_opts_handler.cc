// Subcommands for suggestions, help, documentation URLs, the
// AMASS_WOX_OPTIONS reader and the jobserver client, and the handler state
// that "handle" shows.
// Words and output: docs/probe.md, section "Options".
#include "probe-opts-state.h"
#include "probe-quote.h"
#include "probe.h"

#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "opt-suggestions.h"
#include "option-urls.h"
#include "opts-amass.h"
#include "opts-diagnostic.h"
#include "opts-handler.h"
#include "opts-help.h"
#include "opts-jobserver.h"
#include "opts.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// A null vector prints nothing, so a list that was never created looks the same as an empty one.
// The `first` flag puts a blank between words but none before the first or after the last.
void print_words(const vec<const char *> *words) {
  bool first = true;
  if (words)
    for (const char *word : *words) {
      if (!first)
        std::putchar(' ');
      probe::print_quoted(word);
      first = false;
    }
}

// Linear scan for an exact match on the row's option text. OPTION_COUNT, one past the last valid
// row, means no match; option-name rejects that value, while option-url passes it on as the code.
size_t find_row(const char *text) {
  for (size_t i = 0; i < OPTION_COUNT; i++)
    if (std::strcmp(option_table[i].option_text, text) == 0)
      return i;
  return OPTION_COUNT;
}

// Compares `text` exactly, case included, with the lower-case names below. `*kind` is written only
// on a match, so a caller must not read it after a false result.
bool parse_kind(const char *text, diagnostics::kind *kind) {
  static const struct {
    const char *name;
    diagnostics::kind kind;
  } kinds[] = {{"unspecified", diagnostics::kind::unspecified},
               {"ignored", diagnostics::kind::ignored},
               {"fatal", diagnostics::kind::fatal},
               {"ice", diagnostics::kind::ice},
               {"error", diagnostics::kind::error},
               {"sorry", diagnostics::kind::sorry},
               {"warning", diagnostics::kind::warning},
               {"anachronism", diagnostics::kind::anachronism},
               {"note", diagnostics::kind::note},
               {"debug", diagnostics::kind::debug},
               {"path", diagnostics::kind::path},
               {"pedwarn", diagnostics::kind::pedwarn},
               {"permerror", diagnostics::kind::permerror},
               {"werror", diagnostics::kind::werror}};
  for (const auto &k : kinds)
    if (std::strcmp(text, k.name) == 0) {
      *kind = k.kind;
      return true;
    }
  return false;
}

} // namespace

// Writes exactly one line for any name: the prefix, the value read from the global options, then
// the newline shared by every branch. An unrecognised name still gets its line, with "unknown" as
// the value.
void probe::show_handler_state(const char *name) {
  const option_values &o = global_options;
  // The view makes the == tests below compare characters; on the plain pointer they would compare
  // addresses.
  const std::string_view n = name;
  std::printf("show @%s ", name);
  if (n == "sanitize")
    std::printf("0x%" PRIx64, o.sanitize_mask);
  else if (n == "sanitize-recover")
    std::printf("0x%" PRIx64, o.sanitize_recover_mask);
  else if (n == "sanitize-trap")
    std::printf("0x%" PRIx64, o.sanitize_trap_mask);
  else if (n == "debug")
    std::printf("level=%d ctf=%d formats=%s", o.debug_info_level, o.ctf_debug_info_level,
                debug_format_names_text(o.write_symbols));
  else if (n == "help")
    print_words(&help_option_arguments);
  else if (n == "exit-after-options")
    std::printf("%d", o.exit_after_options ? 1 : 0);
  else if (n == "attributes")
    print_words(static_cast<const vec<const char *> *>(o.warn_attributes_entries));
  else
    std::fputs("unknown", stdout);
  std::putchar('\n');
}

PROBE_COMMAND(complete, "PREFIX") {
  if (args.size() != 1)
    return probe::usage_error("complete");
  probe::start_options();
  option_suggester suggester;
  suggester.print_completions(args[0]);
  return probe::finish_options();
}

PROBE_COMMAND(suggest, "TEXT") {
  // The second test refuses an empty TEXT, because the code below steps over the first character
  // and would otherwise start reading beyond the terminator.
  if (args.size() != 1 || !args[0][0])
    return probe::usage_error("suggest");
  probe::start_options();
  option_suggester suggester;
  // The first character is dropped without being checked, and the output puts a dash back in front
  // of the hint. For "-Wal" the suggester receives "Wal".
  const char *hint = suggester.suggest_option(args[0] + 1);
  if (hint)
    std::printf("-%s\n", hint);
  else
    std::puts("none");
  return probe::finish_options();
}

PROBE_NAMED_COMMAND(help_wrap, "help-wrap", "COLUMNS ITEM TEXT") {
  if (args.size() != 3)
    return probe::usage_error("help-wrap");
  char *end;
  const unsigned long columns = std::strtoul(args[0], &end, 10);
  // Two ways to fail: `*end` catches trailing characters, as in "80x", and the test of the first
  // character catches "", where strtoul stops at once on the terminator and `*end` alone would
  // pass.
  if (*end || !args[0][0])
    return probe::usage_error("help-wrap");
  // The order differs from the command line: TEXT goes first, then ITEM with its length in bytes.
  wrap_help_text(args[2], args[1], unsigned(std::strlen(args[1])), unsigned(columns));
  return 0;
}

PROBE_NAMED_COMMAND(help_classes, "help-classes", "MASK ARG...") {
  unsigned mask;
  // The empty test must come first, since it keeps args[0] from being read when there is none.
  // After a successful parse, `mask` is set.
  if (args.empty() || !probe::parse_option_mask(args[0], &mask))
    return probe::usage_error("help-classes");
  probe::start_options();
  // Starts at 1 because args[0] is the mask. With a mask alone the loop prints nothing and the
  // command still finishes normally.
  for (size_t i = 1; i < args.size(); i++)
    print_help_for_classes(&global_options, mask, args[i]);
  return probe::finish_options();
}

PROBE_NAMED_COMMAND(option_url, "option-url", "TEXT MASK") {
  unsigned mask;
  if (args.size() != 2 || !probe::parse_option_mask(args[1], &mask))
    return probe::usage_error("option-url");
  // An unknown TEXT is not a usage error here: the lookup is made with OPTION_COUNT, and "none" is
  // printed if it yields no text.
  const size_t code = find_row(args[0]);
  maybe_owned_text suffix = get_option_url_suffix(code, mask);
  std::puts(suffix.get() ? suffix.get() : "none");
  return 0;
}

PROBE_NAMED_COMMAND(option_name, "option-name", "TEXT ORIG FINAL [werror]") {
  diagnostics::kind orig, final_kind;
  // The size tests come first so that args[1] to args[3] are read only when present. Both kinds
  // are filled in once this condition is passed, and a fourth word other than "werror" is refused.
  if (args.size() < 3 || args.size() > 4 || !parse_kind(args[1], &orig) ||
      !parse_kind(args[2], &final_kind) || (args.size() == 4 && std::strcmp(args[3], "werror")))
    return probe::usage_error("option-name");
  probe::start_options();
  size_t code = 0;
  // The word "0" skips the table search and leaves `code` at 0, so the query can be made for code
  // 0 without naming a row. Any other word must match a row exactly.
  if (std::strcmp(args[0], "0") != 0 && (code = find_row(args[0])) == OPTION_COUNT)
    return probe::usage_error("option-name");
  // Set before the query runs, on the same context the query is given; it is true only when the
  // fourth word was present.
  global_context->set_warning_as_error_requested(args.size() == 4);
  compiler_option_query query(OPTION_DRIVER, *global_context, global_options);
  maybe_owned_text name = query.option_name(option_id(code), orig, final_kind);
  std::puts(name.get() ? name.get() : "none");
  return probe::finish_options();
}

PROBE_NAMED_COMMAND(split_amass, "split-amass", "TEXT") {
  if (args.size() != 1)
    return probe::usage_error("split-amass");
  probe::start_options();
  int count;
  char **words = split_amass_wox_options(args[0], &opts_obstack, &count);
  // The brackets show where each word begins and ends, so a word holding a blank, such as "a b",
  // prints as [a b] and can't be taken for two.
  for (int i = 0; i < count; i++)
    std::printf("[%s]\n", words[i]);
  return probe::finish_options();
}

PROBE_COMMAND(jobserver, "") {
  if (!args.empty())
    return probe::usage_error("jobserver");
  // Constructing the client is the whole operation; the rest only prints the fields it leaves
  // behind, one per line, with each newline written ahead of the next label.
  jobserver_client client;
  std::printf("active: %d\nerror: ", client.active ? 1 : 0);
  probe::print_quoted(client.error_message.c_str());
  std::fputs("\nskipped: ", stdout);
  probe::print_quoted(client.skipped_makeflags.c_str());
  std::printf("\nread_fd: %d\nwrite_fd: %d\nfifo: ", client.read_fd, client.write_fd);
  probe::print_quoted(client.fifo_path.c_str());
  std::putchar('\n');
  return 0;
}
