// wox-probe report: a script's diagnostics through the global context with
// SARIF and HTML outputs.
// Words and output: docs/probe.md, section "Structured outputs: report".
#include "../diagnostics/flow-test-path.h"
#include "lazily-created.h"
#include "probe-graph-script.h"
#include "probe.h"

#include "../libpreproc/fresh-line-table.h"
#include "diagnostic-core.h"
#include "diagnostics/buffering.h"
#include "diagnostics/client-data-hooks.h"
#include "diagnostics/client-version-info.h"
#include "diagnostics/context.h"
#include "diagnostics/event-id.h"
#include "diagnostics/html-sink.h"
#include "diagnostics/location-text.h"
#include "diagnostics/metadata.h"
#include "diagnostics/option-query.h"
#include "diagnostics/output-spec.h"
#include "diagnostics/sarif-sink.h"
#include "diagnostics/sink.h"
#include "libpreproc/include/rich-location.h"
#include "portability/alloc-or-die.h"
#include "portability/argv.h"
#include "text-art/canvas.h"
#include "text-art/styled-string.h"
#include "urlifier.h"
#include "wox-temp-files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using diagnostics::kind;

// One script command word and the diagnostic kind it reports; a script line whose first word is in
// this table becomes a diagnostic.
struct kind_word {
  const char *name;
  kind k;
};

// Both spellings, "ice-nobt" and "ice_nobt", give the same kind, so a script may use either one.
const kind_word kind_words[] = {
    {"error", kind::error},
    {"warning", kind::warning},
    {"note", kind::note},
    {"sorry", kind::sorry},
    {"fatal", kind::fatal},
    {"ice", kind::ice},
    {"ice-nobt", kind::ice_nobt},
    {"ice_nobt", kind::ice_nobt},
    {"pedwarn", kind::pedwarn},
    {"permerror", kind::permerror},
    {"anachronism", kind::anachronism},
    {"debug", kind::debug},
};

// Looks the word up by exact, case-sensitive match. On false *out is left unset, which
// script_line() takes as the sign to try the word as another command.
bool find_kind(const std::string &word, kind *out) {
  for (const kind_word &entry : kind_words)
    if (word == entry.name) {
      *out = entry.k;
      return true;
    }
  return false;
}

// Gives 0 to 15 for a hex digit of either case and -1 for any other character, so callers test for
// a result of at least 0 before using it.
int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The rest of a double-quoted word from just after its opening quote.
bool quoted_rest(const std::string &line, size_t &i, std::string &word) {
  // On entry i is just past the opening quote, and on success it is just past the closing one.
  // Characters are appended to word, which may already hold a KEY= part. Running out of line
  // before the closing quote is a failure.
  for (;;) {
    if (i >= line.size())
      return false;
    char c = line[i++];
    if (c == '"')
      return true;
    if (c != '\\') {
      word.push_back(c);
      continue;
    }
    // A backslash as the last character has nothing to escape, so the word counts as unterminated.
    if (i >= line.size())
      return false;
    char e = line[i++];
    if (e == '"' || e == '\\')
      word.push_back(e);
    else if (e == 'n')
      word.push_back('\n');
    else if (e == 't')
      word.push_back('\t');
    else if (e == 'x' && i + 1 < line.size() && hex_value(line[i]) >= 0 &&
             hex_value(line[i + 1]) >= 0) {
      // Takes exactly two hex digits. For \x41 the digits give 4 * 16 + 1 = 65, the letter A, and
      // i moves past both. Any other escape, or \x with fewer than two digits, fails the whole
      // line.
      word.push_back(char(hex_value(line[i]) * 16 + hex_value(line[i + 1])));
      i += 2;
    } else
      return false;
  }
}

} // namespace

// Splits on blanks and tabs. A word that starts with a quote ends at its closing quote, even with
// no blank after it, so "a"b gives the two words a and b, and "" gives an empty word. An empty
// line succeeds with no words. On false, words may already hold the words found before the bad
// one.
bool split_script_words(const std::string &line, std::vector<std::string> *words) {
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      i++;
      continue;
    }
    std::string word;
    if (line[i] == '"') {
      i++;
      if (!quoted_rest(line, i, word))
        return false;
      words->push_back(word);
      continue;
    }
    // A bare word runs to the next blank. A quote inside it is an ordinary character, unless it
    // directly follows the first and only '=' of the word: fn="a b" becomes the single word fn=a
    // b, while in k=v="x" the quotes stay in the word.
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      // KEY="VALUE": the value may hold blanks.
      if (line[i] == '"' && !word.empty() && word.back() == '=' &&
          word.find('=') == word.size() - 1) {
        i++;
        if (!quoted_rest(line, i, word))
          return false;
        // The closing quote ends the word, so whatever follows it without a blank starts a new
        // one.
        break;
      }
      word.push_back(line[i++]);
    }
    words->push_back(word);
  }
  return true;
}

namespace {

bool split_words(const std::string &line, std::vector<std::string> *words) {
  return split_script_words(line, words);
}

// Accepts digits only, so signs, blanks and an empty word are refused and a caller that needs a
// positive number has only zero left to exclude.
bool number_word(const std::string &word, int *out) {
  if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *out = std::atoi(word.c_str());
  return true;
}

// Answers the context's questions about options from what the script's "option" lines stored. The
// context is given the object; report_state keeps a plain pointer so that later lines can add
// entries.
class probe_option_query : public diagnostics::option_query {
public:
  // Every option counts as enabled, so an "opt" line names the option of a diagnostic without ever
  // switching the diagnostic off.
  bool enabled_p(option_id) const override { return true; }
  maybe_owned_text option_name(option_id option, kind, kind) const override {
    auto found = m_options.find(option);
    if (found == m_options.end())
      return {};
    // The text is borrowed from the map and not copied, so it holds only while the entry is left
    // as it is; an "option" line that repeats the number assigns new strings to it.
    return maybe_owned_text::borrowed(found->second.first.c_str());
  }
  maybe_owned_text option_url(option_id option) const override {
    auto found = m_options.find(option);
    if (found == m_options.end() || found->second.second.empty())
      return {};
    return maybe_owned_text::borrowed(found->second.second.c_str());
  }

  // Option number to its name and URL; an empty URL means the script gave none, and option_url()
  // then returns no text.
  std::map<option_id, std::pair<std::string, std::string>> m_options;
};

class probe_urlifier : public urlifier {
public:
  char *url_for_quoted_text(const char *text, size_t length) const override {
    for (const auto &[prefix, url] : m_entries)
      if (length <= prefix.size() && prefix.compare(0, length, text, length) == 0)
        return strdup_or_die(url.c_str());
    return nullptr;
  }
  std::vector<std::pair<std::string, std::string>> m_entries;
};

class probe_plugin : public diagnostics::client_plugin_info {
public:
  probe_plugin(std::string name, std::string full_name, std::string version)
      : m_name(std::move(name)), m_full_name(std::move(full_name)), m_version(std::move(version)) {}
  const char *get_short_name() const override { return m_name.c_str(); }
  const char *get_full_name() const override { return m_full_name.c_str(); }
  const char *get_version() const override { return m_version.c_str(); }

private:
  std::string m_name, m_full_name, m_version;
};

// The tool's name, version, URL and plugins as the script gives them. Empty version and URL
// strings are reported as null, which keeps "not given" apart from a real value.
class probe_tool_info : public diagnostics::client_version_info {
public:
  const char *get_tool_name() const override { return m_name.c_str(); }
  char *maybe_make_full_name() const override { return nullptr; }
  const char *get_version_string() const override {
    return m_version.empty() ? nullptr : m_version.c_str();
  }
  char *maybe_make_version_url() const override {
    return m_url.empty() ? nullptr : strdup_or_die(m_url.c_str());
  }
  void for_each_plugin(plugin_visitor &visitor) const override {
    for (const probe_plugin &plugin : m_plugins)
      visitor.on_plugin(plugin);
  }

  // Set by the "tool" line. Until then probe_hooks::get_tool_info() returns null, and plugins
  // already listed by "plugin" lines are not reachable through it.
  bool m_named = false;
  std::string m_name, m_version, m_url;
  std::vector<probe_plugin> m_plugins;
};

// The client data of the context, filled in bit by bit by script lines through hooks(). Since the
// sinks are handed this same object, a change made by one line is seen by the diagnostics after
// it.
class probe_hooks : public diagnostics::client_data_hooks {
public:
  const diagnostics::client_version_info *get_tool_info() const override {
    return m_tool.m_named ? &m_tool : nullptr;
  }
  const diagnostics::logical_location_manager *find_logical_location_manager() const override {
    return m_manager;
  }
  diagnostics::logical_location get_current_logical_location() const override { return m_current; }
  const char *get_source_language(const char *filename) const override {
    // The file name must match the word of the "language" line exactly; no path is normalised. An
    // unlisted file gives null.
    auto found = m_languages.find(filename);
    return found == m_languages.end() ? nullptr : found->second.c_str();
  }
  void add_invocation_properties(json::object &) const override {}

  probe_tool_info m_tool;
  std::map<std::string, std::string> m_languages;
  // Null until a "logical" or "path" line needs logical locations, when it is pointed at the
  // manager inside report_state::graphs.
  const diagnostics::logical_location_manager *m_manager = nullptr;
  diagnostics::logical_location m_current = nullptr;
};

// Graphs of a script, built when an output first asks for them.
class probe_lazy_graph : public lazily_created<diagnostics::digraphs::digraph> {
public:
  // Holds a reference to the script and a copy of the name. Nothing is built here, so the script
  // object has to outlive this one.
  probe_lazy_graph(const probe_graph_script &script, std::string name)
      : m_script(script), m_name(std::move(name)) {}

private:
  std::unique_ptr<diagnostics::digraphs::digraph> create_object() const override {
    return m_script.build(m_name);
  }
  const probe_graph_script &m_script;
  std::string m_name;
};

// The same delay for the list of graphs attached to one diagnostic: the names are copied at once,
// the graphs are built from them in create_object().
class probe_lazy_graphs : public diagnostics::digraphs::lazy_digraphs {
public:
  probe_lazy_graphs(const probe_graph_script &script, std::vector<std::string> names)
      : m_script(script), m_names(std::move(names)) {}

private:
  std::unique_ptr<auto_delete_vec<diagnostics::digraphs::digraph>> create_object() const override {
    auto graphs = std::make_unique<auto_delete_vec<diagnostics::digraphs::digraph>>();
    // Each graph is released from its unique_ptr into the vector, which takes over deleting it.
    // The order is that of the names on the "graphs" line.
    for (const std::string &name : m_names)
      graphs->safe_push(m_script.build(name).release());
    return graphs;
  }
  const probe_graph_script &m_script;
  std::vector<std::string> m_names;
};

// A fix-it waiting for the next diagnostic. kind holds the script's command word, and text is
// empty for "fixit-remove".
struct probe_fixit {
  std::string kind;
  location_t loc;
  std::string text;
};

// A named execution path together with its thread names. threads maps a script's thread name to
// the number add_thread() returned, which "event" lines use to place their events.
struct probe_path {
  std::unique_ptr<flow_test_path> path;
  std::map<std::string, int> threads;
};

class probe_label : public location_label {
public:
  explicit probe_label(std::string text) : m_text(std::move(text)) {}
  maybe_owned_text text_for_range(unsigned) const override {
    // The text is borrowed from m_text, so a label must outlive the location it is attached to.
    // That is why labels live in report_state::labels and not in report_line().
    return maybe_owned_text::borrowed(m_text.c_str());
  }

private:
  std::string m_text;
};

class probe_rule : public diagnostics::rule_reference {
public:
  probe_rule(std::string text, std::string url) : m_text(std::move(text)), m_url(std::move(url)) {}
  char *make_rule_text() const override { return strdup_or_die(m_text.c_str()); }
  char *make_rule_url() const override {
    return m_url.empty() ? nullptr : strdup_or_die(m_url.c_str());
  }

private:
  std::string m_text, m_url;
};

struct mapped_file {
  // Per line from 1: the map and the columns the line was given.
  std::vector<std::pair<std::uint64_t, unsigned>> lines;
};

// What a script builds; kept until exit, since sinks refer to names,
// labels and rules until the context finishes.
struct report_state {
  std::unique_ptr<fresh_line_table> table;
  // Deques are used here and below because emplace_back() on a deque never moves the existing
  // elements. The pointers and references handed out earlier, such as those from keep(), therefore
  // stay valid; a vector would break them on growth.
  std::deque<std::string> names;
  std::map<std::string, mapped_file> files;
  std::deque<probe_label> labels;
  std::deque<probe_rule> rules;
  std::deque<diagnostics::diagnostic_rule_info> metadata;
  std::map<std::string, std::unique_ptr<diagnostics::diagnostic_buffer>> buffers;
  // These three are null until the first script line that needs them. The objects are then handed
  // to the global context, and the pointers here serve only to add entries later.
  probe_option_query *options = nullptr;
  probe_urlifier *urls = nullptr;
  probe_hooks *hooks = nullptr;
  std::string base_name;
  // Kept like every name, so that a later --main-input= leaves the name
  // the outputs were given alone.
  const char *main_input = nullptr;
  // Read when a -fdiagnostics-format= option is applied, so the option that clears it has to come
  // earlier on the command line.
  bool json_formatting = true;

  std::unique_ptr<probe_graph_script> graphs;
  std::map<std::string, probe_path> paths;
  std::deque<probe_lazy_graph> lazy_graphs;
  // One element per diagnostic that had a "graphs" line. The metadata points at it, so it has to
  // stay after report_line() returns.
  std::deque<probe_lazy_graphs> lazy_graph_lists;

  // For the next diagnostic.
  std::vector<probe_fixit> next_fixits;
  // Points into paths, which keeps ownership. Clearing it after a diagnostic detaches the path but
  // leaves its events, so another "path" line with the same name attaches it again.
  const flow_test_path *next_path = nullptr;
  std::vector<std::string> next_graphs;
  // Zero means "not given" for all three, which is why report_line() tests cwe and column_override
  // before using them to decide anything.
  int opt = 0, cwe = 0, column_override = 0;
  bool escape = false;
  std::vector<probe_rule *> next_rules;
  const probe_label *next_label = nullptr;
  std::vector<std::pair<location_t, const probe_label *>> next_ranges;

  // The last diagram's canvas outlives the diagram call.
  text_art::style_table styles;
};

// Built on first use and destroyed at exit, so everything the script creates stays reachable for
// the whole command.
report_state &state() {
  static report_state s;
  return s;
}

// Copies the text and returns a pointer that stays valid until exit. Used wherever the line table,
// the context or a format argument receives a bare C string.
const char *keep(const std::string &text) {
  return state().names.emplace_back(text).c_str();
}

// Writes the text to disk under the given name, so that source lines can be quoted from a real
// file, and enters the same file in the line table line by line. position() can then turn line and
// column numbers into locations. Returns false when the file can't be opened for writing.
bool map_file(const std::string &name, const std::string &text, location_t included_from) {
  FILE *f = std::fopen(name.c_str(), "wb");
  if (!f)
    return false;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  report_state &s = state();
  linemap_add(line_table, LC_ENTER, 0, keep(name), 1);
  // Replaces the include point of the map just added, the last one in use, by the one the script
  // asked for. A "file" line without "from" passes 0 here, so files that merely follow each other
  // don't appear as included from one another.
  const_cast<ordinary_line_map *>(
      LINEMAPS_ORDINARY_MAP_AT(line_table, LINEMAPS_ORDINARY_USED(line_table) - 1))
      ->included_from = included_from;
  mapped_file &file = s.files[name];
  // A name given twice starts over, so that its line numbers refer to the latest text only.
  file.lines.clear();
  size_t start = 0;
  // A final newline does not open another line: for "a\nb\n" the starts are 0 and 2, then start is
  // 4, the size, and the loop ends with two lines. An empty text still gets one line, so back()
  // below has an element and FILE:1:0 can be named.
  while (start < text.size() || file.lines.empty()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    // Leaves room for columns past the end of a short line. A line of 10 characters gets 1024, and
    // one of 2000 gets 2002.
    unsigned columns = std::max<unsigned>(1024, unsigned(end - start) + 2);
    linemap_line_start(line_table, linenum_type(file.lines.size() + 1), columns);
    // Starting a line may open a new map, so the index is read after linemap_line_start() and
    // stored per line. position() needs the map that holds that very line.
    file.lines.push_back({LINEMAPS_ORDINARY_USED(line_table) - 1, columns});
    start = end + 1;
  }
  // Claim the last line's columns, so that the next file's map starts
  // after them.
  linemap_position_for_column(line_table, file.lines.back().second - 1);
  return true;
}

// Fails for a file no "file" line has mapped, a line outside 1 to the number of lines, or a
// negative column. Column 0 is accepted, and setup_line() uses it for the include point.
bool position(const std::string &file, int line, int column, location_t *out) {
  auto found = state().files.find(file);
  if (found == state().files.end() || line < 1 || size_t(line) > found->second.lines.size() ||
      column < 0)
    return false;
  const ordinary_line_map *map =
      LINEMAPS_ORDINARY_MAP_AT(line_table, found->second.lines[line - 1].first);
  *out =
      linemap_position_for_line_and_column(line_table, map, linenum_type(line), unsigned(column));
  return true;
}

// 0, 1, FILE:L:C, FILE:L:C-C2 or FILE:L:C-L2:C2.
bool parse_loc(const std::string &word, location_t *out) {
  if (word == "0" || word == "1") {
    *out = location_t(word[0] - '0');
    return true;
  }
  size_t dash = word.rfind('-');
  std::string head = dash == std::string::npos ? word : word.substr(0, dash);
  size_t c1 = head.rfind(':');
  if (c1 == std::string::npos)
    return false;
  size_t l1 = head.rfind(':', c1 - 1);
  if (l1 == std::string::npos || l1 == 0)
    return false;
  std::string file = head.substr(0, l1);
  int line, column;
  if (!number_word(head.substr(l1 + 1, c1 - l1 - 1), &line) ||
      !number_word(head.substr(c1 + 1), &column))
    return false;
  location_t start;
  if (!position(file, line, column, &start))
    return false;
  if (dash == std::string::npos) {
    *out = start;
    return true;
  }
  std::string tail = word.substr(dash + 1);
  int line2 = line, column2;
  size_t colon = tail.find(':');
  if (colon != std::string::npos) {
    if (!number_word(tail.substr(0, colon), &line2))
      return false;
    tail = tail.substr(colon + 1);
  }
  location_t finish;
  if (!number_word(tail, &column2) || !position(file, line2, column2, &finish))
    return false;
  *out = linemap_make_location(line_table, start, start, finish);
  return true;
}

diagnostics::diagnostic_buffer *find_buffer(const std::string &name) {
  auto found = state().buffers.find(name);
  return found == state().buffers.end() ? nullptr : found->second.get();
}

// Resets all that script lines gathered for the next diagnostic. The labels, rules and paths
// themselves stay in report_state, since a sink may still refer to them; only the pointers to them
// are dropped.
void clear_next() {
  report_state &s = state();
  s.opt = s.cwe = s.column_override = 0;
  s.escape = false;
  s.next_rules.clear();
  s.next_label = nullptr;
  s.next_ranges.clear();
  s.next_fixits.clear();
  s.next_path = nullptr;
  s.next_graphs.clear();
}

// KIND LOC FORMAT [ARG...], with at most four arguments. Builds the location and metadata from the
// pending fields, clears those, and reports. A malformed line returns before anything is cleared
// or reported.
bool report_line(kind k, const std::vector<std::string> &words) {
  report_state &s = state();
  location_t loc;
  if (words.size() < 3 || words.size() > 7 || !parse_loc(words[1], &loc))
    return false;
  rich_location richloc(line_table, loc, s.next_label);
  for (const auto &[range_loc, label] : s.next_ranges)
    richloc.push_range(range_loc, range_display_kind(0), label, nullptr);
  if (s.column_override)
    richloc.set_column_override(s.column_override);
  richloc.set_escape_on_output(s.escape);
  for (const probe_fixit &fixit : s.next_fixits) {
    if (fixit.kind == "fixit-insert")
      richloc.add_insertion_before(fixit.loc, fixit.text.c_str());
    else if (fixit.kind == "fixit-replace")
      richloc.add_replacement_at(fixit.loc, fixit.text.c_str());
    else
      richloc.add_removal(fixit.loc);
  }
  richloc.set_path(s.next_path);
  diagnostics::diagnostic_rule_info *metadata = nullptr;
  // Metadata is made only if there is something to put in it; otherwise the diagnostic is reported
  // with a null pointer.
  if (s.cwe || !s.next_rules.empty() || !s.next_graphs.empty()) {
    metadata = &s.metadata.emplace_back();
    metadata->add_cwe(s.cwe);
    for (probe_rule *rule : s.next_rules)
      metadata->add_rule(*rule);
    if (!s.next_graphs.empty())
      metadata->set_lazy_digraphs(&s.lazy_graph_lists.emplace_back(*s.graphs, s.next_graphs));
  }
  // A deque, so that the addresses stored in args stay valid while further ids are added.
  std::deque<diagnostics::event_id> ids;
  const void *args[4] = {};
  for (size_t i = 3; i < words.size(); i++) {
    int n;
    // @ followed by digits passes a pointer to an event id; any other word, a lone @ included,
    // passes a kept string. With the arguments foo @2, args[0] is the string foo, args[1] points
    // at id 2 and the rest are null. The format text has to use matching directives, since nothing
    // here checks them.
    if (words[i].size() > 1 && words[i][0] == '@' && number_word(words[i].substr(1), &n))
      args[i - 3] = &ids.emplace_back(n);
    else
      args[i - 3] = keep(words[i]);
  }
  // Copied first because clear_next() zeroes it. Clearing before the report means that this
  // diagnostic's settings can't reach the next one.
  const int opt = s.opt;
  clear_next();
  report_at_context(global_context, k, &richloc, metadata, opt, keep(words[2]), args[0], args[1],
                    args[2], args[3]);
  return true;
}

// "set" lines change the context itself. They run in the first pass over the script, before any
// option creates an output. An unknown setting or a wrong number of words is an error.
bool set_line(const std::vector<std::string> &words) {
  if (words.size() < 2)
    return false;
  const std::string &what = words[1];
  diagnostics::context &ctx = *global_context;
  int n;
  if (what == "command-line" && words.size() > 2) {
    std::vector<char *> argv;
    for (size_t i = 2; i < words.size(); i++)
      argv.push_back(const_cast<char *>(keep(words[i])));
    // The argument vector ends with a null pointer, as copy_argument_vector() receives no count.
    argv.push_back(nullptr);
    ctx.set_saved_command_line(copy_argument_vector(argv.data()));
  } else if (what == "max-errors" && words.size() == 3 && number_word(words[2], &n)) {
    ctx.m_max_errors = n;
  } else if (what == "werror" && words.size() == 2) {
    ctx.set_warning_as_error_requested(true);
  } else if (what == "tabstop" && words.size() == 3 && number_word(words[2], &n) && n > 0) {
    ctx.m_tabstop = n;
  } else if (what == "escape-format" && words.size() == 3 &&
             (words[2] == "unicode" || words[2] == "bytes")) {
    ctx.m_escape_format = words[2] == "bytes";
  } else if (what == "source-printing" && words.size() == 2) {
    ctx.m_source_printing.enabled = true;
  } else if (what == "labels" && words.size() == 2) {
    ctx.m_source_printing.show_labels = true;
  } else if (what == "line-numbers" && words.size() == 2) {
    ctx.m_source_printing.show_line_numbers = true;
  } else {
    return false;
  }
  return true;
}

// The lines that run before the options.
bool setup_line(const std::vector<std::string> &words, bool *handled) {
  *handled = true;
  // "set" and "file" are the only commands handled here. For others *handled is false and the
  // result true, which leaves the line for the second pass.
  if (words[0] == "set")
    return set_line(words);
  if (words[0] != "file") {
    *handled = false;
    return true;
  }
  location_t from = 0;
  // file NAME TEXT from FILE LINE. The including file must already be mapped by an earlier "file"
  // line, as position() looks it up at once.
  if (words.size() == 6 && words[3] == "from") {
    int line;
    if (!number_word(words[5], &line) || !position(words[4], line, 0, &from))
      return false;
  } else if (words.size() != 3) {
    return false;
  }
  return map_file(words[1], words[2], from);
}

// Installs the probe's hooks on first use and deletes the ones they replace, which
// set_client_data_hooks() returns. A script that needs none leaves the context's own hooks in
// place.
probe_hooks &hooks() {
  report_state &s = state();
  if (!s.hooks) {
    s.hooks = new probe_hooks;
    delete global_context->set_client_data_hooks(s.hooks);
  }
  return *s.hooks;
}

// DESCRIPTION with @N as event id N and @@ as "@".
bool description_parts(const std::string &text, std::vector<flow_test_event::part> *parts) {
  // Text parts carry the id -1 and id parts an empty text. "see @1 or @@" becomes the text "see ",
  // the id 1, and the text " or @".
  std::string pending;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '@') {
      pending.push_back(text[i]);
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '@') {
      pending.push_back('@');
      i++;
      continue;
    }
    size_t digits = i + 1;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
      digits++;
    // An @ followed by neither a digit nor another @ makes the event line an error.
    if (digits == i + 1)
      return false;
    parts->push_back({pending, -1});
    pending.clear();
    parts->push_back({"", std::atoi(text.substr(i + 1, digits - i - 1).c_str())});
    // Steps back to the last digit, because the loop's own increment then moves to the first
    // character after the number.
    i = digits - 1;
  }
  parts->push_back({pending, -1});
  return true;
}

// event P THREAD LOC DEPTH [fn=KEY] [meaning=V,N,P] [state=G] DESCRIPTION
bool event_line(const std::vector<std::string> &words) {
  report_state &s = state();
  if (words.size() < 6)
    return false;
  // The path and the thread must have been declared by earlier "path" and "thread" lines; an event
  // never creates them.
  auto path = s.paths.find(words[1]);
  if (path == s.paths.end())
    return false;
  auto thread = path->second.threads.find(words[2]);
  location_t loc;
  int depth;
  if (thread == path->second.threads.end() || !parse_loc(words[3], &loc) ||
      !number_word(words[4], &depth))
    return false;
  std::vector<flow_test_event::part> parts;
  if (!description_parts(words.back(), &parts))
    return false;
  flow_test_event &event = path->second.path->add_event(loc, thread->second, depth, parts);
  // Words 5 up to the one before last are the optional settings, in any order. With the minimum of
  // six words the last one, word 5, is the description and the loop doesn't run.
  for (size_t i = 5; i + 1 < words.size(); i++) {
    const std::string &w = words[i];
    int v, n, p;
    if (w.rfind("fn=", 0) == 0 && s.graphs->logical().find(w.substr(3))) {
      event.m_function = s.graphs->logical().find(w.substr(3));
    } else if (w.rfind("meaning=", 0) == 0 &&
               std::sscanf(w.c_str() + 8, "%d,%d,%d", &v, &n, &p) == 3 && v >= 0 && v <= 13 &&
               n >= 0 && n <= 6 && p >= 0 && p <= 2) {
      event.m_meaning.m_verb = diagnostics::event_meaning::verb(v);
      event.m_meaning.m_noun = diagnostics::event_meaning::noun(n);
      event.m_meaning.m_property = diagnostics::event_meaning::property(p);
    } else if (w.rfind("state=", 0) == 0 && s.graphs->has_graph(w.substr(6))) {
      const probe_graph_script &script = *s.graphs;
      std::string name = w.substr(6);
      // The graph is built only when the function is called. The name is captured by value because
      // the local goes away; the script is captured by reference and lives in report_state.
      event.m_state_graph = [&script, name] { return script.build(name); };
    } else {
      return false;
    }
  }
  return true;
}

// The graph, logical-location, fix-it and path lines.
bool graph_path_line(const std::vector<std::string> &words, bool *handled) {
  report_state &s = state();
  // The graph script gets the first look at each line. If it sets *handled, the line is done here,
  // apart from making its logical locations known to the hooks.
  if (!s.graphs->line(words, handled))
    return false;
  const std::string &cmd = words[0];
  const size_t n_words = words.size();
  location_t loc;
  if (*handled) {
    if (cmd == "logical")
      hooks().m_manager = &s.graphs->logical();
    return true;
  }
  *handled = true;
  if (cmd == "current-logical" && n_words == 2) {
    if (words[1] == "none")
      hooks().m_current = nullptr;
    else if (!(hooks().m_current = s.graphs->logical().find(words[1])))
      return false;
  } else if ((cmd == "fixit-insert" || cmd == "fixit-replace") && n_words == 3 &&
             parse_loc(words[1], &loc)) {
    s.next_fixits.push_back({cmd, loc, words[2]});
  } else if (cmd == "fixit-remove" && n_words == 2 && parse_loc(words[1], &loc)) {
    s.next_fixits.push_back({cmd, loc, ""});
  } else if (cmd == "path" && n_words == 2) {
    probe_path &path = s.paths[words[1]];
    // The first "path" line for a name creates the path; later ones only select it again for the
    // next diagnostic, with its threads and events kept.
    if (!path.path) {
      hooks().m_manager = &s.graphs->logical();
      path.path = std::make_unique<flow_test_path>(s.graphs->logical());
    }
    s.next_path = path.path.get();
  } else if (cmd == "thread" && n_words == 3 && s.paths.contains(words[1])) {
    probe_path &path = s.paths[words[1]];
    // A thread name may be declared once per path, since a second entry would redirect later
    // events to another thread.
    if (path.threads.contains(words[2]))
      return false;
    path.threads[words[2]] = path.path->add_thread(words[2]);
  } else if (cmd == "event") {
    return event_line(words);
  } else if (cmd == "graphs" && n_words >= 2) {
    // All names are checked now, because the graphs themselves are not built until an output asks
    // for them.
    for (size_t i = 1; i < n_words; i++)
      if (!s.graphs->has_graph(words[i]))
        return false;
    s.next_graphs.assign(words.begin() + 1, words.end());
  } else if (cmd == "global-graph" && n_words == 2 && s.graphs->has_graph(words[1])) {
    global_context->report_global_graph(s.lazy_graphs.emplace_back(*s.graphs, words[1]));
  } else if (cmd == "logical-graph" && n_words == 3 && s.graphs->logical().find(words[1]) &&
             s.graphs->has_graph(words[2])) {
    const probe_lazy_graph &graph = s.lazy_graphs.emplace_back(*s.graphs, words[2]);
    // One lazy graph is shared by all the sinks that exist at this point.
    for (unsigned i = 0; i < global_context->num_sinks(); i++)
      global_context->get_sink(i).report_graph_for_logical_location(
          s.graphs->logical().find(words[1]), graph);
  } else {
    *handled = false;
  }
  return true;
}

// Runs one line of the second pass. Diagnostic kinds are tried first, then the graph and path
// commands, then the rest. Lines that describe the next diagnostic only store into report_state;
// the others act on the context immediately, so their order in the script matters.
bool script_line(const std::vector<std::string> &words) {
  report_state &s = state();
  diagnostics::context &ctx = *global_context;
  const std::string &cmd = words[0];
  const size_t n_words = words.size();
  int n;
  kind k;
  if (find_kind(cmd, &k))
    return report_line(k, words);
  bool handled = false;
  // handled separates a graph or path line that failed, which is an error, from a word that simply
  // belongs to the commands below.
  const bool ok = graph_path_line(words, &handled);
  if (handled)
    return ok;
  if (cmd == "opt" && n_words == 2 && number_word(words[1], &n)) {
    s.opt = n;
  } else if (cmd == "cwe" && n_words == 2 && number_word(words[1], &n)) {
    s.cwe = n;
  } else if (cmd == "rule" && (n_words == 2 || n_words == 3)) {
    s.next_rules.push_back(&s.rules.emplace_back(words[1], n_words == 3 ? words[2] : ""));
  } else if (cmd == "label" && n_words == 2) {
    s.next_label = &s.labels.emplace_back(words[1]);
  } else if (cmd == "range" && (n_words == 2 || n_words == 3)) {
    location_t loc;
    if (!parse_loc(words[1], &loc))
      return false;
    s.next_ranges.push_back({loc, n_words == 3 ? &s.labels.emplace_back(words[2]) : nullptr});
  } else if (cmd == "escape" && n_words == 1) {
    s.escape = true;
  } else if (cmd == "column-override" && n_words == 2 && number_word(words[1], &n)) {
    s.column_override = n;
  } else if (cmd == "option" && (n_words == 3 || n_words == 4) && number_word(words[1], &n)) {
    // Created by the first "option" line and handed to the context; later lines add to the same
    // object.
    if (!s.options) {
      s.options = new probe_option_query;
      ctx.set_option_query(s.options, ~0u);
    }
    s.options->m_options[n] = {words[2], n_words == 4 ? words[3] : ""};
  } else if (cmd == "urlify" && n_words == 3) {
    if (!s.urls) {
      s.urls = new probe_urlifier;
      ctx.push_owned_urlifier(s.urls);
    }
    s.urls->m_entries.push_back({words[1], words[2]});
  } else if ((cmd == "tool" && n_words >= 2 && n_words <= 4) || (cmd == "plugin" && n_words == 4) ||
             (cmd == "language" && n_words == 3)) {
    hooks();
    if (cmd == "tool") {
      s.hooks->m_tool.m_named = true;
      s.hooks->m_tool.m_name = words[1];
      s.hooks->m_tool.m_version = n_words > 2 ? words[2] : "";
      s.hooks->m_tool.m_url = n_words > 3 ? words[3] : "";
    } else if (cmd == "plugin") {
      s.hooks->m_tool.m_plugins.emplace_back(words[1], words[2], words[3]);
    } else {
      s.hooks->m_languages[words[1]] = words[2];
    }
  } else if (cmd == "begin-group" && n_words == 1) {
    ctx.begin_group();
  } else if (cmd == "end-group" && n_words == 1 && ctx.get_group_depth() > 0) {
    ctx.end_group();
  } else if (cmd == "nesting" && n_words == 2 && number_word(words[1], &n)) {
    ctx.set_nesting_level(n);
  } else if (cmd == "buffer" && n_words == 2 && !find_buffer(words[1])) {
    // A buffer name can be declared only once: the find_buffer() test in the condition makes a
    // repeat fall through to the error return.
    s.buffers[words[1]] = std::make_unique<diagnostics::diagnostic_buffer>(ctx);
  } else if (cmd == "set-buffer" && n_words == 2 && (words[1] == "none" || find_buffer(words[1]))) {
    ctx.set_diagnostic_buffer(words[1] == "none" ? nullptr : find_buffer(words[1]));
  } else if ((cmd == "flush" || cmd == "clear" || cmd == "dump-buffer") && n_words == 2 &&
             find_buffer(words[1])) {
    diagnostics::diagnostic_buffer *buffer = find_buffer(words[1]);
    if (cmd == "flush")
      buffer->flush();
    else if (cmd == "clear")
      buffer->clear();
    else
      buffer->dump(stdout, 0);
  } else if (cmd == "move" && n_words == 3 && find_buffer(words[1]) && find_buffer(words[2])) {
    find_buffer(words[1])->move_to(*find_buffer(words[2]));
  } else if (cmd == "diagram" && n_words >= 3 && ctx.get_group_depth() > 0) {
    // The words after the description are the rows, and the canvas is as wide as the longest of
    // them in bytes. Rows ab and abcd give a canvas 4 wide and 2 high.
    int width = 0;
    for (size_t i = 2; i < n_words; i++)
      width = std::max(width, int(words[i].size()));
    text_art::canvas canvas({width, int(n_words - 2)}, s.styles);
    for (size_t i = 2; i < n_words; i++)
      canvas.put_text({0, int(i - 2)}, text_art::styled_string(s.styles, words[i].c_str()));
    ctx.report_diagram(diagnostics::diagram(canvas, keep(words[1])));
  } else if (cmd == "dump" && n_words == 1) {
    for (unsigned i = 0; i < ctx.num_sinks(); i++) {
      ctx.get_sink(i).print_kind_name(stdout);
      std::fputc('\n', stdout);
      ctx.get_sink(i).dump_state(stdout, 2);
    }
  } else {
    return false;
  }
  return true;
}

// Ties an output spec to the global context and line table, and supplies the --base= name for
// outputs that need a file name. It returns null while no base name is set.
class report_spec_context : public diagnostics::context_output_spec_context {
public:
  report_spec_context(const char *option_name, const char *spec)
      : context_output_spec_context(option_name, spec, nullptr, *global_context, line_table, 0) {}
  const char *get_base_filename() const override {
    return state().base_name.empty() ? nullptr : state().base_name.c_str();
  }
};

const char *main_input() {
  return state().main_input;
}

bool starts_with(const char *arg, const char *prefix, const char **rest) {
  size_t len = std::strlen(prefix);
  if (std::strncmp(arg, prefix, len) != 0)
    return false;
  *rest = arg + len;
  return true;
}

// Options act one by one in command-line order. --base=, --main-input= and
// -fno-diagnostics-json-formatting only store values, so they affect just the outputs named after
// them. Returns false for an unknown option or format name.
bool apply_option(const char *arg) {
  report_state &s = state();
  diagnostics::context &ctx = *global_context;
  const char *value;
  if (starts_with(arg, "--base=", &value)) {
    s.base_name = value;
  } else if (starts_with(arg, "--main-input=", &value)) {
    s.main_input = *value ? keep(value) : nullptr;
  } else if (!std::strcmp(arg, "-fno-diagnostics-json-formatting")) {
    s.json_formatting = false;
  } else if (starts_with(arg, "-fdiagnostics-format=", &value)) {
    const char *const formats[] = {"text", "sarif-stderr", "sarif-file"};
    int format = -1;
    for (int i = 0; i < 3; i++)
      if (!std::strcmp(value, formats[i]))
        format = i;
    if (format < 0)
      return false;
    diagnostics::output_format_init(ctx, main_input(),
                                    s.base_name.empty() ? nullptr : s.base_name.c_str(), format,
                                    s.json_formatting);
  } else if (!std::strcmp(arg, "--sarif-socket")) {
    unsigned before = ctx.num_sinks();
    diagnostics::maybe_open_sarif_sink_for_socket(ctx);
    // The count tells whether a sink was added. With one sink before and two after, the new one
    // has index 1, the old count.
    if (ctx.num_sinks() > before)
      ctx.get_sink(before).note_main_input_file(main_input());
  } else {
    const bool add = starts_with(arg, "-fdiagnostics-add-output=", &value);
    if (!add && !starts_with(arg, "-fdiagnostics-set-output=", &value))
      return false;
    report_spec_context ctxt(add ? "-fdiagnostics-add-output=" : "-fdiagnostics-set-output=",
                             value);
    // As the option handler does: the outputs a set replaces hold no file.
    std::optional<diagnostics::replacing_outputs> replacing;
    if (!add)
      replacing.emplace();
    // A null result adds or sets nothing, and the option still counts as recognised.
    if (diagnostics::sink *made = diagnostics::make_sink_from_spec(ctxt, ctx)) {
      made->note_main_input_file(main_input());
      if (add)
        ctx.add_sink(made);
      else
        ctx.set_sink(made);
    }
  }
  return true;
}

} // namespace

// Runs in two passes: setup lines first, then the options that create outputs, then the remaining
// script lines. Exit status is 2 for an unreadable script or a bad line, otherwise 1 or 0
// depending on whether the context counts the run as failed.
PROBE_COMMAND(report, "[OPTION...] SCRIPT") {
  if (args.empty())
    return probe::usage_error("report");
  std::ifstream script(args.back());
  if (!script) {
    std::perror(args.back());
    return 2;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(script, line);)
    lines.push_back(line);

  progname = "wox-probe";
  // As the driver does: a fatal signal removes the temporary files, among
  // them a log not yet in place.
  install_fatal_signal_handlers();
  own_library_temp_files();
  global_context->initialize(1000);
  diagnostics::install_sarif_outputs();
  diagnostics::install_html_outputs();
  report_state &s = state();
  // The line table and graph script must be in place before the first pass, since "file" lines add
  // maps to line_table.
  s.table = std::make_unique<fresh_line_table>();
  s.graphs = std::make_unique<probe_graph_script>(
      [](const std::string &word, location_t *out) { return parse_loc(word, out); });
  line_table = s.table->get();

  std::vector<std::vector<std::string>> script_words;
  for (const std::string &line : lines) {
    std::vector<std::string> words;
    bool handled = false;
    if (!split_words(line, &words) || (!words.empty() && !setup_line(words, &handled))) {
      std::fprintf(stderr, "wox-probe: report: bad script line '%s'\n", line.c_str());
      return 2;
    }
    // A handled line leaves an empty entry, so that it isn't run twice and the indexes still match
    // those of lines, which the error message below needs.
    script_words.push_back(handled ? std::vector<std::string>() : words);
  }
  // The dumps go to standard output as the script runs: no output may
  // open its file by a name too.
  diagnostics::stream_claim standard_output;
  for (const auto &words : script_words)
    if (!words.empty() && (words[0] == "dump" || words[0] == "dump-buffer")) {
      standard_output.take(stdout, diagnostics::stream_claim::holder::lasting);
      break;
    }
  // The last argument is the script, so options stop one short of it.
  for (size_t i = 0; i + 1 < args.size(); i++)
    if (!apply_option(args[i]))
      return probe::usage_error("report");
  for (size_t i = 0; i < lines.size(); i++)
    if (!script_words[i].empty() && !script_line(script_words[i])) {
      std::fprintf(stderr, "wox-probe: report: bad script line '%s'\n", lines[i].c_str());
      return 2;
    }
  // Closes groups the script left open, so that finish() runs with no group pending.
  while (global_context->get_group_depth() > 0)
    global_context->end_group();
  global_context->finish();
  return global_context->execution_failed_p() ? 1 : 0;
}
