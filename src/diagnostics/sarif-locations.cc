// SARIF locations, regions, snippets and the artifact table.
#include "diagnostics/sarif-builder.h"

#include "diagnostics/client-data-hooks.h"
#include "diagnostics/file-cache.h"
#include "diagnostics/source-printing.h"
#include "diagnostics/text-sink.h"
#include "input.h"
#include "libpreproc/charset-width.h"
#include "libpreproc/include/rich-location.h"
#include "portability/alloc-or-die.h"
#include "portability/working-directory.h"

#include <cstring>
#include <string>

namespace diagnostics {

namespace {

// Renders a rich location's source quote with non-ASCII characters escaped,
// through a context of its own so that the caller's settings stay as they
// are.
class sarif_escaped_source_renderer {
public:
  sarif_escaped_source_renderer(rich_location &richloc, int escape_format)
      : m_richloc(richloc), m_escape_format(escape_format) {}
  virtual ~sarif_escaped_source_renderer() {}

  virtual std::unique_ptr<sarif_multiformat_message_string> render(sarif_builder &builder);

private:
  rich_location &m_richloc;
  int m_escape_format;
};

std::unique_ptr<sarif_multiformat_message_string>
sarif_escaped_source_renderer::render(sarif_builder &builder) {
  context fresh{};
  fresh.initialize(0);
  fresh.m_source_printing.enabled = true;
  fresh.m_source_printing.colorize_source = false;
  fresh.m_source_printing.show_labels = true;
  fresh.m_source_printing.show_line_numbers = true;
  fresh.m_escape_format = m_escape_format;
  std::unique_ptr<sarif_multiformat_message_string> result;
  {
    rich_location copy(m_richloc);
    copy.set_escape_on_output(true);
    source_quoting_policy policy(fresh);
    text_sink sink(fresh, false);
    text_printer *pp = sink.get_printer();
    quote_source_as_text(policy, pp, copy, kind::error, nullptr);
    result = builder.make_multiformat_text(pp_formatted_text(pp));
  }
  fresh.finish();
  // The context is a plain record: its sink vector outlives finish.
  fresh.m_sinks.free_storage();
  return result;
}

} // namespace

std::unique_ptr<sarif_location>
sarif_builder::make_location_for_rich_location(sarif_location_manager *mgr, rich_location &richloc,
                                               logical_location logical_loc,
                                               sarif_artifact_role role) {
  // The escaped rendering is only wanted for locations that ask for it.
  rich_location *renderer_richloc = richloc.escape_on_output_p() ? &richloc : nullptr;
  auto location = std::make_unique<sarif_location>();
  location_t primary = richloc.get_loc();

  if (auto physical =
          make_physical_location(primary, role, richloc.get_column_override(), renderer_richloc))
    location->set("physicalLocation", std::move(physical));
  set_any_logical_locs_arr(*location, logical_loc);

  // Two ranges with one label over one region say the same thing once.
  std::unique_ptr<sarif_array_of_unique> annotations;
  for (unsigned i = 0; i < richloc.get_num_locations(); i++) {
    const location_range *range = richloc.get_range(i);
    bool annotated = false;
    if (range->label) {
      maybe_owned_text text = range->label->text_for_range(i);
      if (text.get())
        if (auto region = make_region_for_location(range->loc, richloc.get_column_override())) {
          region->set("message", make_message_for_text(text.get()));
          if (!annotations)
            annotations = std::make_unique<sarif_array_of_unique>();
          annotations->insert_unique(std::move(region));
          annotated = true;
        }
    }
    if (!annotated && mgr && i > 0)
      mgr->queue_relationship_work(
          *location, sarif_location_manager::worklist_kind::unlabelled_range, range->loc);
  }
  if (annotations)
    location->set("annotations", std::move(annotations));
  if (mgr)
    queue_include_relationship(*mgr, *location, primary);
  if (richloc.escape_on_output_p())
    location->get_or_create_properties().set_bool("wox/escapeNonAscii", true);
  return location;
}

std::unique_ptr<json::array>
sarif_builder::make_locations_array(sarif_location_manager &mgr,
                                    const diagnostic_record &diagnostic, sarif_artifact_role role) {
  auto locations = std::make_unique<json::array>();
  client_data_hooks *hooks = m_context.m_client_data_hooks;
  logical_location logical_loc = hooks ? hooks->get_current_logical_location() : nullptr;
  const size_t mark = mgr.worklist_mark();
  std::unique_ptr<sarif_location> location =
      make_location_for_rich_location(&mgr, *diagnostic.m_richloc, logical_loc, role);
  if (location->get_num_keys() > 0)
    locations->append(location.release());
  else
    // Its secondary ranges were queued to relate to it: with the location
    // gone they relate to nothing.
    mgr.withdraw_work_since(mark);
  return locations;
}

namespace {

// The caret, start and finish of a location, when all three lie in one
// file and the start has a line.
struct expanded_range {
  expanded_location start;
  expanded_location finish;
};

bool expand_range(line_map_table *table, location_t loc, expanded_range *out) {
  location_t caret = get_pure_location(table, loc);
  if (caret < 2)
    return false;
  location_extent extent = get_source_range_of_loc(table, loc);
  expanded_location caret_exploc = expand_location(caret);
  out->start = expand_location(extent.m_start);
  out->finish = expand_location(extent.m_finish);
  auto same_file = [](const expanded_location &a, const expanded_location &b) {
    return a.file && b.file && std::strcmp(a.file, b.file) == 0;
  };
  if (!same_file(caret_exploc, out->start) || !same_file(caret_exploc, out->finish))
    return false;
  // A range given finish first is the same text: a region starts at its
  // earlier end.
  const bool inverted =
      out->finish.line >= 1 && (out->finish.line < out->start.line ||
                                (out->finish.line == out->start.line && out->finish.column > 0 &&
                                 out->finish.column < out->start.column));
  if (inverted)
    std::swap(out->start, out->finish);
  return out->start.line >= 1;
}

// Whether REGION covers whole lines: then a context region of the same
// lines would add nothing to it.
bool whole_lines_p(sarif_region &region) {
  if (region.get("endColumn"))
    return false;
  json::value *start_column = region.get("startColumn");
  json::integer_number *number = start_column ? start_column->dyn_cast_integer() : nullptr;
  return !start_column || (number && number->get() == 1);
}

} // namespace

std::unique_ptr<sarif_physical_location>
sarif_builder::make_physical_location(location_t loc, sarif_artifact_role role, int column_override,
                                      rich_location *renderer_richloc) {
  if (loc < 2)
    return nullptr;
  expanded_location exploc = expand_location(loc);
  if (!exploc.file)
    return nullptr;
  auto physical = std::make_unique<sarif_physical_location>();
  physical->set("artifactLocation", make_artifact_location_object(exploc.file));
  get_or_create_artifact(exploc.file, role, true);
  std::unique_ptr<sarif_region> region = make_region_for_location(loc, column_override);
  const bool whole_lines = region && whole_lines_p(*region);
  if (region)
    physical->set("region", std::move(region));
  if (!whole_lines)
    if (auto context_region = make_context_region(loc, renderer_richloc))
      physical->set("contextRegion", std::move(context_region));
  return physical;
}

std::unique_ptr<sarif_region> sarif_builder::make_region_for_location(location_t loc,
                                                                      int column_override) {
  expanded_range range;
  if (!expand_range(m_line_maps, loc, &range))
    return nullptr;
  auto region = std::make_unique<sarif_region>();
  region->set_integer("startLine", range.start.line);
  expanded_location start = range.start;
  if (start.column == 0)
    start.column = column_override;
  if (start.column > 0)
    region->set_integer("startColumn", get_sarif_column(start));
  if (range.finish.line > 0 && range.finish.line != range.start.line)
    region->set_integer("endLine", range.finish.line);
  // The end column is exclusive.
  if (range.finish.column > 0)
    region->set_integer("endColumn", get_sarif_column(range.finish) + 1);
  return region;
}

std::unique_ptr<sarif_region> sarif_builder::make_region_for_fixit_hint(const fixit_hint &hint) {
  expanded_location start = expand_location(hint.get_start_loc());
  expanded_location next = expand_location(hint.get_next_loc());
  // A line directive may number a line 0; no region can name it. A hint
  // covers part of one line, so its start says it for both ends.
  if (start.line < 1)
    return nullptr;
  auto region = std::make_unique<sarif_region>();
  region->set_integer("startLine", start.line);
  region->set_integer("startColumn", get_sarif_column(start));
  if (next.line != start.line)
    region->set_integer("endLine", next.line);
  // The next location is already one past the replaced text.
  region->set_integer("endColumn", get_sarif_column(next));
  return region;
}

std::unique_ptr<sarif_region> sarif_builder::make_context_region(location_t loc,
                                                                 rich_location *renderer_richloc) {
  expanded_range range;
  if (!expand_range(m_line_maps, loc, &range))
    return nullptr;
  auto region = std::make_unique<sarif_region>();
  region->set_integer("startLine", range.start.line);
  if (range.finish.line > 0 && range.finish.line != range.start.line)
    region->set_integer("endLine", range.finish.line);
  if (auto snippet = make_snippet_content(range.start.file, range.start.line, range.finish.line,
                                          renderer_richloc))
    region->set("snippet", std::move(snippet));
  return region;
}

std::optional<std::string> sarif_builder::read_source_line_span(const char *filename, int first,
                                                                int last) {
  std::string text;
  for (int line = first; line <= last; line++) {
    char_span span = m_context.get_file_cache()->read_source_line(filename, size_t(line));
    if (!span)
      return std::nullopt;
    text.append(span.get_buffer(), span.length());
    text.push_back('\n');
  }
  return text;
}

std::unique_ptr<sarif_artifact_content>
sarif_builder::make_snippet_content(const char *filename, int first, int last,
                                    rich_location *renderer_richloc) {
  std::optional<std::string> text = read_source_line_span(filename, first, last);
  if (!text || !cpp_valid_utf8_p(text->data(), text->size()))
    return nullptr;
  auto content = std::make_unique<sarif_artifact_content>();
  content->set("text", std::make_unique<json::string>(text->data(), text->size()));
  if (renderer_richloc) {
    sarif_escaped_source_renderer renderer(*renderer_richloc, m_context.m_escape_format);
    if (auto rendered = renderer.render(*this))
      content->set("rendered", std::move(rendered));
  }
  return content;
}

std::unique_ptr<sarif_artifact_content> sarif_builder::make_content_for_text(const char *text) {
  auto content = std::make_unique<sarif_artifact_content>();
  content->set_string("text", text);
  return content;
}

// PATH as the path of a URI reference: every byte that may not stand for
// itself in a path is percent-encoded, "%" itself included, so that
// distinct names stay distinct whatever bytes they hold (a name that is not
// UTF-8 is no exception). A colon is encoded too, so that a relative name
// never reads as a scheme, and a name that begins with "//" has its second
// slash encoded, so that it never reads as an authority.
static std::string percent_encode_path(const char *path) {
  static const char hex_digits[] = "0123456789ABCDEF";
  std::string uri;
  for (const char *p = path; *p; p++) {
    const unsigned char c = *p;
    const bool leading_double_slash = p == path + 1 && c == '/' && path[0] == '/';
    if (!leading_double_slash && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || std::strchr("-._~!$&'()*+,;=@/", c))) {
      uri.push_back(char(c));
      continue;
    }
    uri.push_back('%');
    uri.push_back(hex_digits[c >> 4]);
    uri.push_back(hex_digits[c & 0xF]);
  }
  return uri;
}

std::unique_ptr<sarif_artifact_location>
sarif_builder::make_artifact_location_object(const char *filename) {
  auto artifact_loc = std::make_unique<sarif_artifact_location>();
  artifact_loc->set_string("uri", percent_encode_path(filename).c_str());
  if (filename[0] != '/') {
    artifact_loc->set_string("uriBaseId", "PWD");
    m_seen_any_relative_paths = true;
  }
  return artifact_loc;
}

std::unique_ptr<sarif_artifact_location>
sarif_builder::make_artifact_location_object(location_t loc) {
  return make_artifact_location_object(expand_location(loc).file);
}

std::unique_ptr<sarif_artifact_location> sarif_builder::make_artifact_location_object_for_pwd() {
  auto artifact_loc = std::make_unique<sarif_artifact_location>();
  if (const char *pwd = get_working_directory()) {
    std::string uri = "file://" + percent_encode_path(pwd);
    if (uri.back() != '/')
      uri.push_back('/');
    artifact_loc->set_string("uri", uri.c_str());
  }
  return artifact_loc;
}

int sarif_builder::get_sarif_column(expanded_location exploc) const {
  file_cache *cache = m_context.get_file_cache();
  wox_assert(cache);
  cpp_char_column_policy policy(m_tabstop, cpp_wcwidth);
  const int column = location_compute_display_column(*cache, exploc, policy);
  // A byte column measures 0 only when every byte up to it belongs to a
  // zero-width character that starts the line; that character starts,
  // like the one it attaches to, at the line's first column.
  if (exploc.column > 0 && column < 1)
    return 1;
  return column;
}

sarif_artifact &sarif_builder::get_or_create_artifact(const char *filename,
                                                      sarif_artifact_role role,
                                                      bool embed_contents) {
  wox_assert(unsigned(role) <= unsigned(sarif_artifact_role::traced_file));
  if (sarif_artifact **existing = m_filename_to_artifact_map.get(filename)) {
    (*existing)->note_role(role, embed_contents);
    return **existing;
  }
  auto *artifact = new sarif_artifact(filename);
  artifact->note_role(role, embed_contents);
  m_filename_to_artifact_map.put(artifact->get_filename(), artifact);
  artifact->set("location", make_artifact_location_object(filename));
  if (role != sarif_artifact_role::debug_output_file)
    if (const client_data_hooks *hooks = m_context.m_client_data_hooks)
      if (const char *language = hooks->get_source_language(filename))
        artifact->set_string("sourceLanguage", language);
  return *artifact;
}

std::unique_ptr<sarif_artifact_content>
sarif_builder::make_whole_file_content(const char *filename) {
  char_span contents = m_context.get_file_cache()->read_whole_file(filename);
  if (!contents || !cpp_valid_utf8_p(contents.get_buffer(), contents.length()))
    return nullptr;
  auto content = std::make_unique<sarif_artifact_content>();
  content->set("text", new json::string(contents.get_buffer(), contents.length()));
  return content;
}

} // namespace diagnostics
