// __has_embed after its resource name: the parameters read in the query
// form with the #if evaluator's state kept aside, then the file side asked.
#include <cstdlib>

#include "libpreproc/directives-internal.h"
#include "libpreproc/embed-internal.h"

int _cpp_has_embed_query(cpp_preprocessor *reader, const char *name, bool angle,
                         location_t location) {
  // The parameters' own #if expressions run on a stack of their own, made
  // when one is needed.
  const cpp_expr_state saved_expr = reader->expr;
  const unsigned char saved_mode = reader->state.directive_mode;
  const bool saved_header_name = reader->state.header_name_wanted;
  reader->expr.stack = reader->expr.limit = nullptr;
  reader->state.directive_mode = 3;
  cpp_embed_parameters params{};
  params.location = location;
  params.has_embed = true;
  const bool valid = parse_embed_parameters(reader, &params);
  _cpp_free_op_stack(reader);
  reader->expr = saved_expr;
  reader->state.directive_mode = saved_mode;
  reader->state.header_name_wanted = saved_header_name;

  int result = 0;
  if (name[0] == '\0')
    cpp_report_error_at(reader, CPP_DL_ERROR, location, "empty filename in %qs", "__has_embed");
  else if (!reader->expr.skip_evaluation && valid)
    result = _cpp_embed_resource(reader, name, angle, &params);
  for (cpp_embed_token_list *list : {&params.prefix, &params.suffix, &params.if_empty, &params.base64})
    free_embed_token_list(list);
  return result;
}
