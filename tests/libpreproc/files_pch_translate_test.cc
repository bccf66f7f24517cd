// Precompiled-header candidates beside headers, includes the client
// translates into imports, and the plain queries and accessors of files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../replace-all.h"
#include "file-tree-fixture.h"
#include "libpreproc/include/cpp-files.h"
#include "libpreproc/lex-internal.h"

namespace {

std::vector<std::string> *events = nullptr;

// A candidate is valid when its bytes start with "ok".
bool check_pch(cpp_preprocessor *, const char *name, int descriptor) {
  char head[2] = {};
  bool valid = pread(descriptor, head, 2, 0) == 2 && std::memcmp(head, "ok", 2) == 0;
  events->push_back(std::string("check ") + name);
  return valid;
}

void load_pch(cpp_preprocessor *, const char *pch_path, int descriptor, const char *header) {
  events->push_back(std::string("load ") + pch_path + " for " + header);
  close(descriptor);
}

void on_file_change(cpp_preprocessor *, const ordinary_line_map *map) {
  if (map && map->reason == LC_ENTER)
    events->push_back(std::string("enter ") + map->file_name);
}

// "alt.h" is known under the path of x.h; x.h becomes an import.
std::string *x_path = nullptr;
char *to_import(cpp_preprocessor *, line_map_table *, location_t, const char *file, bool,
                unsigned *length) {
  events->push_back(std::string("ask ") + file);
  std::string name = file;
  if (name.ends_with("/alt.h")) {
    *length = 0;
    return strdup(x_path->c_str());
  }
  if (!name.ends_with("/x.h"))
    return nullptr;
  *length = 13;
  return strdup("import \"x.h\";");
}

class files_pch_translate_test : public file_tree_fixture {
protected:
  files_pch_translate_test() {
    write("main.c", "m\n");
    write("b/x.h", "x\n");
    write("b/alt.h", "alt\n");
    write("b/p.h", "p\n");
    write("b/p.h.zch", "ok");
    write("b/d.h", "d\n");
    write("b/d.h.zch/1", "no");
    write("b/d.h.zch/2", "ok");
    write("b/gone.h.zch/1", "bad");
    bracket = directory("b", 0, nullptr);
    path = root + "/b/x.h";
    x_path = &path;
    events = &seen;
    start();
  }
  // A fresh reader with the main file open.
  void start() {
    cpp_install_search_chains(reader, &bracket, &bracket, nullptr, false);
    cpp_client_hooks *hooks = cpp_reader_callbacks(reader);
    hooks->on_file_change = on_file_change;
    cpp_open_main_file(reader, (root + "/main.c").c_str(), false);
    seen.clear();
  }
  ~files_pch_translate_test() override {
    events = nullptr;
    x_path = nullptr;
  }
  bool push(const char *name, int kind = INCLUDE_PLAIN) {
    linemap_line_start(&table, ++line, 127);
    return _cpp_push_include(reader, name, true, kind, table.highest_line);
  }
  std::string at_root(const std::string &text) { return test_text::replace_all(text, root, "@"); }
  std::string events_text() {
    std::string all;
    for (const std::string &event : seen)
      all += at_root(event) + "\n";
    seen.clear();
    return all;
  }

  cpp_search_dir bracket{};
  std::string path;
  std::vector<std::string> seen;
  linenum_type line = 1;
};

TEST_F(files_pch_translate_test, PrecompiledHeadersReplaceIncludes) {
  options().trace_include_names = true;
  testing::internal::CaptureStderr();
  // A precompiled header stands in only while nothing but pre-includes
  // was opened after the main file: each case gets a fresh reader.
  std::string checked;
  for (const char *name : {"p.h", "d.h", "gone.h"}) {
    while (reader->buffer)
      _cpp_pop_input_buffer(reader);
    remake(lang_stdc17);
    options().trace_include_names = true;
    cpp_reader_callbacks(reader)->check_pch = check_pch;
    cpp_reader_callbacks(reader)->load_pch = load_pch;
    start();
    EXPECT_FALSE(push(name));
    checked += events_text();
  }
  EXPECT_TRUE(checked.starts_with("check @/b/p.h.zch\nload @/b/p.h.zch for @/b/p.h\n")) << checked;
  EXPECT_NE(checked.find("load @/b/d.h.zch/2 for @/b/d.h\n"), std::string::npos) << checked;
  // Only invalid candidates and no header: the error and its note.
  EXPECT_EQ(at_root(messages()), "3 one or more PCH files were found, but they were invalid\n"
                                 "5 use '-Winvalid-pch' for more information\n"
                                 "6 @/b/gone.h: No such file or directory\n");
  std::string trace = at_root(testing::internal::GetCapturedStderr());
  EXPECT_TRUE(trace.starts_with("! @/b/p.h.zch\n")) << trace;
  EXPECT_NE(trace.find("x @/b/gone.h.zch/1\n"), std::string::npos) << trace;

  // Once a header that is no pre-include was opened, no candidate is
  // looked at.
  EXPECT_TRUE(push("x.h"));
  write("b/late.h", "l\n");
  write("b/late.h.zch", "ok");
  EXPECT_TRUE(push("late.h"));
  EXPECT_EQ(events_text(), "enter @/b/x.h\nenter @/b/late.h\n");
}

TEST_F(files_pch_translate_test, WarnInvalidPchDropsTheNote) {
  cpp_reader_callbacks(reader)->check_pch = check_pch;
  options().warn_invalid_pch = true;
  EXPECT_FALSE(push("gone.h"));
  EXPECT_EQ(at_root(messages()), "3 one or more PCH files were found, but they were invalid\n"
                                 "6 @/b/gone.h: No such file or directory\n");
}

// Only regular files are candidates: a FIFO under a candidate's name is
// passed over without waiting for a writer, as is a device, and the
// header itself is pushed.
TEST_F(files_pch_translate_test, CandidatesThatAreNoFilesArePassedOver) {
  write("b/f.h", "f\n");
  ASSERT_EQ(mkfifo((root + "/b/f.h.zch").c_str(), 0600), 0);
  write("b/z.h", "z\n");
  std::filesystem::create_symlink("/dev/zero", root + "/b/z.h.zch");
  cpp_reader_callbacks(reader)->check_pch = check_pch;
  EXPECT_TRUE(push("f.h"));
  EXPECT_EQ(events_text(), "enter @/b/f.h\n");
  while (reader->buffer)
    _cpp_pop_input_buffer(reader);
  remake(lang_stdc17);
  cpp_reader_callbacks(reader)->check_pch = check_pch;
  start();
  EXPECT_TRUE(push("z.h"));
  EXPECT_EQ(events_text(), "enter @/b/z.h\n");
  EXPECT_EQ(messages(), "");
}

TEST_F(files_pch_translate_test, TranslatedIncludes) {
  cpp_reader_callbacks(reader)->include_to_import = to_import;
  // An alternate name is asked about in turn; the import text replaces
  // the header on the directive's own line, with no file change.
  const linenum_type directive_line = line + 1;
  ASSERT_TRUE(push("alt.h"));
  EXPECT_EQ(events_text(), "ask @/b/alt.h\nask @/b/x.h\n");
  cpp_input_buffer *buffer = reader->buffer;
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer->text), buffer->text_end - buffer->text),
            "import \"x.h\";");
  EXPECT_EQ(*buffer->text_end, '\n');
  EXPECT_EQ(buffer->file, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer->below->text), 2), "\n\n");
  EXPECT_EQ(current_source_line(&table), directive_line - 1);
  EXPECT_FALSE(push("alt.h"));
  EXPECT_EQ(events_text(), "");

  // Headers the client does not know are pushed as they are.
  ASSERT_TRUE(push("p.h"));
  EXPECT_EQ(events_text(), "ask @/b/p.h\nenter @/b/p.h\n");
}

TEST_F(files_pch_translate_test, TranslatedCommandLineIncludeIsAnnounced) {
  cpp_reader_callbacks(reader)->include_to_import = to_import;
  ASSERT_TRUE(cpp_push_command_line_include(reader, (root + "/b/x.h").c_str()));
  EXPECT_EQ(events_text(), "ask @/b/x.h\nenter @/b/x.h\n");
  EXPECT_EQ(cpp_buffer_file(cpp_current_buffer(reader))->stack_count, 1);
}

TEST_F(files_pch_translate_test, QueriesAndAccessors) {
  const location_t before = table.highest_line;
  ASSERT_TRUE(push("x.h"));
  const location_t after = table.highest_line;
  EXPECT_TRUE(cpp_was_included(reader, "x.h"));
  EXPECT_FALSE(cpp_was_included(reader, "p.h"));
  EXPECT_TRUE(cpp_was_included_by(reader, "x.h", after));
  EXPECT_FALSE(cpp_was_included_by(reader, "x.h", before));

  cpp_input_buffer *buffer = cpp_current_buffer(reader);
  cpp_source_file *file = cpp_buffer_file(buffer);
  EXPECT_STREQ(cpp_source_file_name(file), "x.h");
  EXPECT_EQ(cpp_source_file_path(file), root + "/b/x.h");
  EXPECT_EQ(cpp_source_file_dir(file), &bracket);
  EXPECT_EQ(cpp_search_dir_name(cpp_source_file_dir(file)), root + "/b");
  EXPECT_EQ(cpp_source_file_status(file)->st_size, 2);
  cpp_source_file *main_file = cpp_buffer_file(cpp_previous_buffer(buffer));
  EXPECT_EQ(cpp_source_file_path(main_file), root + "/main.c");
  EXPECT_EQ(cpp_previous_buffer(cpp_previous_buffer(buffer)), nullptr);
}

} // namespace
