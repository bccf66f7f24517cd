// The HTML report's document: its skeleton (head with style and script,
// body with the diagnostic list), the grouping of diagnostics into one
// element per group, and the file written at the end.
#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/html-sink.h"
#include "diagnostics/logging.h"
#include "dump-helpers.h"
#include "wox-assert.h"

#include <array>
#include <cstring>
#include <string_view>

namespace diagnostics {

namespace {

constexpr const char *cdn_host = "https://cdnjs.cloudflare.com";
constexpr const char *patternfly_path = "/ajax/libs/patternfly/3.24.0/css/";
constexpr const char *xhtml_namespace = "http://www.w3.org/1999/xhtml";

// The XHTML 1.0 Strict document type declaration, over three lines.
class xml_doctype_node : public xml::node {
public:
  // The depth counts only when indenting, at two spaces a level, so depth 2 puts four spaces
  // before the first line. The two continuation lines carry a fixed indent inside the string and
  // ignore the depth.
  void write_as_xml(text_printer *pp, int depth, bool indent) const override {
    if (indent)
      for (int i = 0; i < depth; i++)
        pp_string(pp, "  ");
    pp_string(pp, "<!DOCTYPE html\n"
                  "     PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"\n"
                  "     \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">");
    if (indent)
      pp_add_newline(pp);
  }
};

// One CSS rule. Properties left out of an initializer become null, which ends the list early; a
// rule with four, such as ".linenum", holds no null, so a reader must also stop at the array's
// size.
struct style_rule {
  const char *selector;
  std::array<const char *, 4> properties; // null after the last
};

// The classes of the HTML source quotes and paths, the classes the script
// sets, and the highlight colours of messages.
constexpr style_rule style_rules[] = {
    {".linenum",
     {"color: white", "background-color: #0088ce", "white-space: pre",
      "border-right: 1px solid black"}},
    {".ruler", {"color: red", "white-space: pre"}},
    {".source", {"color: blue", "background-color: white", "white-space: pre"}},
    {".annotation", {"color: green", "background-color: white", "white-space: pre"}},
    {".linenum-gap",
     {"text-align: center", "border-top: 1px solid black", "border-right: 1px solid black",
      "background-color: #ededed"}},
    {".source-gap",
     {"border-bottom: 1px dashed black", "border-top: 1px dashed black",
      "background-color: #ededed"}},
    {".no-locus-event", {"font-family: monospace", "color: green", "white-space: pre"}},
    {".funcname", {"font-weight: bold"}},
    {".events-hdr", {"color: white", "background-color: #030303"}},
    {".event-range", {"border: 1px solid black", "padding: 0px"}},
    {".event-range-with-margin", {"border-spacing: 0"}},
    {".locus", {"font-family: monospace", "border-spacing: 0px"}},
    {".selected", {"color: white", "background-color: #0088ce"}},
    {".stack-frame-with-margin", {"border-spacing: 0"}},
    {".stack-frame", {"padding: 5px", "box-shadow: 0 5px 10px 0 rgba(0, 0, 0, 0.5)"}},
    {".frame-funcname", {"text-align: right", "font-style: italic"}},
    {".highlight-a", {"color: #703fec", "font-weight: bold"}},
    {".highlight-b", {"color: #3f9c35", "font-weight: bold"}},
    {".wox-quoted-text", {"font-weight: bold", "font-family: mono"}},
};

// Raw markup must keep the document well-formed: no "<" or "&" inside.
constexpr bool markup_free_p(std::string_view text) {
  return text.find('<') == std::string_view::npos && text.find('&') == std::string_view::npos;
}

// Evaluated at compile time over the whole table, so a "<" or "&" in a selector or property stops
// the build. A ">" passes, since XML text may contain it. Null properties are skipped because a
// string_view cannot be made from null.
constexpr bool style_rules_markup_free_p() {
  for (const style_rule &rule : style_rules) {
    if (!markup_free_p(rule.selector))
      return false;
    for (const char *property : rule.properties)
      if (property && !markup_free_p(property))
        return false;
  }
  return true;
}
static_assert(style_rules_markup_free_p());

// Each rule over as many lines as it has properties, aligned under the
// first property.
std::string make_style_markup() {
  std::string markup = "  <style type=\"text/css\">\n";
  for (const style_rule &rule : style_rules) {
    // The length of the lead sets the indent of the later properties. For ".ruler" it is 4 + 6 + 3
    // = 13 characters, so "color: red;" follows the lead and "white-space: pre; }" stands on the
    // next line after 13 spaces.
    const std::string lead = std::string("    ") + rule.selector + " { ";
    markup += lead;
    // The size test has to come first: with four properties i reaches 4, and looking for a null
    // there would read past the array.
    for (size_t i = 0; i < rule.properties.size() && rule.properties[i]; i++) {
      if (i > 0)
        markup += ";\n" + std::string(lead.size(), ' ');
      markup += rule.properties[i];
    }
    markup += "; }\n";
  }
  markup += "  </style>\n";
  return markup;
}

// Steps through focus_ids with "j" and "k". Ids whose element was never
// written (a diagnostic cleared from a buffer) are skipped, an empty list
// does nothing, and the first highlight waits for the page to load: when
// this script runs, neither focus_ids nor the body exist yet.
constexpr std::string_view navigation_script = R"(
  var current_focus_idx = 0;

  function get_focus_element (idx)
  {
      if (idx >= focus_ids.length)
          return null;
      return document.getElementById (focus_ids[idx]);
  }

  function get_state_diagram (idx)
  {
      return document.getElementById (focus_ids[idx] + "-state-diagram");
  }

  function highlight_current_focus_idx ()
  {
      var element = get_focus_element (current_focus_idx);
      if (element === null)
          return;
      element.classList.add ("selected");
      var diagram = get_state_diagram (current_focus_idx);
      if (diagram !== null)
          diagram.style.visibility = "visible";
      var rect = element.getBoundingClientRect ();
      var y = rect.top + window.scrollY - (window.innerHeight / 2);
      window.scrollTo (0, y);
  }

  function unhighlight_current_focus_idx ()
  {
      var element = get_focus_element (current_focus_idx);
      if (element === null)
          return;
      element.classList.remove ("selected");
      var diagram = get_state_diagram (current_focus_idx);
      if (diagram !== null)
          diagram.style.visibility = "hidden";
  }

  function step_focus (delta)
  {
      var count = focus_ids.length;
      for (var tries = 0; tries !== count; tries++)
      {
          current_focus_idx = (current_focus_idx + delta + count) % count;
          if (get_focus_element (current_focus_idx) !== null)
              return;
      }
  }

  document.addEventListener ("keydown", function (event) {
      if (focus_ids.length === 0)
          return;
      if (event.key === "j")
      {
          unhighlight_current_focus_idx ();
          step_focus (1);
          highlight_current_focus_idx ();
      }
      else if (event.key === "k")
      {
          unhighlight_current_focus_idx ();
          step_focus (-1);
          highlight_current_focus_idx ();
      }
  });

  window.addEventListener ("load", function () {
      if (get_focus_element (current_focus_idx) === null)
          step_focus (1);
      highlight_current_focus_idx ();
  });
)";
// The script goes into the page raw, which is why the loop in step_focus ends on "!==" and not on
// "<". An edit that brings in "<" or "&&" fails to compile here.
static_assert(markup_free_p(navigation_script));

} // namespace

void html_generation_options::dump(FILE *out, int indent) const {
  dump_heading(out, indent, "HTML generation options");
  dump_bool_field(out, indent + 2, "m_css", m_css);
  dump_bool_field(out, indent + 2, "m_javascript", m_javascript);
  dump_bool_field(out, indent + 2, "m_show_state_diagrams", m_show_state_diagrams);
  dump_bool_field(out, indent + 2, "m_show_graph_sarif", m_show_graph_sarif);
  dump_bool_field(out, indent + 2, "m_show_graph_dot_src", m_show_graph_dot_src);
}

// Builds the whole skeleton up front and keeps plain pointers to its head, title, body and list
// elements, through which later calls fill it in. The tree owns these elements; the move into the
// document at the end hands over only the root's owning pointer, so the addresses stay good while
// the tree lives.
html_builder::html_builder(context &ctx, text_printer &printer, line_map_table *line_maps,
                           const html_generation_options &options)
    : m_context(ctx), m_printer(&printer), m_line_maps(line_maps), m_options(options),
      m_document(std::make_unique<xml::document>()) {
  wox_assert(m_line_maps);
  m_document->m_doctypedecl = std::make_unique<xml_doctype_node>();

  auto html = std::make_unique<xml::element>("html", false);
  html->set_attr("xmlns", xhtml_namespace);
  xml::printer xp(*html);
  xp.push_tag("head");
  m_head_element = xp.current_element();
  xp.push_tag("title", true);
  m_title_element = xp.current_element();
  // Without this text the title would have no child, and set_main_input_filename, which rewrites
  // the first child, would call front() on an empty list.
  xp.add_text(" ");
  xp.pop_tag("title");
  if (m_options.m_css) {
    // These calls reach the head through m_head_element, so it must be set by now. The links come
    // before the style block, so where selectors are equally specific the rules of the table above
    // win over those of the linked sheets.
    add_stylesheet(std::string(cdn_host) + patternfly_path + "patternfly.min.css");
    add_stylesheet(std::string(cdn_host) + patternfly_path + "patternfly-additions.min.css");
    xp.add_raw(make_style_markup());
  }
  if (m_options.m_javascript) {
    xp.push_tag("script");
    xp.add_raw(std::string(navigation_script));
    xp.pop_tag("script");
  }
  xp.pop_tag("head");

  xp.push_tag("body");
  m_body_element = xp.current_element();
  xp.push_tag_with_class_attr("div", "wox-diagnostic-list");
  m_diagnostics_element = xp.current_element();
  xp.pop_tag("div");
  xp.pop_tag("body");
  m_document->add_child(std::move(html));
}

// A null name leaves the placeholder space as the title.
void html_builder::set_main_input_filename(const char *filename) {
  wox_assert(m_title_element);
  if (!filename)
    return;
  // The title holds one text node from the start: the placeholder space.
  m_title_element->children().front()->dyn_cast_text()->m_str = filename;
}

void html_builder::add_stylesheet(std::string url) {
  wox_assert(m_head_element);
  xml::printer xp(*m_head_element);
  xp.push_tag("link");
  xp.set_attr("rel", "stylesheet");
  xp.set_attr("type", "text/css");
  xp.set_attr("href", url);
  xp.pop_tag("link");
}

// Turns one diagnostic into an element and files it in one of three places: the given buffer, the
// group that is open, or a new group that it starts. The element is made before that choice, so
// its id is used up even if a buffer later drops it.
void html_builder::on_report_diagnostic(const diagnostic_record &diagnostic, kind original_kind,
                                        html_sink_buffer *buffer) {
  if (diagnostic.m_kind == kind::ice || diagnostic.m_kind == kind::ice_nobt)
    print_notice(stderr, "Internal compiler error:\n");

  const int nesting_level = m_context.get_nesting_level();
  // The first diagnostic of a group gets the alert styling whatever its nesting level; later ones
  // get it only at the top level. Levels 0, 1, 0 within a group give alert, plain, alert.
  const bool alert = !m_cur_diagnostic_element || nesting_level < 1;
  // A new group starts without a remembered logical location, so its first diagnostic states its
  // own even when the group before ended in the same function.
  if (!m_cur_diagnostic_element)
    m_last_logical_location = nullptr;
  std::unique_ptr<xml::element> element =
      make_element_for_diagnostic(diagnostic, original_kind, alert);

  if (buffer) {
    // A buffered element stands alone as a result, so it must not arrive while a group is being
    // collected.
    wox_assert(!m_cur_diagnostic_element);
    buffer->add_result(std::move(element));
    return;
  }
  if (m_cur_diagnostic_element) {
    // A negative level cast to size_t would become a huge depth, and add_at_nesting_level would go
    // on opening lists to reach it.
    wox_assert(nesting_level >= 0);
    add_at_nesting_level(size_t(nesting_level), std::move(element));
    return;
  }
  m_cur_diagnostic_element = std::move(element);
  // The old entries point into the previous group's tree; were they kept, nested diagnostics would
  // be added there and not under this element.
  m_cur_nesting_levels.clear();
}

// Opens or closes lists until as many are open as the depth asks for, then adds the element as an
// item of the innermost. From no open list, depth 2 opens a list and a second one inside it; a
// following depth 1 closes the inner one and adds to the outer. Depth 0 puts the element directly
// under the group's first diagnostic.
void html_builder::add_at_nesting_level(size_t depth, std::unique_ptr<xml::element> element) {
  wox_assert(m_cur_diagnostic_element);
  while (m_cur_nesting_levels.size() < depth)
    push_nesting_level();
  while (m_cur_nesting_levels.size() > depth)
    pop_nesting_level();
  if (depth == 0) {
    m_cur_diagnostic_element->add_child(std::move(element));
    return;
  }
  auto li = std::make_unique<xml::element>("li", false);
  li->set_attr("nesting-level", std::to_string(m_cur_nesting_levels.size()));
  li->add_child(std::move(element));
  m_cur_nesting_levels.back()->add_child(std::move(li));
}

void html_builder::push_nesting_level() {
  wox_assert(m_cur_diagnostic_element);
  auto ul = std::make_unique<xml::element>("ul", false);
  // The new list is not in m_cur_nesting_levels yet, hence the + 1: the first list gets level 1,
  // the same number its items get once it has been pushed.
  ul->set_attr("nesting-level", std::to_string(m_cur_nesting_levels.size() + 1));
  xml::element *level = ul.get();
  if (m_cur_nesting_levels.empty())
    m_cur_diagnostic_element->add_child(std::move(ul));
  else
    m_cur_nesting_levels.back()->add_child(std::move(ul));
  m_cur_nesting_levels.push_back(level);
}

// Only the pointer is dropped; the list itself stays in the tree. Going deeper again later
// therefore opens a fresh list after the existing content.
void html_builder::pop_nesting_level() {
  wox_assert(m_cur_diagnostic_element);
  m_cur_nesting_levels.pop_back();
}

void html_builder::emit_diagram(const diagram &) {
  // Diagrams are not shown in HTML.
  wox_assert(m_cur_diagnostic_element);
}

void html_builder::group_closed() {
  // The move leaves m_cur_diagnostic_element null, which is how on_report_diagnostic knows that
  // the next diagnostic starts a group. With no group open there is nothing to add.
  if (m_cur_diagnostic_element)
    add_to_diagnostic_list(std::move(m_cur_diagnostic_element));
}

void html_builder::add_to_diagnostic_list(std::unique_ptr<xml::element> element) {
  m_diagnostics_element->add_child(std::move(element));
}

// Completes the document and writes it to the stream, returning the result of write_all. A group
// still open is not included, since its element joins the list only in group_closed.
int html_builder::flush_to_file(FILE *outf) {
  diagnostics_logger *logger = m_context.get_logger();
  if (logger)
    logger->log_line("diagnostics::html_builder::flush_to_file");
  auto_inc_log_depth depth(logger);
  if (m_options.m_javascript) {
    wox_assert(m_head_element);
    text_printer pp(0);
    m_ui_focus_ids.print(&pp, true);
    xml::printer xp(*m_head_element);
    xp.push_tag("script");
    // The ids are known only now, after the diagnostics were reported, so the list gets a script
    // of its own. Assigning without "var" creates a global, which the navigation functions read
    // when the page has loaded or a key is pressed.
    xp.add_raw(std::string("focus_ids = ") + pp_formatted_text(&pp) + ";\n");
    xp.pop_tag("script");
  }
  text_printer pp(0);
  m_document->write_as_xml(&pp, 0, true);
  pp_add_newline(&pp);
  // The text is taken from the printer, so it is used while that printer is still in scope.
  const char *text = pp_formatted_text(&pp);
  return write_all(outf, text, std::strlen(text));
}

void html_builder::dump(FILE *out, int indent) const {
  m_options.dump(out, indent);
}

} // namespace diagnostics
