// The client callbacks a whole file's preprocessing calls: a recording
// callback for each, installed with cpp_set_reader_callbacks, and the
// calls with their arguments in the order they came.
#include <string>

#include "file-tree-fixture.h"
#include "libpreproc/lex-internal.h"

namespace {

// The log the recording callbacks write to, and the table their
// locations are resolved in.
std::string *calls = nullptr;
line_map_table *call_table = nullptr;
// Set to the address of the fixture's directory, so that find_missing_header can tell by pointer
// comparison whether the failed lookup began at the head of the chain.
cpp_search_dir *missing_header_start = nullptr;
std::string missing_header_path;

// Formats a location as line:column. Resolving to the expansion point first reports a location
// inside a macro expansion where the macro was invoked. The resolve call also sets the map that
// the expand call then needs, so the two can't be swapped.
std::string at(location_t location) {
  const ordinary_line_map *map = nullptr;
  const location_t point =
      linemap_resolve_location(call_table, location, RESOLVE_EXPANSION_POINT, &map);
  const expanded_location where = linemap_expand_location(call_table, map, point);
  return std::to_string(where.line) + ":" + std::to_string(where.column);
}

void log(const std::string &line) {
  *calls += line + "\n";
}

std::string name(const cpp_identifier_node *node) {
  return cpp_node_name(node);
}

// The header name comes without its delimiters, so the last number is what tells the forms apart:
// "x.h" logs 0 and <gone.h> logs 1.
void on_include(cpp_preprocessor *, location_t location, const unsigned char *directive,
                const char *header, int angle_brackets, const cpp_token **) {
  log("include " + at(location) + " " + reinterpret_cast<const char *>(directive) + " " + header +
      " " + std::to_string(angle_brackets));
}
void on_define(cpp_preprocessor *, location_t location, cpp_identifier_node *node) {
  log("define " + at(location) + " " + name(node));
}
void on_undef(cpp_preprocessor *, location_t location, cpp_identifier_node *node) {
  log("undef " + at(location) + " " + name(node));
}
void on_ident(cpp_preprocessor *, location_t location, const unsigned char *text) {
  log("ident " + at(location) + " " + reinterpret_cast<const char *>(text));
}
// The text is taken by pointer and length, so the log does not depend on a terminator after the
// comment.
void on_comment(cpp_preprocessor *, location_t location, const unsigned char *text,
                std::size_t length) {
  log("comment " + at(location) + " " + std::string(reinterpret_cast<const char *>(text), length));
}
void on_macro_used(cpp_preprocessor *, location_t location, cpp_identifier_node *node) {
  log("used " + at(location) + " " + name(node));
}
void on_macro_tested(cpp_preprocessor *, location_t location, cpp_identifier_node *node) {
  log("tested " + at(location) + " " + name(node));
}
void on_undefined_used(cpp_preprocessor *, location_t location, cpp_identifier_node *node) {
  log("undefined-used " + at(location) + " " + name(node));
}
// This call carries neither a location nor a name; only its place in the log, ahead of a define or
// undef entry, shows what it belongs to.
void on_before_define(cpp_preprocessor *) {
  log("before-define");
}
// Supplies a replacement path for gone.h and null for other names. The path lives in a global
// string because the returned pointer must stay valid after this function has returned.
const char *find_missing_header(cpp_preprocessor *, const char *header,
                                cpp_search_dir **directory) {
  log(std::string("missing ") + header + (*directory == missing_header_start ? " from start" : ""));
  return std::string(header) == "gone.h" ? missing_header_path.c_str() : nullptr;
}

class client_callbacks_test : public file_tree_fixture {
protected:
  // The callbacks are plain functions, so the state they use is reached through globals, which are
  // pointed here at this fixture's members. found.h is written outside the searched directory b,
  // so only the callback can lead to it.
  client_callbacks_test() {
    calls = &seen;
    call_table = &table;
    bracket = directory("b", 0, nullptr);
    missing_header_start = &bracket;
    missing_header_path = root + "/elsewhere/found.h";
    write("elsewhere/found.h", "found\n");
    write("b/x.h", "x\n");
  }
  // The log belongs to the fixture, so the global pointer to it must not outlast it.
  ~client_callbacks_test() override { calls = nullptr; }

  // Preprocesses TEXT as the main file with every recording callback
  // installed; the calls, then the diagnostics.
  std::string run(const std::string &text) {
    write("main.c", text);
    // Starts from a copy of the reader's current hooks, so members not assigned below keep the
    // values they had.
    cpp_client_hooks hooks = *cpp_reader_callbacks(reader);
    hooks.on_include = on_include;
    hooks.on_define = on_define;
    hooks.on_undef = on_undef;
    hooks.on_ident = on_ident;
    hooks.on_comment = on_comment;
    hooks.on_macro_used = on_macro_used;
    hooks.on_macro_tested = on_macro_tested;
    hooks.on_undefined_used = on_undefined_used;
    hooks.on_before_define = on_before_define;
    hooks.find_missing_header = find_missing_header;
    cpp_set_reader_callbacks(reader, &hooks);
    EXPECT_EQ(cpp_reader_callbacks(reader)->on_define, on_define);
    // The same directory is passed twice, so the quoted x.h is found as b/x.h and the lookup of
    // <gone.h> reports missing_header_start.
    cpp_install_search_chains(reader, &bracket, &bracket, nullptr, false);
    cpp_setup_conversions(reader);
    if (!cpp_open_main_file(reader, (root + "/main.c").c_str(), false))
      return "no main file";
    log("main " + at(cpp_main_file_location(reader)));
    // Pulling tokens is what makes the reader process directives and expand macros, so callback
    // lines and token lines interleave in the order of the work.
    for (;;) {
      const cpp_token *token = cpp_next_token(reader);
      if (token->type == CPP_EOF)
        break;
      if (token->type != CPP_PADDING)
        log(std::string("token ") + reinterpret_cast<const char *>(cpp_token_text(reader, *token)));
    }
    return seen + messages();
  }

  cpp_search_dir bracket{};
  std::string seen;
};

TEST_F(client_callbacks_test, EveryCallWithItsArguments) {
  EXPECT_EQ(run("/* one */\n"
                "#define A 1\n"
                "#define F(x) x // two\n"
                "#ifdef A\n"
                "#endif\n"
                "#ifndef B\n"
                "#endif\n"
                "#if defined(A) && defined C\n"
                "#endif\n"
                "#undef A\n"
                "#ident \"v1\"\n"
                "#include \"x.h\"\n"
                "#include <gone.h>\n"
                "F(A)\n"
                "#pragma push_macro(\"F\")\n"
                "#pragma pop_macro(\"F\")\n"),
            "main 1:0\n"
            "comment 1:1 /* one */\n"
            "before-define\n"
            // A directive's callbacks get the start of its line.
            "define 2:0 A\n"
            "before-define\n"
            "comment 3:16 // two\n"
            "define 3:0 F\n"
            "used 4:0 A\n"
            "tested 4:0 A\n"
            "undefined-used 6:0 B\n"
            "tested 6:0 B\n"
            // defined gets the operand's own location.
            "tested 8:13 A\n"
            "undefined-used 8:27 C\n"
            "tested 8:27 C\n"
            "before-define\n"
            "undef 10:0 A\n"
            "ident 11:0 \"v1\"\n"
            "include 12:0 include x.h 0\n"
            "token x\n"
            "include 13:0 include gone.h 1\n"
            "missing gone.h from start\n"
            "token found\n"
            "used 14:1 F\n"
            "token A\n"
            // Popping a macro drops the current definition first.
            "before-define\n"
            "undef 16:0 F\n"
            "2 '#ident' is a WOX extension\n");
}

} // namespace
