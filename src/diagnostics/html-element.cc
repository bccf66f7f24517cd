// One diagnostic as an element of the HTML report: alert styling, message
// with its metadata and option, logical location, file, line and column,
// source quote, execution path, graphs and suggested fix; and the token
// printer that turns the message into markup.
#include "diagnostics/changes.h"
#include "diagnostics/client-data-hooks.h"
#include "diagnostics/context.h"
#include "diagnostics/diagnostic.h"
#include "diagnostics/digraphs.h"
#include "diagnostics/html-sink.h"
#include "diagnostics/location-text.h"
#include "diagnostics/metadata.h"
#include "diagnostics/option-query.h"
#include "input.h"
#include "libpreproc/include/rich-location.h"
#include "wox-assert.h"

#include <cstdlib>

namespace diagnostics {

namespace {

// The alert style of each kind: 0 danger, 1 warning, 2 info.
unsigned alert_style(kind k) {
  // Kinds are listed one by one and have no fallback style: a new kind that can be reported needs
  // a case here, or it ends in the unreachable branch.
  switch (k) {
  case kind::fatal:
  case kind::ice:
  case kind::error:
  case kind::sorry:
  case kind::ice_nobt:
    return 0;
  case kind::warning:
  case kind::anachronism:
    return 1;
  case kind::note:
  case kind::debug:
    return 2;
  default:
    wox_unreachable();
  }
}

const char *get_pf_class_for_alert_div(kind k) {
  // Indexed by alert_style, so the order must stay danger, warning, info, as in the icon table
  // below. A "sorry" has style 0 and gets "alert alert-danger".
  static const char *const classes[] = {"alert alert-danger", "alert alert-warning",
                                        "alert alert-info"};
  return classes[alert_style(k)];
}

const char *get_pf_class_for_alert_icon(kind k) {
  static const char *const classes[] = {"pficon pficon-error-circle-o",
                                        "pficon pficon-warning-triangle-o", "pficon pficon-info"};
  return classes[alert_style(k)];
}

// Null for kind 0, which has no label.
const char *get_label_for_logical_location_kind(logical_location_kind k) {
  // Indexed by the numeric value of the kind, so the labels must keep the order of the
  // enumerators.
  static const char *const labels[] = {nullptr,       "Function",
                                       "Member",      "Module",
                                       "Namespace",   "Type",
                                       "Return type", "Parameter",
                                       "Variable",    "Element",
                                       "Attribute",   "Text",
                                       "Comment",     "Processing Instruction",
                                       "DTD",         "Declaration",
                                       "Object",      "Array",
                                       "Property",    "Value"};
  // Ties the table's size to the last enumerator, "value". A kind inserted before it without a
  // label breaks the build, but two labels in the wrong order would go unnoticed.
  static_assert(std::size(labels) == size_t(logical_location_kind::value) + 1);
  wox_assert(int(k) >= 0 && size_t(k) < std::size(labels));
  return labels[size_t(k)];
}

// "[", the label (a link when there is a URL), "]".
void add_bracketed_link(xml::printer &xp, const char *label, const char *url) {
  xp.add_text("[");
  if (url) {
    xp.push_tag("a", true);
    xp.set_attr("href", url);
    xp.add_text(label);
    xp.pop_tag("a");
  } else {
    xp.add_text(label);
  }
  xp.add_text("]");
}

void add_metadata_item(xml::printer &xp, const char *label, const char *url) {
  xp.push_tag_with_class_attr("span", "wox-metadata-item", true);
  add_bracketed_link(xp, label, url);
  xp.pop_tag("span");
}

void add_labelled_value(xml::printer &xp, const char *id, const char *label,
                        const std::string &value, bool quote_value) {
  xp.push_tag("div", true);
  xp.set_attr("id", id);
  xp.push_tag("span");
  xp.add_text(std::string(label) + " ");
  xp.pop_tag("span");
  if (quote_value)
    xp.push_tag_with_class_attr("span", "wox-quoted-text");
  else
    xp.push_tag("span");
  xp.add_text(value);
  xp.pop_tag("span");
  xp.pop_tag("div");
}

} // namespace

// Writes the message's tokens as markup through m_xp and leaves the text printer argument unused.
// Begin tokens open an element and end tokens close it, so the tokens must be balanced and
// properly nested for the tags to match.
void html_token_printer::print_tokens(text_printer *, const pp_token_list &tokens) {
  for (pp_token *token = tokens.m_first; token; token = token->m_next) {
    switch (token->m_kind) {
    case pp_token::kind::text:
      m_xp.add_text(static_cast<pp_token_text *>(token)->m_value.get());
      break;
    case pp_token::kind::begin_color: {
      const char *name = static_cast<pp_token_begin_color *>(token)->m_value.get();
      wox_assert(name);
      // The colour's name becomes the class of the span, so a colour shows only if the style sheet
      // has a rule for that name, as it has for "highlight-a".
      m_xp.push_tag_with_class_attr("span", name);
      break;
    }
    case pp_token::kind::end_color:
      m_xp.pop_tag("span");
      break;
    case pp_token::kind::begin_quote:
      // The quote marks stay outside the span, so the bold style of quoted text does not apply to
      // them. The end token therefore closes the span before it adds its mark.
      m_xp.add_text(quote_open_text);
      m_xp.push_tag_with_class_attr("span", "wox-quoted-text");
      break;
    case pp_token::kind::end_quote:
      m_xp.pop_tag("span");
      m_xp.add_text(quote_close_text);
      break;
    case pp_token::kind::begin_url:
      m_xp.push_tag("a", true);
      m_xp.set_attr("href", static_cast<pp_token_begin_url *>(token)->m_value.get());
      break;
    case pp_token::kind::end_url:
      m_xp.pop_tag("a");
      break;
    case pp_token::kind::event_id: {
      const event_id id = static_cast<pp_token_event_id *>(token)->m_event_id;
      wox_assert(id.known_p());
      // Events are shown counting from one, so the first event of a path reads "(1)".
      m_xp.add_text("(" + std::to_string(id.one_based()) + ")");
      break;
    }
    default:
      wox_unreachable();
    }
  }
}

std::unique_ptr<xml::element>
html_builder::make_element_for_diagnostic(const diagnostic_record &diagnostic, kind original_kind,
                                          bool alert) {
  // Number 3 gives "wox-diag-3" for the element and "wox-diag-3-message" for its message. The
  // message id is what goes into the focus list, so stepping with the keys stops at the message
  // and not at the surrounding element.
  const std::string element_id = "wox-diag-" + std::to_string(m_next_diag_id++);
  const std::string message_id = element_id + "-message";
  add_focus_id(message_id);

  auto element = std::make_unique<xml::element>("div", false);
  element->set_attr("class", "wox-diagnostic");
  element->set_attr("id", element_id);
  if (alert)
    element->set_attr("class", get_pf_class_for_alert_div(diagnostic.m_kind));
  xml::printer xp(*element);
  if (alert) {
    xp.push_tag_with_class_attr("span", get_pf_class_for_alert_icon(diagnostic.m_kind), true);
    xp.add_text(" ");
    xp.pop_tag("span");
  }
  // The parts appear in the page in the order of these calls. Each leaves the printer back at the
  // diagnostic's own element, which is why the graphs can be added to the element directly and
  // still land between path and patch.
  add_message(xp, diagnostic, original_kind, alert, message_id);
  maybe_add_logical_location(xp);
  add_locations(xp, diagnostic, alert);
  add_source_quote(xp, diagnostic);
  maybe_add_path(xp, diagnostic, element_id);
  maybe_add_graphs(*element, diagnostic);
  maybe_add_patch(xp, diagnostic);
  return element;
}

// Expects the message to be formatted in m_printer already; here it is only output, with the token
// printer exchanged so that it becomes elements and not plain text.
void html_builder::add_message(xml::printer &xp, const diagnostic_record &diagnostic,
                               kind original_kind, bool alert, const std::string &message_id) {
  xp.push_tag_with_class_attr("div", "wox-message", true);
  xp.set_attr("id", message_id);
  if (alert) {
    xp.push_tag("strong", true);
    xp.add_text(kind_prefix_text(diagnostic.m_kind));
    xp.pop_tag("strong");
    xp.add_text(" ");
  }

  html_token_printer tokens(*xp.current_element());
  token_printer *saved = m_printer->m_token_printer;
  m_printer->m_token_printer = &tokens;
  pp_output_formatted_text(m_printer, m_context.current_urlifier());
  // The token printer is a local object, so the old one must be back before this function returns,
  // or m_printer would keep a dangling pointer.
  m_printer->m_token_printer = saved;
  // Empties the shared printer, so nothing of this message is left in front of the next text
  // printed with it.
  pp_discard_output(m_printer);

  if (diagnostic.m_metadata)
    if (std::unique_ptr<xml::element> metadata = make_metadata_element(*diagnostic.m_metadata)) {
      xp.add_text(" ");
      xp.append(std::move(metadata));
    }
  maybe_add_option(xp, diagnostic, original_kind);
  xp.pop_tag("div");
}

// Gives one bracketed item for the CWE, if there is one, and one for each rule. Returns null when
// there are none, so that the caller adds neither an empty span nor the space before it.
std::unique_ptr<xml::element>
html_builder::make_metadata_element(const diagnostic_rule_info &metadata) const {
  auto span = std::make_unique<xml::element>("span", true);
  span->set_attr("class", "wox-metadata");
  xml::printer xp(*span);
  bool any = false;
  if (int cwe = metadata.get_cwe()) {
    char *url = cwe_url(cwe);
    add_metadata_item(xp, ("CWE-" + std::to_string(cwe)).c_str(), url);
    // The URL and the rule texts are heap strings that belong to this function, so each is freed
    // once its item is built.
    free(url);
    any = true;
  }
  for (unsigned i = 0; i < metadata.get_num_rules(); i++) {
    const rule_reference &rule = metadata.get_rule(i);
    char *text = rule.make_rule_text();
    char *url = rule.make_rule_url();
    add_metadata_item(xp, text, url);
    free(text);
    free(url);
    any = true;
  }
  return any ? std::move(span) : nullptr;
}

// Adds nothing when there is no option query or no name for the option. The query gets both the
// original and the final kind, which can differ, as when a warning is reported as an error.
// Without a URL the name appears in brackets but not as a link.
void html_builder::maybe_add_option(xml::printer &xp, const diagnostic_record &diagnostic,
                                    kind original_kind) const {
  const option_query *query = m_context.get_option_query();
  if (!query)
    return;
  maybe_owned_text name =
      query->option_name(diagnostic.m_option_id, original_kind, diagnostic.m_kind);
  if (!name.get())
    return;
  maybe_owned_text url = query->option_url(diagnostic.m_option_id);
  xp.add_text(" ");
  xp.push_tag_with_class_attr("span", "wox-option", true);
  add_bracketed_link(xp, name.get(), url.get());
  xp.pop_tag("span");
}

// States the enclosing function or other logical location only when it differs from the last one
// stated, so several diagnostics of a group in one function name it once.
void html_builder::maybe_add_logical_location(xml::printer &xp) {
  const logical_location_manager *manager = m_context.find_logical_location_manager();
  const client_data_hooks *hooks = m_context.m_client_data_hooks;
  if (!manager || !hooks)
    return;
  logical_location key = hooks->get_current_logical_location();
  if (!key || key == m_last_logical_location)
    return;
  if (const char *label = get_label_for_logical_location_kind(manager->get_location_kind(key))) {
    maybe_owned_text name = manager->get_full_name(key);
    if (name.get())
      add_labelled_value(xp, "logical-location", label, name.get(), true);
  }
  // Remembered even when the kind has no label or the location no name, so the next diagnostic
  // there does not look them up again.
  m_last_logical_location = key;
}

void html_builder::add_locations(xml::printer &xp, const diagnostic_record &diagnostic,
                                 bool alert) {
  const expanded_location exploc = expand_location(diagnostic.m_richloc->get_loc());
  bool show_file = false;
  bool show_line = exploc.line != 0;
  if (expanded_location_equal_p(exploc, m_last_expanded_location)) {
    show_file = alert && exploc.file;
    show_line = alert && show_line;
  } else if (exploc.file) {
    show_file = alert || exploc.file != m_last_expanded_location.file;
  }
  if (show_file)
    add_labelled_value(xp, "file", "File", exploc.file, false);
  if (show_line) {
    add_labelled_value(xp, "line", "Line", std::to_string(exploc.line), false);
    const int column = column_converter(m_context).converted_column(exploc);
    // A negative result means there is no column to show.
    if (column >= 0)
      add_labelled_value(xp, "column", "Column", std::to_string(column), false);
  }
  // A location without a file leaves the remembered one alone, so a later note is still compared
  // with the last real place.
  if (exploc.file)
    m_last_expanded_location = exploc;
}

void html_builder::add_source_quote(xml::printer &xp, const diagnostic_record &diagnostic) {
  // The context's last-quoted location belongs to its text output; this
  // report keeps its own.
  const location_t saved = m_context.m_last_location;
  // The quoting code reads and updates the context's field, so this report's value is put there
  // for the call. It must be read back before the saved one is restored, or the update would be
  // lost.
  m_context.m_last_location = m_last_location;
  m_context.maybe_quote_source_as_html(diagnostic.m_richloc, m_context.m_source_printing,
                                       diagnostic.m_kind, xp, nullptr, nullptr);
  m_last_location = m_context.m_last_location;
  m_context.m_last_location = saved;
}

// Collects the fix-it hints of this diagnostic and shows them as a diff. Without hints, or when no
// diff results, the page gets no "Suggested fix" block.
void html_builder::maybe_add_patch(xml::printer &xp, const diagnostic_record &diagnostic) {
  file_cache *cache = m_context.get_file_cache();
  wox_assert(cache);
  change_set changes(*cache);
  changes.add_all_fixits(diagnostic.m_richloc);
  // A file may hold NUL bytes, which the diff keeps and the page shows as
  // their control picture.
  size_t length = 0;
  char *diff = changes.generate_diff(true, &length);
  if (diff && length > 0) {
    xp.push_tag("div");
    xp.set_attr("id", "suggested-fix");
    xp.push_tag("label", true);
    xp.add_text("Suggested fix");
    xp.pop_tag("label");
    xp.push_tag_with_class_attr("pre", "wox-generated-patch", true);
    // Built with the explicit length, because a string made from the pointer alone would end at
    // the first NUL.
    xp.add_text(std::string(diff, length));
    xp.pop_tag("pre");
    xp.pop_tag("div");
  }
  // Stands outside the condition because an empty diff may still be an allocated string; free
  // accepts null.
  free(diff);
}

} // namespace diagnostics
