// The demangler's entry points: read, then print through a sink or into a
// newly allocated string.
#include "portability/demangle.h"
#include "portability/demangle-growable-string.h"
#include "portability/demangle-reader.h"

#include <cstdlib>

namespace {

// Every public function here ends in `demangle_core`, which hands the parser a callback that
// prints the finished tree. Printing happens inside the parse call because the nodes belong to it.
// The string forms use the same path with a growable string as the sink's context, and the Java
// forms only fix the options.
constexpr int java_options =
    demangle_with_parameters | demangle_java_style | demangle_return_type_last;

struct print_request {
  demangle_sink sink;
  void *context;
};

// Two contexts are in play: the one received is the `print_request`, and the one inside it belongs
// to the sink.
int print_tree(demangle_node *root, int options, void *context) {
  const print_request *request = static_cast<const print_request *>(context);
  return render_tree_to_callback(options, root, request->sink, request->context);
}

int demangle_core(const char *text, int options, demangle_sink sink, void *context) {
  print_request request{sink, context};
  return demangle_parse(text, options, print_tree, &request);
}

char *demangle_to_string(const char *text, int options) {
  growable_string string{};
  if (!demangle_core(text, options, append_to_growable_string, &string)) {
    // Chunks may have arrived before the failure, so the partial text is released; a null pointer
    // is fine for `free`.
    std::free(string.text);
    return nullptr;
  }
  return string.text;
}

} // namespace

char *demangle_itanium_symbol(const char *text, int options) {
  return demangle_to_string(text, options);
}

int demangle_itanium_symbol_to_callback(const char *text, int options, demangle_sink sink,
                                        void *context) {
  return demangle_core(text, options, sink, context);
}

char *demangle_java_symbol(const char *text) {
  return demangle_to_string(text, java_options);
}

int demangle_java_symbol_to_callback(const char *text, demangle_sink sink, void *context) {
  return demangle_core(text, java_options, sink, context);
}
