/*
 * Gives the event vocabularies their words and implements the shared parts of path events,
 * execution paths and the description element. A description is obtained by cloning a printer,
 * letting the event write into the clone, and taking the clone's text, so the caller's printer
 * gains only what is explicitly added to it. Whether a path counts as interprocedural is worked
 * out through the virtual accessors that concrete paths implement.
 */
#include "diagnostics/paths.h"

#include "diagnostic-core.h"
#include "libpreproc/include/rich-location.h"
#include "portability/alloc-or-die.h"
#include "pretty-print.h"
#include "wox-assert.h"

#include <array>

namespace diagnostics {

namespace {

// Indexed by the enumerator's value, so the order must match event_meaning::verb; 14 is "unknown"
// plus 13 verbs. A size raised without a new text leaves a trailing null, which reads as "not
// given".
constexpr std::array<const char *, 14> verb_texts = {
    nullptr,  "acquire", "release", "enter", "exit",   "call",   "return",
    "branch", "danger",  "throw",   "catch", "unwind", "setjmp", "longjmp"};
constexpr std::array<const char *, 7> noun_texts = {nullptr, "taint",  "sensitive", "function",
                                                    "lock",  "memory", "resource"};
constexpr std::array<const char *, 3> property_texts = {nullptr, "true", "false"};

} // namespace

const char *maybe_get_verb_str(event_meaning::verb v) {
  // A negative value turns into a huge unsigned one, so the single upper-bound test below rejects
  // both ends.
  const auto idx = std::size_t(v);
  if (idx >= verb_texts.size())
    report_assertion_failure(__FILE__, __LINE__, __func__);
  return verb_texts[idx];
}

const char *maybe_get_noun_str(event_meaning::noun n) {
  const auto idx = std::size_t(n);
  if (idx >= noun_texts.size())
    report_assertion_failure(__FILE__, __LINE__, __func__);
  return noun_texts[idx];
}

const char *maybe_get_property_str(event_meaning::property p) {
  const auto idx = std::size_t(p);
  if (idx >= property_texts.size())
    report_assertion_failure(__FILE__, __LINE__, __func__);
  return property_texts[idx];
}

void event_meaning::dump(text_printer &pp) const {
  const char *parts[3][2] = {{"verb", maybe_get_verb_str(m_verb)},
                             {"noun", maybe_get_noun_str(m_noun)},
                             {"property", maybe_get_property_str(m_property)}};
  pp_string(&pp, "{");
  bool need_comma = false;
  for (const auto &part : parts) {
    // Parts not given are skipped. With verb enter, noun function and no property, the output has
    // two entries and one comma.
    if (!part[1])
      continue;
    if (need_comma)
      pp_string(&pp, ", ");
    pp_printf(&pp, "%s: %qs", part[0], part[1]);
    need_comma = true;
  }
  pp_string(&pp, "}");
}

std::unique_ptr<digraphs::digraph> path_event::make_state_graph(bool) const {
  return nullptr;
}

maybe_owned_text path_event::get_description_text(const text_printer &ref_pp) const {
  std::unique_ptr<text_printer> pp(ref_pp.clone());
  pp->m_show_color = false;
  write_description(*pp);
  // The text lives in the clone, which dies on return, so it must be duplicated.
  return maybe_owned_text::owned(strdup_or_die(pp_formatted_text(pp.get())));
}

// The first event with a function sets the reference; events before it are ignored, and a path
// without one is not interprocedural. Depth is compared too, so recursion counts: depths 1, 1, 2
// within one function give true.
bool execution_path::interprocedural_p() const {
  const unsigned count = num_events();
  unsigned first = 0;
  for (; first < count; first++) {
    const logical_location key = event_at(first).get_logical_location();
    if (key && m_manager.function_p(key))
      break;
  }
  if (first == count)
    return false;
  const int32_t depth = event_at(first).stack_depth();
  for (unsigned j = first + 1; j < count; j++)
    if (!in_same_function_p(first, j) || event_at(j).stack_depth() != depth)
      return true;
  return false;
}

void execution_path::debug() const {
  rich_location richloc(line_table, 0);
  richloc.set_path(this);
  inform(&richloc, "debug path");
}

void event_description_element::add_to_token_list(markup_context &ctxt) {
  // Colour is not switched off here, unlike in get_description_text.
  std::unique_ptr<text_printer> pp(ctxt.m_pp->clone());
  m_event.write_description(*pp);
  pp_string(ctxt.m_pp, pp_formatted_text(pp.get()));
}

} // namespace diagnostics
