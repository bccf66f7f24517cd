// The #embed directive: a resource's bytes become tokens in place of the
// line.
#include <cstdlib>

#include "libpreproc/directives-internal.h"
#include "libpreproc/embed-internal.h"

namespace {

// Carries out one directive line: mentions the extension, reads the resource's name, parses the
// parameters and has the file side put the tokens in the stream. Every way out of do_embed skips
// the rest of the line, and a name that was read is freed on each path. The parser fills the token
// lists in do_embed's own params, the file side reads them, and do_embed releases them.
void announce_extension(cpp_preprocessor *reader) {
  const cpp_option_block &o = reader->opts;
  bool issued = false;
  if (o.pedantic && !o.embed)
    issued = o.cplusplus ? cpp_report_pedwarning(reader, CPP_W_CXX26_EXTENSIONS,
                                                 "%<#%s%> before C++26 is a WOX extension", "embed")
                         : cpp_report_pedwarning(reader, CPP_W_PEDANTIC,
                                                 "%<#%s%> before C23 is a WOX extension", "embed");
  // At most one report per directive: this warning is left out when the pedantic one was issued.
  if (!issued && o.c11_c23_compat > 0)
    cpp_report_warning(reader, CPP_W_C11_C23_COMPAT, "%<#%s%> is a C23 feature", "embed");
}

} // namespace

void do_embed(cpp_preprocessor *reader) {
  reader->state.directive_mode = 3;
  if (reader->opts.traditional) {
    cpp_report_error(reader, CPP_DL_ERROR, "%<#embed%> not supported in traditional C");
    skip_rest_of_line(reader);
    return;
  }
  announce_extension(reader);
  bool angle = false;
  cpp_embed_parameters params{};
  char *name = read_include_header_name(reader, &angle, nullptr, &params.location);
  if (!name) {
    skip_rest_of_line(reader);
    return;
  }
  if (name[0] == '\0') {
    cpp_report_error_at(reader, CPP_DL_ERROR, params.location, "empty filename in #%s", "embed");
    skip_rest_of_line(reader);
    std::free(name);
    return;
  }
  reader->state.header_name_wanted = false;
  const bool valid = parse_embed_parameters(reader, &params);
  // The line is finished before the resource's tokens enter the stream, so this skip cannot reach
  // them.
  skip_rest_of_line(reader);
  if (valid)
    _cpp_embed_resource(reader, name, angle, &params);
  // Needed after a failed parse too, which may already have saved tokens.
  for (cpp_embed_token_list *list : {&params.prefix, &params.suffix, &params.if_empty, &params.base64})
    free_embed_token_list(list);
  std::free(name);
}
