// wox-probe diag: reports a script of diagnostics through the global context.
// Words and output: docs/probe.md, section "Diagnostics engine: diag".
#include "probe.h"

#include "../libpreproc/fresh-line-table.h"
#include "probe-diag-paths.h"
#include "probe-diag-quote.h"
#include "probe-opts-state.h"

#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/location-text.h"
#include "diagnostics/output-spec.h"
#include "diagnostics/sink.h"
#include "libpreproc/include/rich-location.h"
#include "opts-diagnostic.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using diagnostics::kind;

// Plays a script of diagnostics against the global context. The command loads the whole script,
// then sets up the context and applies the options, and only then runs the lines in order. Lines
// change settings, open and close groups or report diagnostics; commands not known here go to
// probe_diag_quote and then to probe_diag_paths. Those two also supply a pending location and
// path, which the next scripted diagnostic uses up. The exit status is 1 if the context recorded a
// failure and 2 for an unreadable file or a bad line.
struct kind_name {
  const char *name;
  kind k;
};

const kind_name kind_names[] = {
    {"error", kind::error},     {"warning", kind::warning}, {"note", kind::note},
    {"fatal", kind::fatal},     {"ice", kind::ice},         {"ice_nobt", kind::ice_nobt},
    {"sorry", kind::sorry},     {"pedwarn", kind::pedwarn}, {"permerror", kind::permerror},
    {"ignored", kind::ignored}, {"debug", kind::debug},     {"anachronism", kind::anachronism},
};

bool find_kind(const std::string &name, kind *out) {
  for (const kind_name &entry : kind_names)
    if (name == entry.name) {
      *out = entry.k;
      return true;
    }
  return false;
}

std::vector<std::string> split_words(const std::string &line) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t start = line.find_first_not_of(' ', pos);
    if (start == std::string::npos)
      break;
    size_t end = line.find(' ', start);
    if (end == std::string::npos)
      end = line.size();
    words.push_back(line.substr(start, end - start));
    pos = end;
  }
  return words;
}

bool number_p(const std::string &word) {
  return !word.empty() && word.find_first_not_of("-0123456789") == std::string::npos;
}

// When armed, the next diagnostic reports another one from inside a sink.
bool reenter_armed;

// Reports at RICHLOC, the location a script gave.
void report_at_rich_location(kind k, option_id option, const char *message,
                             rich_location *richloc) {
  switch (k) {
  case kind::error:
    error_at(richloc, "%s", message);
    break;
  case kind::warning:
    warning_at(richloc, option, "%s", message);
    break;
  case kind::note:
    inform(richloc, "%s", message);
    break;
  case kind::pedwarn:
    pedwarn(richloc, option, "%s", message);
    break;
  case kind::fatal:
    // There is no break here: the case relies on fatal_error not returning, or the default branch
    // would report the message again.
    fatal_error(richloc->get_loc(), "%s", message);
  default:
    emit_diagnostic(k, richloc, option, "%s", message);
  }
}

void report_script_diagnostic(kind k, option_id option, const char *message) {
  // Taking the path here and clearing the location after the report make both apply to one
  // diagnostic only.
  const diagnostics::execution_path *path = probe_diag_paths::take_pending_path();
  rich_location *richloc = probe_diag_quote::pending();
  if (richloc || path) {
    // A path travels on a rich_location, so a path without a pending location needs one made at
    // location 0. It is declared outside the inner test because richloc may point to it until the
    // report is done.
    rich_location at_unknown(line_table, 0);
    if (!richloc)
      richloc = &at_unknown;
    richloc->set_path(path);
    report_at_rich_location(k, option, message, richloc);
    probe_diag_quote::clear_pending();
    return;
  }
  const location_t loc = 0;
  // With neither location nor path, the forms that take no rich_location are called, so a script
  // reaches those entry points too. The cases without a break rely on their calls not returning.
  switch (k) {
  case kind::error:
    error("%s", message);
    break;
  case kind::warning:
    warning(option, "%s", message);
    break;
  case kind::note:
    inform(loc, "%s", message);
    break;
  case kind::fatal:
    fatal_error(loc, "%s", message);
  case kind::ice:
    internal_error("%s", message);
  case kind::ice_nobt:
    internal_error_no_backtrace("%s", message);
  case kind::sorry:
    sorry("%s", message);
    break;
  case kind::pedwarn:
    pedwarn(loc, option, "%s", message);
    break;
  case kind::permerror:
    if (option)
      permerror_opt(loc, option, "%s", message);
    else
      permerror(loc, "%s", message);
    break;
  default:
    emit_diagnostic(k, loc, option, "%s", message);
  }
}

class reentering_sink : public diagnostics::sink {
public:
  reentering_sink(diagnostics::context &ctx) : sink(ctx) {}
  void print_kind_name(FILE *out) const override { std::fputs("reentering_sink", out); }
  diagnostics::sink_buffer *create_buffer() override { return nullptr; }
  void set_buffer(diagnostics::sink_buffer *) override {}
  void group_opened() override {}
  void group_closed() override {}
  void on_report_diagnostic(const diagnostics::diagnostic_record &, kind) override {
    if (reenter_armed) {
      // Disarmed before reporting, so that this sink does not start another report if error
      // reaches it again. The flag is shared, so one arming gives one extra report however many
      // such sinks were added.
      reenter_armed = false;
      error("%s", "reported from inside a sink");
    }
  }
  void report_diagram(const diagnostics::diagram &) override {}
  void diagnostic_finished(const diagnostics::diagnostic_record &) override {}
  bool writes_machine_readable_stderr_p() const override { return false; }
  bool tracks_reference_printer_p() const override { return false; }
  void refresh_printer() override {}
  void report_global_graph(const lazily_created<diagnostics::digraphs::digraph> &) override {}
  void report_graph_for_logical_location(
      diagnostics::logical_location,
      const lazily_created<diagnostics::digraphs::digraph> &) override {}
};

// Returns 0 for a known setting and 2 otherwise, which makes the caller offer the line to the
// other two apply_setting functions. A missing value reads as 0, and plain switches ignore it.
int apply_setting(const std::vector<std::string> &words) {
  diagnostics::context &ctx = *global_context;
  const std::string &name = words.size() > 1 ? words[1] : std::string();
  const int value = words.size() > 2 ? std::atoi(words[2].c_str()) : 0;
  if (name == "max-errors")
    ctx.m_max_errors = value;
  else if (name == "fatal-errors")
    ctx.m_fatal_errors = true;
  else if (name == "werror")
    ctx.set_warning_as_error_requested(true);
  else if (name == "abort-on-error")
    ctx.m_abort_on_error = true;
  else if (name == "pedantic-errors")
    ctx.m_pedantic_errors = true;
  else if (name == "permissive")
    ctx.m_permissive = true;
  else if (name == "permissive-option")
    ctx.m_opt_permissive = value;
  else if (name == "inhibit-warnings")
    ctx.m_inhibit_warnings = true;
  else if (name == "report-bug")
    ctx.set_report_bug(true);
  else if (name == "command-line") {
    // The first two words are not arguments, so size() - 1 leaves one zeroed slot as the
    // terminating null: "set command-line a b" gets three slots for a, b and null. The strings are
    // copied because WORDS lasts only for one script line.
    char **argv = static_cast<char **>(calloc_or_die(words.size() - 1, sizeof(char *)));
    for (size_t i = 2; i < words.size(); i++)
      argv[i - 2] = strdup_or_die(words[i].c_str());
    ctx.set_saved_command_line(argv);
  } else
    return 2;
  return 0;
}

// Matches OPTION as a prefix and points VALUE at the rest of ARG without copying it. VALUE is left
// untouched when there is no match, so it may be read only after a true result.
bool option_value(const char *arg, const char *option, const char **value) {
  const size_t length = std::strlen(option);
  if (std::strncmp(arg, option, length) != 0)
    return false;
  *value = arg + length;
  return true;
}

// Applies one option; false when it is not one.
bool apply_option(const char *arg) {
  const char *value;
  if (option_value(arg, "-fdiagnostics-color=", &value)) {
    const char *const rules[] = {"never", "always", "auto"};
    // The index is the rule passed on: never is 0, always 1 and auto 2, so the order of the table
    // matters.
    for (int rule = 0; rule < 3; rule++)
      if (!std::strcmp(value, rules[rule])) {
        global_context->apply_color_mode(rule);
        return true;
      }
    return false;
  }
  const bool add = option_value(arg, "-fdiagnostics-add-output=", &value);
  if (!add && !option_value(arg, "-fdiagnostics-set-output=", &value))
    return false;
  // No input and no dump base: file outputs need a "file" key.
  probe::use_probe_line_table();
  // An obstack without a chunk has not been set up yet. The test makes the setup happen once, so a
  // second output option does not reset the structures.
  if (!opts_obstack.chunk) {
    init_option_obstack();
    init_options_struct(&global_options, &global_options_set);
  }
  if (add)
    handle_OPT_fdiagnostics_add_output_(&global_options, *global_context, value, 0);
  else
    handle_OPT_fdiagnostics_set_output_(&global_options, *global_context, value, 0);
  return true;
}

} // namespace

void probe::use_probe_line_table() {
  static fresh_line_table table;
  if (!line_table)
    line_table = table.get();
}

PROBE_COMMAND(diag, "[-fdiagnostics-color=RULE] [-fdiagnostics-add-output=SPEC] "
                    "[-fdiagnostics-set-output=SPEC]... SCRIPT") {
  if (args.empty())
    return probe::usage_error("diag");
  const char *script_path = args.back();
  FILE *script = std::fopen(script_path, "r");
  if (!script) {
    std::perror(script_path);
    return 2;
  }
  std::vector<std::string> lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, script)) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
      line.pop_back();
    if (!line.empty() && line[0] != '#')
      lines.push_back(line);
  }
  std::fclose(script);

  progname = "wox-probe";
  // noinit has this effect only as the first line left after comments and empty lines are dropped.
  // The context then stays uninitialized here and the options are not applied; on a later line the
  // word is simply skipped.
  if (lines.empty() || lines[0] != "noinit") {
    global_context->initialize(1000);
    // Like the drivers: without -fdiagnostics-color= the default rule
    // applies, which also sets up the colours that sinks made from output
    // specs use.
    bool color_given = false;
    for (size_t i = 0; i + 1 < args.size(); i++)
      color_given = color_given || std::strncmp(args[i], "-fdiagnostics-color=", 20) == 0;
    if (!color_given)
      global_context->apply_color_mode(-1);
    for (size_t i = 0; i + 1 < args.size(); i++)
      if (!apply_option(args[i]))
        return probe::usage_error("diag");
    probe_diag_quote::set_defaults();
  }

  int enclosing_groups = 0;
  for (const std::string &line : lines) {
    const std::vector<std::string> words = split_words(line);
    const std::string &command = words[0];
    kind k;
    if (command == "noinit") {
      continue;
    } else if (command == "set") {
      // Each apply_setting returns 0 once it has handled the line, so the next is asked only after
      // a refusal, and the line is bad when all three refuse.
      if (apply_setting(words) && probe_diag_quote::apply_setting(words) &&
          probe_diag_paths::apply_setting(words))
        return probe::usage_error("diag");
    } else if (command == "classify" && words.size() == 3 &&
               (find_kind(words[2], &k) || number_p(words[2]))) {
      if (number_p(words[2]))
        k = kind(std::atoi(words[2].c_str()));
      global_context->classify_diagnostics(std::atoi(words[1].c_str()), k, 0);
    } else if (command == "begin-group") {
      global_context->begin_group();
      enclosing_groups++;
    } else if (command == "end-group" && enclosing_groups > 0) {
      global_context->end_group();
      enclosing_groups--;
    } else if (command == "reenter") {
      global_context->add_sink(new reentering_sink(*global_context));
      reenter_armed = true;
    } else if (command == "assert") {
      wox_assert(words.size() > 1);
    } else if (command == "verbatim") {
      // The raw line is used rather than the split words, so repeated blanks in the text survive.
      const size_t space = line.find(' ');
      verbatim("%s", space == std::string::npos ? "" : line.c_str() + space + 1);
    } else if (find_kind(command, &k)) {
      size_t rest = 1;
      option_id option = 0;
      // A number is an option only when more words follow: "warning 5 text" reports text under
      // option 5, while "warning 5" reports the message 5.
      if (words.size() > 2 && number_p(words[1])) {
        option = std::atoi(words[1].c_str());
        rest = 2;
      }
      std::string message;
      for (size_t i = rest; i < words.size(); i++)
        message += (i > rest ? " " : "") + words[i];
      report_script_diagnostic(k, option, message.c_str());
    } else if (int handled = probe_diag_quote::run_command(line, words);
               handled == 2 || (handled == 1 && probe_diag_paths::run_command(line, words))) {
      // Reached when the quote commands return 2, or when they return 1 and the path commands do
      // not take the line either.
      std::fprintf(stderr, "wox-probe: diag: bad script line '%s'\n", line.c_str());
      return 2;
    }
  }
  // Groups the script left open are closed here, so begin and end calls balance before the failure
  // state is read.
  while (enclosing_groups-- > 0)
    global_context->end_group();
  return global_context->execution_failed_p() ? 1 : 0;
}
