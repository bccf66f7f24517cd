// wox-probe pp-expr and pp-macros: #if expressions on their own, and the
// definitions a file leaves behind.
// Words and output: docs/probe.md, section "Preprocessor".

#include "preproc-session.h"
#include "probe.h"

#include "libpreproc/directives-internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int collect_macro(cpp_preprocessor *, cpp_identifier_node *node, void *data) {
  if (cpp_node_get_kind(node) == NK_USER_MACRO && node->value.macro)
    static_cast<std::vector<cpp_identifier_node *> *>(data)->push_back(node);
  return 1;
}

} // namespace

PROBE_NAMED_COMMAND(pp_expr, "pp-expr", "[--embed] [PPOPTS] [-D/-U/-A ...] EXPR") {
  bool embed = false;
  if (!args.empty() && std::strcmp(args[0], "--embed") == 0) {
    embed = true;
    args = args.subspan(1);
  }
  probe::preproc_session session;
  if (!session.start(args) || args.size() != 1)
    return probe::usage_error("pp-expr");
  cpp_preprocessor *reader = session.reader();
  // The text keeps a newline and 16 spare bytes after it, as buffers need.
  std::string text = args[0];
  const std::size_t length = text.size();
  text.append(17, '\n');
  cpp_input_buffer *buffer =
      cpp_push_input_buffer(reader, reinterpret_cast<unsigned char *>(text.data()), length, false);
  buffer->flags |= BUFFER_STOP_AT_END;
  _cpp_do_file_change(reader, LC_RENAME, "<expr>", 1, 0);
  reader->state.directive_mode = embed ? 3 : 1;
  reader->directive_end_seen = false;
  reader->directive = &directive_rows[embed ? D_EMBED : D_IF];
  reader->directive_line = cpp_get_line_table(reader)->highest_line;
  cpp_clean_next_line(reader);
  const cpp_token *opening = nullptr;
  if (embed)
    opening = cpp_next_token_with_location(reader, nullptr);
  const std::uint64_t value = _cpp_evaluate_condition(reader, "#if", opening);
  reader->state.directive_mode = 0;
  reader->directive = nullptr;
  std::printf("%llu\n", static_cast<unsigned long long>(value));
  return session.exit_status();
}

PROBE_NAMED_COMMAND(pp_macros, "pp-macros", "[PPOPTS] [-D/-U/-A ...] FILE") {
  probe::preproc_session session(true);
  if (!session.start(args) || args.size() != 1)
    return probe::usage_error("pp-macros");
  cpp_preprocessor *reader = session.reader();
  if (!enter_main_file(session, args[0]))
    return 1;
  // Only the directives' effects are wanted: a traditional reader, which has
  // no token stream, is scanned without output, one buffer after another
  // (pre-included files lie above the main file).
  if (cpp_reader_options(reader)->traditional)
    while (reader->buffer)
      cpp_scan_without_output(reader);
  else
    while (cpp_next_token_with_location(reader, nullptr)->type != CPP_EOF) {
    }
  std::vector<cpp_identifier_node *> nodes;
  cpp_for_each_identifier(reader, collect_macro, &nodes);
  std::sort(nodes.begin(), nodes.end(), [](cpp_identifier_node *a, cpp_identifier_node *b) {
    return std::strcmp(cpp_node_name(a), cpp_node_name(b)) < 0;
  });
  for (cpp_identifier_node *node : nodes)
    std::printf("#define %s\n", cpp_macro_definition(reader, node));
  return session.exit_status();
}
