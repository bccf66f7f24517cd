/*
 * Keeps one pending rich location and the source files its positions refer to, both driven by
 * command lines. A "file" line maps a file, "at" starts a location, and range, label, highlight,
 * fix-it and escape lines add to it. It is then quoted as HTML here or fetched by a caller through
 * pending(), and clear_pending ends it. Positions are looked up in the latest mapped file, so
 * "file" has to come before "at". run_command returns 0 for success, 2 for a bad line and 1 for a
 * word it does not know.
 */
#include "probe-diag-quote.h"

#include "../libpreproc/fresh-line-table.h"
#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/source-printing.h"
#include "input.h"
#include "libpreproc/include/rich-location.h"
#include "pretty-print.h"
#include "probe-escapes.h"
#include "probe-text-art.h"
#include "xml.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

namespace probe_diag_quote {

namespace {

// Every line of a mapped file takes columns up to at least this.
constexpr unsigned min_columns = 1024;

struct mapped_line {
  // Index of the line map in use once the line was started; lines of one file can lie in different
  // maps.
  std::uint64_t map_index;
  // The highest column that parse_position accepts on the line.
  unsigned columns;
};

struct probe_state {
  // Declared first and so destroyed last, after the pending location that was built on it.
  std::unique_ptr<fresh_line_table> table;
  // Line N of the latest file at index N.
  std::vector<mapped_line> lines;
  std::unique_ptr<rich_location> pending;
  // What locations and labels point into, kept until exit: file names,
  // label objects and highlight names.
  std::deque<std::string> names;
  std::vector<std::unique_ptr<location_label>> labels;
  // The range that label and highlight lines apply to.
  unsigned last_range = 0;
};

probe_state &state() {
  static probe_state s;
  return s;
}

// A label that gives the same text whichever range asks. With m_none set the text is null, which
// is not the same as an empty label. The text is borrowed from the object, so the label has to
// outlive its users.
class script_label : public location_label {
public:
  explicit script_label(std::string text, bool none) : m_text(std::move(text)), m_none(none) {}
  maybe_owned_text text_for_range(unsigned) const override {
    return maybe_owned_text::borrowed(m_none ? nullptr : m_text.c_str());
  }

private:
  std::string m_text;
  bool m_none;
};

bool map_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // Nothing has changed yet, so after a failure the previous file is still the latest.
  if (!in)
    return false;
  probe_state &s = state();
  // One table serves all files: it is made with the first and kept, so locations in earlier files
  // stay meaningful.
  if (!s.table) {
    s.table = std::make_unique<fresh_line_table>();
    line_table = s.table->get();
  }
  linemap_add(line_table, LC_ENTER, 0, s.names.emplace_back(path).c_str(), 1);
  // Entry 0 is a filler that lets line numbers serve as indexes. The previous file's lines are
  // dropped, so its positions can no longer be named.
  s.lines.assign(1, {0, 0});
  std::string text;
  while (std::getline(in, text)) {
    // The extra column allows a position just past the text: a line of 2000 bytes gets 2001
    // columns, one of 10 bytes gets 1024.
    const unsigned columns = std::max<unsigned>(min_columns, unsigned(text.size()) + 1);
    // Because of the filler, the size is the number of the line being added, 1 the first time
    // round.
    linemap_line_start(line_table, linenum_type(s.lines.size()), columns);
    // Read after the line is started, since starting it may open a new map.
    s.lines.push_back({LINEMAPS_ORDINARY_USED(line_table) - 1, columns});
  }
  return true;
}

// "L:C" in the latest file.
bool parse_position(const std::string &word, location_t *out) {
  unsigned line, column;
  char tail;
  // The %c catches trailing characters: "3:5" converts two fields, "3:5x" three, and the latter is
  // refused.
  if (std::sscanf(word.c_str(), "%u:%u%c", &line, &column, &tail) != 2)
    return false;
  const probe_state &s = state();
  if (line == 0 || line >= s.lines.size() || column > s.lines[line].columns)
    return false;
  const ordinary_line_map *map = LINEMAPS_ORDINARY_MAP_AT(line_table, s.lines[line].map_index);
  *out = linemap_position_for_line_and_column(line_table, map, line, column);
  return true;
}

// CARET [START FINISH] from WORDS[FIRST] on.
bool parse_location(const std::vector<std::string> &words, size_t first, location_t *out) {
  location_t caret, start, finish;
  // One word is a bare caret and three are caret, start and finish; other counts fail.
  if (words.size() == first + 1)
    return parse_position(words[first], out);
  if (words.size() != first + 3 || !parse_position(words[first], &caret) ||
      !parse_position(words[first + 1], &start) || !parse_position(words[first + 2], &finish))
    return false;
  *out = make_location(caret, start, finish);
  return true;
}

// The rest of LINE after its first N words and the space that follows them.
std::string text_after_words(const std::string &line, size_t n) {
  size_t pos = 0;
  for (size_t i = 0; i < n; i++) {
    pos = line.find_first_not_of(' ', pos);
    // When the words have run out, pos is already npos and this search gives npos again, which
    // ends in the empty text below.
    pos = line.find(' ', pos);
    if (pos == std::string::npos)
      return "";
  }
  // Just one space is skipped, so further ones belong to the text: "label  x" gives " x". Escapes
  // are resolved here, after the split.
  return probe::unescape(line.substr(pos + 1));
}

bool add_fixit(const std::string &line, const std::vector<std::string> &words) {
  rich_location *richloc = state().pending.get();
  const std::string &command = words[0];
  location_t a, b;
  // Fix-its attach to the pending location, so an "at" line has to come first.
  if (!richloc || words.size() < 2 || !parse_position(words[1], &a))
    return false;
  // The insertions are tried before a second position is asked for, as they take just one. The
  // last branch is left for "remove", the remaining command that run_command sends here.
  if (command == "insert-before")
    richloc->add_insertion_before(a, text_after_words(line, 2).c_str());
  else if (command == "insert-after")
    richloc->add_insertion_after(a, text_after_words(line, 2).c_str());
  else if (words.size() < 3 || !parse_position(words[2], &b))
    return false;
  else if (command == "replace")
    richloc->add_replacement(a, b, text_after_words(line, 3).c_str());
  else
    richloc->add_removal(a, b);
  return true;
}

// Returns -1 for an unknown name; the caller tests for that before casting to the enumeration.
int range_kind(const std::string &name) {
  return name == "caret"     ? DISPLAY_WITH_CARET
         : name == "nocaret" ? DISPLAY_WITHOUT_CARET
         : name == "lines"   ? DISPLAY_LINES_ONLY
                             : -1;
}

void quote_html() {
  probe_state &s = state();
  // Stands in, with location 0, when nothing is pending.
  rich_location fallback(line_table, 0);
  rich_location *richloc = s.pending ? s.pending.get() : &fallback;
  xml::element root("root", false);
  xml::printer xp(root);
  global_context->maybe_quote_source_as_html(richloc, global_context->m_source_printing,
                                             diagnostics::kind::error, xp, nullptr, nullptr);
  print_children(root);
  clear_pending();
}

} // namespace

// Has to run before apply_setting, whose choices for these fields it would overwrite.
void set_defaults() {
  diagnostics::source_quote_options &opts = global_context->m_source_printing;
  opts.enabled = true;
  opts.show_labels = true;
  opts.min_margin_width = 6;
  opts.max_width = 80;
  global_context->m_show_column = true;
}

// Null until an "at" line. The state keeps ownership, and the next "at" or clear_pending makes the
// pointer stale.
rich_location *pending() {
  return state().pending.get();
}

// The root merely holds the children together; its own tags are not printed.
void print_children(const xml::element &root) {
  text_printer pp;
  for (const auto &child : root.children())
    child->write_as_xml(&pp, 0, true);
  std::fputs(pp_formatted_text(&pp), stdout);
  std::fflush(stdout);
}

// Gives event lines of probe_diag_paths the same latest file that "at" uses.
bool position_at(const std::string &word, location_t *out) {
  return parse_position(word, out);
}

std::string rest_of_line(const std::string &line, size_t n) {
  return text_after_words(line, n);
}

// The range index goes back to 0 along with the location it points into; labels and names are
// kept.
void clear_pending() {
  state().pending.reset();
  state().last_range = 0;
}

int run_command(const std::string &line, const std::vector<std::string> &words) {
  probe_state &s = state();
  const std::string &command = words[0];
  location_t loc;
  if (command == "file") {
    return words.size() == 2 && map_file(words[1]) ? 0 : 2;
  } else if (command == "at") {
    if (!parse_location(words, 1, &loc))
      return 2;
    // Replaces a location still pending, with its ranges and fix-its; range 0 is then the location
    // itself.
    s.pending = std::make_unique<rich_location>(line_table, loc);
    s.last_range = 0;
  } else if (command == "range") {
    const int k = words.size() > 1 ? range_kind(words[1]) : -1;
    if (!s.pending || k < 0 || !parse_location(words, 2, &loc))
      return 2;
    s.pending->push_range(loc, range_display_kind(k), nullptr, nullptr);
    // The new range is the last one: after the first "range" line there are two locations and the
    // index is 1.
    s.last_range = s.pending->get_num_locations() - 1;
  } else if (command == "label" || command == "label-none") {
    if (!s.pending)
      return 2;
    s.labels.push_back(
        std::make_unique<script_label>(text_after_words(line, 1), command == "label-none"));
    // The range holds a raw pointer, so the label is stored in the state first. Another label line
    // for the same range replaces this one.
    s.pending->get_range(s.last_range)->label = s.labels.back().get();
  } else if (command == "highlight") {
    if (!s.pending || words.size() != 2)
      return 2;
    s.pending->get_range(s.last_range)->highlight_colour = s.names.emplace_back(words[1]).c_str();
  } else if (command == "insert-before" || command == "insert-after" || command == "replace" ||
             command == "remove") {
    return add_fixit(line, words) ? 0 : 2;
  } else if (command == "escape") {
    if (!s.pending)
      return 2;
    s.pending->set_escape_on_output(true);
  } else if (command == "quote-html") {
    quote_html();
  } else {
    return 1;
  }
  return 0;
}

// Returns 0 when the setting was applied and 2 for an unknown name or a bad value.
int apply_setting(const std::vector<std::string> &words) {
  diagnostics::context &ctx = *global_context;
  diagnostics::source_quote_options &opts = ctx.m_source_printing;
  const std::string &name = words.size() > 1 ? words[1] : std::string();
  const std::string value = words.size() > 2 ? words[2] : std::string();
  if (name == "no-quote")
    opts.enabled = false;
  else if (name == "line-numbers")
    opts.show_line_numbers = true;
  else if (name == "no-labels")
    opts.show_labels = false;
  else if (name == "margin") {
    // Bounded as -fdiagnostics-minimum-margin-width= is.
    const std::optional<int32_t> margin = probe_art::parse_number<int32_t>(value);
    if (!margin || *margin < 0 || *margin > diagnostics::max_min_margin_width)
      return 2;
    opts.min_margin_width = *margin;
  } else if (name == "width") {
    const std::optional<int32_t> width = probe_art::parse_number<int32_t>(value);
    // Zero is accepted, and there is no upper bound of the kind the margin has.
    if (!width || *width < 0)
      return 2;
    opts.max_width = *width;
  } else if (name == "ruler")
    opts.show_ruler = true;
  else if (name == "carets" && value.size() == 3)
    std::memcpy(opts.caret_characters, value.data(), 3);
  else if (name == "colorize-source")
    opts.colorize_source = true;
  else if (name == "event-links")
    opts.show_event_links = true;
  else if (name == "highlight-colors")
    ctx.apply_highlight_colors(true);
  else if (name == "escape-format" && (value == "unicode" || value == "bytes"))
    ctx.m_escape_format = value == "bytes" ? 1 : 0;
  else if (name == "charset") {
    // The index is the value passed on, from 0 for "none" to 3 for "emoji".
    const char *const names[] = {"none", "ascii", "unicode", "emoji"};
    int charset = -1;
    for (int i = 0; i < 4; i++)
      if (value == names[i])
        charset = i;
    if (charset < 0)
      return 2;
    ctx.set_text_art_charset(charset);
  } else
    return 2;
  return 0;
}

} // namespace probe_diag_quote
