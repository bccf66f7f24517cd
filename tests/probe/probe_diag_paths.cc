/*
 * Runs command lines that build one execution path event by event and then print it as text or
 * HTML, or hand it to a caller; it also prints the edits held in the global context's change set.
 * Events gather in a pending path in one static state, and path-summary, path-html and
 * take_pending_path each end it, so that the next event starts a new path. Event positions are
 * resolved by probe_diag_quote, so a file has to be mapped there first. run_command returns 0 for
 * success, 2 for a bad line and 1 for a word it does not know.
 */
#include "probe-diag-paths.h"

#include "../diagnostics/test-path.h"
#include "diagnostic-core.h"
#include "diagnostics/changes.h"
#include "diagnostics/context.h"
#include "diagnostics/paths-output.h"
#include "diagnostics/sink.h"
#include "diagnostics/text-sink.h"
#include "probe-diag-quote.h"
#include "xml.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>

namespace probe_diag_paths {

namespace {

struct path_state {
  // Declared first and so destroyed last: the paths below are built from it.
  test_location_manager manager;
  // Owned by the context, which deletes them when it finishes (a fatal
  // error, the error limit).
  test_client_data_hooks *hooks = nullptr;
  // Functions by name; "*" is one the manager cannot name.
  std::map<std::string, test_function> functions;
  // A deque, because growing it leaves the strings in place and the functions keep c_str()
  // pointers into them.
  std::deque<std::string> names;
  std::unique_ptr<test_path> pending;
  // Keeps the path last given out by take_pending_path alive for its user.
  std::unique_ptr<test_path> reported;
  // Quote texts live until exit.
  std::deque<std::string> quotes;
};

path_state &state() {
  static path_state s;
  return s;
}

// Gives the same address each time a word is used, since map entries do not move; "-" means no
// function and gives null.
const test_function *function_named(const std::string &word) {
  path_state &s = state();
  if (word == "-")
    return nullptr;
  // An existing entry is left as it is, so the name is stored just once, on first use.
  auto [it, inserted] = s.functions.try_emplace(word, test_function{nullptr});
  if (inserted && word != "*")
    it->second.name = s.names.emplace_back(word).c_str();
  return &it->second;
}

// Makes the path on demand, so a summary or HTML command without events works on an empty path.
test_path &pending_path() {
  path_state &s = state();
  if (!s.pending) {
    s.pending = std::make_unique<test_path>(s.manager);
    if (!s.hooks) {
      s.hooks = new test_client_data_hooks(s.manager);
      // The context owns the new hooks from here on, and what the call returns is deleted. The
      // pointer in the state then prevents a second installation.
      delete global_context->set_client_data_hooks(s.hooks);
    }
  }
  return *s.pending;
}

// event LOC DEPTH FUNC THREAD FLAGS TEXT
bool add_event(const std::string &line, const std::vector<std::string> &words) {
  // The six words run from the command to FLAGS; TEXT may be missing and is then empty.
  if (words.size() < 6)
    return false;
  location_t loc = 0;
  if (words[1] != "-" && !probe_diag_quote::position_at(words[1], &loc))
    return false;
  char *end;
  const long depth = std::strtol(words[2].c_str(), &end, 10);
  // The first test refuses trailing characters such as "2x"; an empty word passes it and needs its
  // own.
  if (*end || words[2].empty())
    return false;
  bool links = false;
  auto verb = diagnostics::event_meaning::verb::unknown;
  if (words[5] != "-") {
    size_t start = 0;
    // With <=, an empty piece after a last comma is still looked at: "link," has size 5, start
    // becomes 5, and the empty flag is refused.
    while (start <= words[5].size()) {
      size_t comma = words[5].find(',', start);
      if (comma == std::string::npos)
        comma = words[5].size();
      const std::string flag = words[5].substr(start, comma - start);
      if (flag == "link")
        links = true;
      else if (flag == "danger")
        verb = diagnostics::event_meaning::verb::danger;
      else
        return false;
      start = comma + 1;
    }
  }
  // Reached after the words that can be refused have been checked, so a bad line neither creates a
  // path nor installs the hooks.
  test_path &path = pending_path();
  const int thread = path.thread(words[4]);
  path.add(std::make_unique<test_event>(loc, int(depth), function_named(words[3]), thread,
                                        probe_diag_quote::rest_of_line(line, 6), links, verb));
  return true;
}

void print_patch(bool color) {
  diagnostics::change_set *changes = global_context->m_fixits_change_set;
  if (!changes || !changes->valid_p()) {
    std::puts("invalid change set");
  } else if (color) {
    text_printer pp;
    pp.m_show_color = true;
    changes->write_diff(&pp, true);
    // The diff keeps the file's NUL bytes.
    const char *text = pp_formatted_text(&pp);
    std::fwrite(text, 1, std::size_t(pp_last_position(&pp) - text), stdout);
  } else {
    std::size_t length;
    // The buffer belongs to the caller and is released with free; its length comes back
    // separately, so NUL bytes are written too.
    char *diff = changes->generate_diff(true, &length);
    std::fwrite(diff, 1, length, stdout);
    std::free(diff);
  }
  std::fflush(stdout);
}

void print_content(const std::string &path) {
  diagnostics::change_set *changes = global_context->m_fixits_change_set;
  // Stays unset when there is no change set; it is read just when content is not null.
  std::size_t length;
  char *content = changes ? changes->get_content(path.c_str(), &length) : nullptr;
  if (content)
    std::fwrite(content, 1, length, stdout);
  else
    std::puts("no content");
  std::free(content);
  std::fflush(stdout);
}

diagnostics::text_sink *first_text_sink() {
  for (unsigned i = 0; i < global_context->num_sinks(); i++)
    if (diagnostics::text_sink *sink = global_context->get_sink(i).as_text_sink())
      return sink;
  return nullptr;
}

// As the inline path format prints it, the rich-location check chosen.
bool print_summary(bool check_rich_locations) {
  diagnostics::text_sink *sink = first_text_sink();
  // Fails before the pending path is touched, so its events are still there for a later command.
  if (!sink)
    return false;
  test_path &path = pending_path();
  text_printer *pp = sink->get_printer();
  const diagnostics::source_quoting_policy policy(*global_context);
  const diagnostics::path_summary summary(policy, *pp, path, check_rich_locations, pp->m_show_color,
                                          global_context->m_source_printing.show_event_links);
  // Taken off so that the summary prints without it, and put back once the text has been flushed.
  char *saved_prefix = pp_detach_prefix(pp);
  diagnostics::print_path_summary_as_text(summary, *sink, global_context->m_show_path_depths);
  pp_flush_output(pp);
  pp_replace_prefix(pp, saved_prefix);
  state().pending.reset();
  return true;
}

// Needs no text sink, unlike print_summary, and so has no failure to report.
void print_html() {
  xml::element root("root", false);
  xml::printer xp(root);
  diagnostics::print_path_as_html(xp, pending_path(), *global_context, nullptr,
                                  diagnostics::source_quoting_policy(*global_context));
  probe_diag_quote::print_children(root);
  state().pending.reset();
}

} // namespace

// Returns null when no path is pending. The pointer is good until the next call, which destroys
// the path reported before.
const diagnostics::execution_path *take_pending_path() {
  path_state &s = state();
  s.reported = std::move(s.pending);
  return s.reported.get();
}

int run_command(const std::string &line, const std::vector<std::string> &words) {
  const std::string &command = words[0];
  if (command == "event")
    return add_event(line, words) ? 0 : 2;
  if (command == "patch") {
    if (words.size() > 2 || (words.size() == 2 && words[1] != "color"))
      return 2;
    // The check above leaves "color" as the one possible second word, so the count alone decides.
    print_patch(words.size() == 2);
  } else if (command == "content") {
    if (words.size() != 2)
      return 2;
    print_content(words[1]);
  } else if (command == "path-summary") {
    if (words.size() != 2 || (words[1] != "loose" && words[1] != "strict"))
      return 2;
    return print_summary(words[1] == "strict") ? 0 : 2;
  } else if (command == "path-html") {
    print_html();
  } else {
    return 1;
  }
  return 0;
}

int apply_setting(const std::vector<std::string> &words) {
  diagnostics::context &ctx = *global_context;
  const std::string &name = words.size() > 1 ? words[1] : std::string();
  if (name == "change-set" && words.size() == 2) {
    ctx.initialize_fixits_change_set();
  } else if (name == "quotes" && words.size() == 4) {
    // The global keeps a raw pointer, hence the copy in the state; earlier texts stay valid when
    // more are added.
    quote_open_text = state().quotes.emplace_back(words[2]).c_str();
    quote_close_text = state().quotes.emplace_back(words[3]).c_str();
  } else if (name == "path-format" && words.size() == 3) {
    // The index is the value stored in m_path_format, "inline" giving 2, so the order matters.
    const char *const formats[] = {"none", "separate", "inline"};
    int format = -1;
    for (int i = 0; i < 3; i++)
      if (words[2] == formats[i])
        format = i;
    if (format < 0)
      return 2;
    ctx.m_path_format = format;
  } else if (name == "path-depths" && words.size() == 2) {
    ctx.m_show_path_depths = true;
  } else {
    return 2;
  }
  return 0;
}

} // namespace probe_diag_paths
