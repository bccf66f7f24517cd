// The option side of -fdiagnostics-add-output= and -fdiagnostics-set-output=:
// the spec parser's context for one option, the "cfgs" key, and the sink.
#include "opts-diagnostic.h"

#include "diagnostics/context.h"
#include "diagnostics/logging.h"
#include "diagnostics/output-file.h"
#include "diagnostics/output-spec.h"
#include "diagnostics/sink.h"
#include "opts.h"
#include "wox-assert.h"

#include <cstring>
#include <optional>

namespace {

// Shared by the whole process and null until set_sink_extension_factory is called.
// try_to_make_sink reads it for each sink it makes.
sink_extension_factory registered_extension_factory = nullptr;

// The one key that option processing adds to every scheme.
class cfgs_key_handler : public diagnostics::client_key_handler {
public:
  // Keys other than "cfgs" leave the handler unchanged and are reported back as unrecognized.
  diagnostics::key_result decode_key(diagnostics::output_spec_context &ctxt, const std::string &key,
                                     const std::string &value) override {
    if (key == "cfgs")
      return diagnostics::parse_yes_no_value(ctxt, key, value, &m_cfgs);
    return diagnostics::key_result::unrecognized;
  }
  void list_keys(auto_vec<const char *> &keys) const override { keys.safe_push("cfgs"); }

  // Holds the answer only once the spec has been parsed. It stays false when the spec does not
  // mention the key.
  bool m_cfgs = false;
};

// Carries the option values into the spec parser, so that a base file name can be worked out from
// them on request.
class option_output_spec_context : public diagnostics::context_output_spec_context {
public:
  option_output_spec_context(const char *option_name, const char *spec,
                             cfgs_key_handler &client_keys, line_map_table *table,
                             diagnostics::context &dc, location_t loc, const option_values *opts)
      : context_output_spec_context(option_name, spec, &client_keys, dc, table, loc), m_opts(opts) {
  }

  const char *get_base_filename() const override { return get_diagnostic_base_filename(m_opts); }

private:
  // Borrowed, so the values must outlive this context. try_to_make_sink keeps the context on its
  // own stack.
  const option_values *m_opts;
};

// Logs the option and keeps the log indented for the rest of its handling.
class log_option_handling {
public:
  // Member order matters: m_logger is declared first, so the line is written at the old depth and
  // m_depth then starts from a logger that is already set.
  log_option_handling(diagnostics::context &dc, const char *option_name, const char *spec)
      : m_logger(write_line(dc, option_name, spec)), m_depth(m_logger) {}

private:
  static diagnostics::diagnostics_logger *write_line(diagnostics::context &dc,
                                                     const char *option_name, const char *spec) {
    // The spec is printed with %s below, so it must not be null.
    wox_assert(spec);
    diagnostics::diagnostics_logger *logger = dc.get_logger();
    // The context may have no logger. Nothing is written then, and the null pointer is passed on
    // to m_depth.
    if (logger)
      logger->log_line("handling: %s%s", option_name, spec);
    return logger;
  }

  diagnostics::diagnostics_logger *m_logger;
  diagnostics::auto_inc_log_depth m_depth;
};

} // namespace

namespace {

// Makes the sink of one output option and hands it to the context with
// INSTALL, logging the option for the whole of its handling.
void handle_output_option(const option_values *opts, diagnostics::context &dc,
                          const char *option_name, const char *spec, location_t loc,
                          void (diagnostics::context::*install)(diagnostics::sink *)) {
  // Declared first and so destroyed last, which keeps the indentation through both the making and
  // the installing of the sink.
  log_option_handling log(dc, option_name, spec);
  // Engaged for set_sink only. It lives to the end of the function, so it covers parsing the spec
  // as well as the installation.
  std::optional<diagnostics::replacing_outputs> replacing;
  if (install == &diagnostics::context::set_sink)
    replacing.emplace();
  // release() gives up ownership to the context. When no sink could be made, the install call is
  // skipped.
  if (auto sink = try_to_make_sink(opts, dc, option_name, spec, loc))
    (dc.*install)(sink.release());
}

} // namespace

// The newest factory replaces the previous one, and null switches extensions off. Sinks made
// earlier are not revisited.
void set_sink_extension_factory(sink_extension_factory factory) {
  registered_extension_factory = factory;
}

// Without a dump base the main input's base name serves. Otherwise the dump base is used, prefixed
// if that has not been done yet and a prefixed form exists.
const char *get_diagnostic_base_filename(const option_values *opts) {
  if (!opts->opt_dumpbase)
    return opts->main_input_basename;
  if (opts->dump_base_name_prefixed)
    return opts->opt_dumpbase;
  if (const char *prefixed = prefixed_dump_base_name(opts))
    return prefixed;
  return opts->opt_dumpbase;
}

// Parses the spec through a context that also understands "cfgs", then finishes the sink from the
// option values. The caller owns the result.
std::unique_ptr<diagnostics::sink> try_to_make_sink(const option_values *opts,
                                                    diagnostics::context &dc,
                                                    const char *option_name, const char *spec,
                                                    location_t loc) {
  wox_assert(line_table);
  // Must exist before the context, which keeps its address, and is read again after the parse to
  // see whether "cfgs" was asked for.
  cfgs_key_handler client_keys;
  option_output_spec_context ctxt(option_name, spec, client_keys, line_table, dc, loc, opts);
  std::unique_ptr<diagnostics::sink> sink(diagnostics::make_sink_from_spec(ctxt, dc));
  if (!sink)
    return nullptr;
  sink->note_main_input_file(opts->main_input_filename);
  // A spec that asks for "cfgs" is still accepted when no factory is registered or the factory
  // returns null. The sink then simply goes without the extension.
  if (client_keys.m_cfgs && registered_extension_factory)
    if (diagnostics::sink_extension *extension = registered_extension_factory(*sink))
      sink->add_extension(extension);
  return sink;
}

void handle_OPT_fdiagnostics_add_output_(const option_values *opts, diagnostics::context &dc,
                                         const char *spec, location_t loc) {
  // The name keeps its "=", so the log line joins it to the spec as the user wrote it, as in
  // "-fdiagnostics-add-output=sarif".
  handle_output_option(opts, dc, "-fdiagnostics-add-output=", spec, loc,
                       &diagnostics::context::add_sink);
}

void handle_OPT_fdiagnostics_set_output_(const option_values *opts, diagnostics::context &dc,
                                         const char *spec, location_t loc) {
  // Passing set_sink is also what makes handle_output_option engage its replacing_outputs object.
  handle_output_option(opts, dc, "-fdiagnostics-set-output=", spec, loc,
                       &diagnostics::context::set_sink);
}
