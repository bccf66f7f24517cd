/*
 * Turns the text of an output spec into a sink. The text is split into a scheme name and key/value
 * pairs, the handler with that name takes the pairs one at a time and stores the settings they
 * choose, and only then is it asked for the sink. Keys the handler does not know are offered to
 * the caller's own key handler. Errors go through the spec context, and a null or bad_value result
 * means that one has been reported, so callers pass it up without a second message. The HTML maker
 * is the one piece of state kept between specs.
 */
#include "diagnostics/output-spec.h"

#include "diagnostics/context.h"
#include "diagnostics/html-sink.h"
#include "diagnostics/sarif-options.h"
#include "diagnostics/text-sink.h"
#include "libpreproc/include/rich-location.h"
#include "pretty-print-markup.h"
#include "wox-assert.h"

#include <cstring>
#include <optional>
#include <span>

namespace diagnostics {

void output_spec_context::report_error(const char *format, ...) {
  va_list args;
  va_start(args, format);
  report_spec_error(format, &args);
  va_end(args);
}

// The error is placed at the location given for the whole spec, not at the offending key, so the
// messages quote the option and spec text themselves.
void context_output_spec_context::report_spec_error(const char *format, va_list *args) {
  rich_location richloc(m_table, m_loc);
  m_dc.report_in_group(kind::error, &richloc, nullptr, 0, format, args);
}

namespace {

// Null until set_html_sink_maker is called, which is how the HTML scheme tells that this program
// lacks the output.
html_sink_maker installed_html_sink_maker;

// One output scheme: its keys, the settings they choose, and its sink.
class scheme_handler {
public:
  // Keeps the pointer without copying the name, so NAME must outlive the handler; the schemes
  // below pass string literals.
  explicit scheme_handler(const char *name) : m_scheme_name(name) {}
  // Stores the setting KEY chooses for make_sink to use later. An unknown key must come back as
  // unrecognized without an error, since handle_kv may still find it among the client's keys.
  virtual key_result decode_key(output_spec_context &ctxt, const std::string &key,
                                const std::string &value) = 0;
  // Appends the names decode_key accepts, for the unknown-key message. The two are kept in step by
  // hand: a key added to one belongs in the other.
  virtual void list_keys(auto_vec<const char *> &keys) const = 0;
  virtual ~scheme_handler() {}
  // Called once every pair has been decoded. Null means that the error has been reported.
  virtual sink *make_sink(output_spec_context &ctxt, context &dc) = 0;

  const char *const m_scheme_name;
};

// Ties a key to the handler member it sets. The tables are built inside decode_key because they
// hold the addresses of that object's members.
struct yes_no_key {
  const char *name;
  bool *flag;
};

// Decodes KEY when it is one of the yes/no keys of KEYS.
key_result decode_yes_no_keys(output_spec_context &ctxt, std::span<const yes_no_key> keys,
                              const std::string &key, const std::string &value) {
  for (const yes_no_key &entry : keys)
    if (key == entry.name)
      return parse_yes_no_value(ctxt, key, value, entry.flag);
  return key_result::unrecognized;
}

// Returns bad_value after reporting, so a decode_key can return this call directly and handle_kv
// stops without adding an unknown-key error.
key_result report_unknown_value(output_spec_context &ctxt, const std::string &key,
                                const std::string &value, std::span<const char *const> known) {
  auto_vec<const char *> known_values;
  for (const char *text : known)
    known_values.safe_push(text);
  comma_separated_quoted_strings element(&known_values);
  ctxt.report_error("%<%s%s%>: unexpected value %qs for key %qs; known values: %e",
                    ctxt.m_option_name, ctxt.m_spec_text, value.c_str(), key.c_str(),
                    static_cast<pp_element *>(&element));
  return key_result::bad_value;
}

class text_scheme_handler : public scheme_handler {
public:
  // Color starts from the context's reference printer, so a spec without a "color" key follows the
  // setting already in force.
  explicit text_scheme_handler(const context &dc)
      : scheme_handler("text"), m_color(dc.get_reference_printer()->m_show_color) {}

  key_result decode_key(output_spec_context &ctxt, const std::string &key,
                        const std::string &value) override {
    const yes_no_key keys[] = {{"color", &m_color},
                               {"show-nesting", &m_show_nesting},
                               {"show-nesting-locations", &m_show_nesting_locations},
                               {"show-nesting-levels", &m_show_nesting_levels}};
    return decode_yes_no_keys(ctxt, keys, key, value);
  }
  void list_keys(auto_vec<const char *> &keys) const override {
    keys.safe_push("color");
    keys.safe_push("show-nesting");
    keys.safe_push("show-nesting-locations");
    keys.safe_push("show-nesting-levels");
  }
  sink *make_sink(output_spec_context &ctxt, context &dc) override {
    text_sink *result = new text_sink(dc, false);
    // Whether the stream could be claimed is known only once the sink exists, so a refused one is
    // deleted here before the error is reported, and the caller gets null.
    if (!result->holds_its_stream()) {
      delete result;
      report_refused_stream(dc, ctxt.m_line_table, pp_buffer(dc.get_reference_printer())->m_stream);
      return nullptr;
    }
    result->get_printer()->m_show_color = m_color;
    result->set_show_nesting(m_show_nesting);
    result->set_show_locations_in_nesting(m_show_nesting_locations);
    result->set_show_nesting_levels(m_show_nesting_levels);
    return result;
  }

private:
  bool m_color;
  bool m_show_nesting = true;
  bool m_show_nesting_locations = true;
  bool m_show_nesting_levels = false;
};

// The SARIF and HTML schemes: a file named by the "file" key or after the
// base file name, which one of them must give.
class file_scheme_handler : public scheme_handler {
public:
  using scheme_handler::scheme_handler;

  sink *make_sink(output_spec_context &ctxt, context &dc) override {
    // An empty "file" value still counts as given, because the test is on the optional and not on
    // the string.
    if (!m_file && !ctxt.get_base_filename()) {
      ctxt.report_error("%<%s%s%>: missing required key %qs for format %qs; try %<%s%s:%s=%s%>",
                        ctxt.m_option_name, ctxt.m_spec_text, "file", m_scheme_name,
                        ctxt.m_option_name, m_scheme_name, "file", "FILENAME");
      return nullptr;
    }
    // A program without this output refuses the spec like any bad one,
    // before a file is opened.
    if (!available()) {
      ctxt.report_error("%<%s%s%>: format %qs is not available in this program", ctxt.m_option_name,
                        ctxt.m_spec_text, m_scheme_name);
      return nullptr;
    }
    return make_file_sink(ctxt, dc);
  }

protected:
  virtual bool available() const = 0;
  virtual sink *make_file_sink(output_spec_context &ctxt, context &dc) = 0;

  // Does not report unknown keys, so the callers go on to their own when the result is not
  // handled. A repeated key overwrites the earlier name.
  key_result decode_file_key(const std::string &key, const std::string &value) {
    if (key != "file")
      return key_result::unrecognized;
    m_file = value;
    return key_result::handled;
  }

  // The "file" key's last value; an empty name was still given and is
  // opened as it stands (and fails), rather than falling back to the base
  // file name.
  std::optional<std::string> m_file;

  // Null tells the maker to fall back to the base file name. The pointer is into m_file, so it is
  // good only while this handler lives and the key is not decoded again.
  const char *file_name() const { return m_file ? m_file->c_str() : nullptr; }
};

class sarif_scheme_handler : public file_scheme_handler {
public:
  sarif_scheme_handler() : file_scheme_handler("sarif") {}

  bool available() const override { return sarif_sink_makers_installed(); }

  sink *make_file_sink(output_spec_context &ctxt, context &dc) override {
    return get_sarif_sink_makers().make_for_spec(dc, ctxt.m_line_table, file_name(),
                                                 ctxt.get_base_filename(), m_options);
  }

  key_result decode_key(output_spec_context &ctxt, const std::string &key,
                        const std::string &value) override {
    if (decode_file_key(key, value) == key_result::handled)
      return key_result::handled;
    if (key == "serialization") {
      static const char *const known[] = {"json"};
      // The value is checked but not stored: "json" is the single choice, so there is no setting
      // to pass on.
      return value == "json" ? key_result::handled : report_unknown_value(ctxt, key, value, known);
    }
    if (key == "state-graphs")
      return parse_yes_no_value(ctxt, key, value, &m_options.m_state_graph);
    if (key == "version") {
      static const char *const known[] = {"2.1", "2.2-prerelease"};
      for (size_t i = 0; i < std::size(known); i++)
        if (value == known[i]) {
          // The index becomes the enumerator, so the order of the strings must match
          // sarif_version: "2.1" gives value 0 and "2.2-prerelease" value 1.
          m_options.m_version = sarif_version(i);
          return key_result::handled;
        }
      return report_unknown_value(ctxt, key, value, known);
    }
    return key_result::unrecognized;
  }
  void list_keys(auto_vec<const char *> &keys) const override {
    keys.safe_push("file");
    keys.safe_push("serialization");
    keys.safe_push("state-graphs");
    keys.safe_push("version");
  }

private:
  sarif_generation_options m_options;
};

class html_scheme_handler : public file_scheme_handler {
public:
  html_scheme_handler() : file_scheme_handler("experimental-html") {}

  // make_file_sink relies on this test having passed, since get_html_sink_maker asserts that a
  // maker is installed.
  bool available() const override { return installed_html_sink_maker != nullptr; }

  sink *make_file_sink(output_spec_context &ctxt, context &dc) override {
    return get_html_sink_maker()(dc, ctxt.m_line_table, file_name(), ctxt.get_base_filename(),
                                 m_options);
  }

  key_result decode_key(output_spec_context &ctxt, const std::string &key,
                        const std::string &value) override {
    if (decode_file_key(key, value) == key_result::handled)
      return key_result::handled;
    const yes_no_key keys[] = {{"css", &m_options.m_css},
                               {"javascript", &m_options.m_javascript},
                               {"show-state-diagrams", &m_options.m_show_state_diagrams},
                               {"show-graph-dot-src", &m_options.m_show_graph_dot_src},
                               {"show-graph-sarif", &m_options.m_show_graph_sarif}};
    return decode_yes_no_keys(ctxt, keys, key, value);
  }
  void list_keys(auto_vec<const char *> &keys) const override {
    keys.safe_push("css");
    keys.safe_push("file");
    keys.safe_push("javascript");
    keys.safe_push("show-state-diagrams");
    keys.safe_push("show-graph-dot-src");
    keys.safe_push("show-graph-sarif");
  }

private:
  html_generation_options m_options;
};

// Offers the pair to the scheme first and to the client only when the scheme does not recognize
// it, so a scheme key hides a client key of the same name. False means that an error has been
// reported, by the decoder for a bad value or below for an unknown key.
bool handle_kv(output_spec_context &ctxt, const std::string &key, const std::string &value,
               scheme_handler &handler) {
  key_result result = handler.decode_key(ctxt, key, value);
  if (result == key_result::unrecognized && ctxt.m_client_keys)
    result = ctxt.m_client_keys->decode_key(ctxt, key, value);
  switch (result) {
  case key_result::handled:
    return true;
  case key_result::bad_value:
    return false;
  case key_result::unrecognized:
    break;
  default:
    wox_unreachable();
  }

  auto_vec<const char *> scheme_keys;
  handler.list_keys(scheme_keys);
  comma_separated_quoted_strings scheme_element(&scheme_keys);
  auto_vec<const char *> client_keys;
  if (ctxt.m_client_keys)
    ctxt.m_client_keys->list_keys(client_keys);
  // A client handler may be absent or list nothing; the message then leaves out the client part
  // rather than end in an empty list.
  if (!client_keys.is_empty()) {
    comma_separated_quoted_strings client_element(&client_keys);
    ctxt.report_error("%<%s%s%>: unknown key %qs for output scheme %qs; scheme keys: %e; client "
                      "keys: %e",
                      ctxt.m_option_name, ctxt.m_spec_text, key.c_str(), handler.m_scheme_name,
                      static_cast<pp_element *>(&scheme_element),
                      static_cast<pp_element *>(&client_element));
  } else {
    ctxt.report_error("%<%s%s%>: unknown key %qs for output scheme %qs; scheme keys: %e",
                      ctxt.m_option_name, ctxt.m_spec_text, key.c_str(), handler.m_scheme_name,
                      static_cast<pp_element *>(&scheme_element));
  }
  return false;
}

sink *make_sink_for_parsed_spec(output_spec_context &ctxt, context &dc,
                                const parsed_output_spec &spec) {
  // Fresh handlers for each call, so settings decoded from one spec cannot carry over into the
  // next.
  text_scheme_handler text(dc);
  sarif_scheme_handler sarif;
  html_scheme_handler html;
  scheme_handler *const handlers[] = {&text, &sarif, &html};

  scheme_handler *handler = nullptr;
  for (scheme_handler *candidate : handlers)
    if (spec.m_scheme_name == candidate->m_scheme_name)
      handler = candidate;
  if (!handler) {
    auto_vec<const char *> names;
    for (const scheme_handler *candidate : handlers)
      names.safe_push(candidate->m_scheme_name);
    comma_separated_quoted_strings element(&names);
    ctxt.report_error("%<%s%s%>: unrecognized format %qs; known formats: %e", ctxt.m_option_name,
                      ctxt.m_spec_text, spec.m_scheme_name.c_str(),
                      static_cast<pp_element *>(&element));
    return nullptr;
  }

  // Stops at the first pair that fails, before make_sink, so a spec with a bad key or value opens
  // no output file.
  for (const auto &[key, value] : spec.m_kvs)
    if (!handle_kv(ctxt, key, value, *handler))
      return nullptr;
  return handler->make_sink(ctxt, dc);
}

} // namespace

void set_html_sink_maker(html_sink_maker maker) {
  installed_html_sink_maker = maker;
}

html_sink_maker get_html_sink_maker() {
  wox_assert(installed_html_sink_maker);
  return installed_html_sink_maker;
}

// OUT is written only for the two accepted spellings, which are case-sensitive; after a bad value
// it keeps what it held.
key_result parse_yes_no_value(output_spec_context &ctxt, const std::string &key,
                              const std::string &value, bool *out) {
  if (value == "yes") {
    *out = true;
    return key_result::handled;
  }
  if (value == "no") {
    *out = false;
    return key_result::handled;
  }
  ctxt.report_error("%<%s%s%>: unexpected value %qs for key %qs; expected %qs or %qs",
                    ctxt.m_option_name, ctxt.m_spec_text, value.c_str(), key.c_str(), "yes", "no");
  return key_result::bad_value;
}

// For "sarif:file=a.sarif,version=2.1" the scheme is "sarif" and the pairs are file/a.sarif and
// version/2.1, in that order. Without a colon the whole text is the scheme and there are no pairs.
// Scheme and key names are not checked here.
std::unique_ptr<parsed_output_spec> parse_output_spec(output_spec_context &ctxt) {
  const char *spec = ctxt.m_spec_text;
  auto result = std::make_unique<parsed_output_spec>();
  const char *colon = std::strchr(spec, ':');
  if (!colon) {
    result->m_scheme_name = spec;
    return result;
  }
  result->m_scheme_name.assign(spec, colon);
  const char *separator = ":";
  const char *param = colon + 1;
  for (;;) {
    // END is the next comma or the terminating null. Commas cannot be escaped, so a value such as
    // a file name cannot contain one.
    const char *end = param + std::strcspn(param, ",");
    const char *equals = static_cast<const char *>(std::memchr(param, '=', end - param));
    // The search stops at END, so "color,file=x" fails at "color" instead of borrowing the later
    // equals sign. An empty key is refused too, but an empty value passes, and "file=a=b" gives
    // the value "a=b" because the first sign splits.
    if (!equals || equals == param) {
      ctxt.report_error("%<%s%s%>: expected KEY=VALUE-style parameter for format %qs after %qs; "
                        "got %qs",
                        ctxt.m_option_name, spec, result->m_scheme_name.c_str(), separator, param);
      return nullptr;
    }
    result->m_kvs.emplace_back(std::string(param, equals), std::string(equals + 1, end));
    if (*end != ',')
      return result;
    // From the second parameter on, the error says "after ','". A trailing comma leads to one more
    // round with an empty parameter, which is refused, as is "text:" with nothing after the colon.
    separator = ",";
    param = end + 1;
  }
}

sink *make_sink_from_spec(output_spec_context &ctxt, context &dc) {
  std::unique_ptr<parsed_output_spec> spec = parse_output_spec(ctxt);
  if (!spec)
    return nullptr;
  return make_sink_for_parsed_spec(ctxt, dc, *spec);
}

} // namespace diagnostics
