// The option side of the diagnostics engine: the option query that tells
// the engine about the option controlling a diagnostic, and the output
// options -fdiagnostics-add-output= and -fdiagnostics-set-output=.
#pragma once

#include "diagnostics/option-query.h"
#include "libpreproc/include/line-map.h"
#include "options.h"

#include <memory>

namespace diagnostics {
class context;
class sink;
class sink_extension;
} // namespace diagnostics

// Answers the engine's questions from the option table and one record.
// Borrows the context and the values.
class compiler_option_query : public diagnostics::option_query {
public:
  compiler_option_query(uint32_t lang_mask, diagnostics::context &dc, const option_values &opts)
      : m_lang_mask(lang_mask), m_dc(dc), m_opts(opts) {}

  // An option without a variable counts as enabled.
  bool enabled_p(option_id option) const override;
  maybe_owned_text option_name(option_id option, diagnostics::kind orig_kind,
                               diagnostics::kind final_kind) const override;
  maybe_owned_text option_url(option_id option) const override;

private:
  uint32_t m_lang_mask;
  diagnostics::context &m_dc;
  const option_values &m_opts;
};

// The base name of diagnostic output files (SARIF, HTML), or null.
const char *get_diagnostic_base_filename(const option_values *opts);

void handle_OPT_fdiagnostics_add_output_(const option_values *opts, diagnostics::context &dc,
                                         const char *spec, location_t loc);
void handle_OPT_fdiagnostics_set_output_(const option_values *opts, diagnostics::context &dc,
                                         const char *spec, location_t loc);
// The sink the spec describes, or null after the problem was reported.  A
// line table must exist.
std::unique_ptr<diagnostics::sink> try_to_make_sink(const option_values *opts,
                                                    diagnostics::context &dc,
                                                    const char *option_name, const char *spec,
                                                    location_t loc);

// Something that can give a sink an extension when a spec asks for "cfgs";
// none is registered unless a program installs one.
// The factory's result goes to the sink, which owns it.
using sink_extension_factory = diagnostics::sink_extension *(*)(diagnostics::sink &sink);
void set_sink_extension_factory(sink_extension_factory factory);
