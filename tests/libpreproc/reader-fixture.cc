/*
 * Makes the readers that the preprocessor tests run on and turns what they report into plain
 * records. The reporting callback gets no pointer to the fixture, so the constructor aims a
 * file-level variable at the fixture's own list before the first reader exists. Each reader then
 * gets the callback from remake, and push_text feeds it text from memory.
 */
#include "reader-fixture.h"

#include "libpreproc/lex-internal.h"
#include "pretty-print.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::vector<recorded_diagnostic> *recording;

bool record(cpp_preprocessor *, int level, int reason, rich_location *where, const char *message,
            va_list *args) {
  text_printer pp;
  format_call_info info = {message, args, errno, nullptr, where};
  pp_format(&pp, &info);
  pp_output_formatted_text(&pp);
  recording->push_back(
      {level, reason, pp_formatted_text(&pp), where->get_loc(), where->get_column_override()});
  return true;
}

} // namespace

reader_fixture::reader_fixture() {
  recording = &diagnostics;
  remake(lang_zebc17);
}

reader_fixture::~reader_fixture() {
  cpp_delete_reader(reader);
}

void reader_fixture::remake(std::int32_t language) {
  if (reader)
    cpp_delete_reader(reader);
  // The line table is shared by successive readers, and diagnostics recorded so far stay until a
  // test clears them.
  reader = cpp_new_reader(language, nullptr, &table, nullptr);
  cpp_reader_callbacks(reader)->report_diagnostic = record;
}

cpp_identifier_node *reader_fixture::node(const char *name) {
  return cpp_find_identifier(reader, reinterpret_cast<const unsigned char *>(name),
                             std::uint32_t(std::strlen(name)));
}

void reader_fixture::push_text(const std::string &text, const char *name, lc_reason reason) {
  // Buffers end in a newline with 16 addressable bytes after the text.
  auto *copy = static_cast<unsigned char *>(std::malloc(text.size() + 16));
  std::memcpy(copy, text.data(), text.size());
  std::memset(copy + text.size(), '\n', 16);
  // The length passed leaves out the 16 newlines.
  cpp_input_buffer *buffer = cpp_push_input_buffer(reader, copy, text.size(), false);
  buffer->to_free = copy;
  _cpp_do_file_change(reader, reason, name, 1, 0);
}
