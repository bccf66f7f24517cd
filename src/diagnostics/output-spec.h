// Output specs: "SCHEME" or "SCHEME:KEY=VALUE,KEY=VALUE...", the argument of
// -fdiagnostics-add-output= and -fdiagnostics-set-output=, and the sinks
// made from them.
#pragma once

#include "diagnostics/kinds.h"
#include "libpreproc/include/line-map.h"
#include "vec.h"

#include <cstdarg>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace diagnostics {

class context;
class sink;
class output_spec_context;

// What a key handler made of one KEY=VALUE pair.
enum class key_result : int {
  handled = 0,
  unrecognized = 1,
  // The value was refused and the error has been reported.
  bad_value = 2,
};

// Keys that the caller adds to every scheme.
class client_key_handler {
public:
  virtual key_result decode_key(output_spec_context &ctxt, const std::string &key,
                                const std::string &value) = 0;
  virtual void list_keys(auto_vec<const char *> &keys) const = 0;

protected:
  ~client_key_handler() = default;
};

struct parsed_output_spec {
  std::string m_scheme_name;
  std::vector<std::pair<std::string, std::string>> m_kvs;
};

// The caller's side of one parse: how the spec is named in messages, where
// errors go, and where file outputs get their names.
class output_spec_context {
public:
  output_spec_context(const char *option_name, const char *spec_text,
                      client_key_handler *client_keys, line_map_table *table)
      : m_option_name(option_name), m_spec_text(spec_text), m_client_keys(client_keys),
        m_line_table(table) {}
  virtual ~output_spec_context() {}

  virtual void report_spec_error(const char *format, va_list *args) = 0;
  // The base name of SARIF and HTML files given without a "file" key, or
  // null when there is none.
  virtual const char *get_base_filename() const = 0;

  void report_error(const char *format, ...);

  const char *m_option_name;
  const char *m_spec_text;
  client_key_handler *m_client_keys;
  line_map_table *m_line_table;
};

// Reports spec errors as errors of a diagnostics context at a location.
class context_output_spec_context : public output_spec_context {
public:
  context_output_spec_context(const char *option_name, const char *spec_text,
                              client_key_handler *client_keys, context &dc, line_map_table *table,
                              location_t loc)
      : output_spec_context(option_name, spec_text, client_keys, table), m_dc(dc), m_table(table),
        m_loc(loc) {}

  void report_spec_error(const char *format, va_list *args) override;

protected:
  context &m_dc;
  line_map_table *m_table;
  location_t m_loc;
};

// A new sink for the spec of CTXT, or null after reporting an error.
sink *make_sink_from_spec(output_spec_context &ctxt, context &dc);

// The scheme and pairs of the spec of CTXT, or null after reporting.
std::unique_ptr<parsed_output_spec> parse_output_spec(output_spec_context &ctxt);

// "yes" and "no" set *OUT; anything else is reported.
key_result parse_yes_no_value(output_spec_context &ctxt, const std::string &key,
                              const std::string &value, bool *out);

} // namespace diagnostics
