// Pushing files: the main file, includes and pre-includes, once-only files
// by flag and by content, re-reading on every push, and dependencies.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../portability/fifo-feeder.h"
#include "file-tree-fixture.h"
#include "libpreproc/lex-internal.h"

namespace {

std::vector<std::string> *changes = nullptr;
void record_change(cpp_preprocessor *, const ordinary_line_map *map) {
  static const char *const reasons[] = {"enter", "leave", "rename", "rename-verbatim"};
  if (map && changes)
    changes->push_back(std::string(reasons[map->reason]) + " " + map->file_name + ":" +
                       std::to_string(map->first_line) + " " + std::to_string(unsigned(map->sysp)));
}

class files_enter_test : public file_tree_fixture {
protected:
  files_enter_test() {
    write("src/main.c", "int a;\n");
    write("b/x.h", "x\n");
    write("s/sys.h", "s\n");
    write("b/empty.h", "");
    quote = directory("q", 0, &bracket);
    bracket = directory("b", 0, &system);
    system = directory("s", 1, nullptr);
    setup();
    changes = &seen;
  }
  ~files_enter_test() override { changes = nullptr; }
  void setup() {
    cpp_install_search_chains(reader, &quote, &bracket, nullptr, false);
    cpp_reader_callbacks(reader)->on_file_change = record_change;
  }

  const char *open_main() {
    return cpp_open_main_file(reader, (root + "/src/main.c").c_str(), false);
  }
  // As the lexer does, a line of the includer is read before its
  // directive pushes a file.
  bool push(const char *name, bool angle, int kind = INCLUDE_PLAIN) {
    linemap_line_start(&table, ++line, 127);
    return _cpp_push_include(reader, name, angle, kind, 0);
  }
  // The text with the byte that ends it, which buffers need to be a
  // newline.
  std::string text_of(const cpp_input_buffer *buffer) {
    return std::string(reinterpret_cast<const char *>(buffer->text),
                       std::size_t(buffer->text_end - buffer->text)) +
           "|" + char(*buffer->text_end);
  }

  cpp_search_dir quote{}, bracket{}, system{};
  std::vector<std::string> seen;
  linenum_type line = 1;
};

TEST_F(files_enter_test, MainFileAndNestedIncludes) {
  const char *name = open_main();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::string(name), root + "/src/main.c");
  EXPECT_EQ(text_of(reader->buffer), "int a;\n|\n");
  ASSERT_TRUE(push("x.h", false));
  EXPECT_EQ(text_of(reader->buffer), "x\n|\n");
  ASSERT_TRUE(push("sys.h", true));
  EXPECT_EQ(reader->buffer->system_header_kind, 1);
  _cpp_pop_input_buffer(reader);
  _cpp_pop_input_buffer(reader);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "enter " + root + "/src/main.c:1 0",
                      "enter " + root + "/b/x.h:1 0",
                      "enter " + root + "/s/sys.h:1 1",
                      // Each include sat on the line before the one
                      // last started, and reading goes on after it.
                      "leave " + root + "/b/x.h:3 0",
                      "leave " + root + "/src/main.c:2 0",
                  }));
  EXPECT_EQ(messages(), "");
}

TEST_F(files_enter_test, EveryPushReadsTheFileAgain) {
  open_main();
  file_opens = 0;
  ASSERT_TRUE(push("x.h", true));
  cpp_input_buffer *outer = reader->buffer;
  // A recursive push gets a buffer of its own.
  ASSERT_TRUE(push("x.h", true));
  EXPECT_NE(reader->buffer->text, outer->text);
  EXPECT_EQ(text_of(reader->buffer), "x\n|\n");
  EXPECT_EQ(reader->buffer->file->stack_count, 2);
  EXPECT_EQ(file_opens, 2);
  _cpp_pop_input_buffer(reader);
  _cpp_pop_input_buffer(reader);
  ASSERT_TRUE(push("x.h", true));
  EXPECT_EQ(file_opens, 3);
}

TEST_F(files_enter_test, EmptyFileGivesOnlyTheFinalNewline) {
  open_main();
  ASSERT_TRUE(push("empty.h", true));
  EXPECT_EQ(text_of(reader->buffer), "|\n");
}

TEST_F(files_enter_test, OnceOnlyAndImport) {
  open_main();
  ASSERT_TRUE(push("x.h", true, INCLUDE_IMPORT));
  _cpp_pop_input_buffer(reader);
  EXPECT_FALSE(push("x.h", true, INCLUDE_IMPORT));
  EXPECT_FALSE(push("x.h", true));

  // A second path with the same bytes and time as a once-only file.
  write("q/once.h", "same\n");
  write("b/twin.h", "same\n");
  write("b/other.h", "else\n");
  struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
  for (const char *name : {"q/once.h", "b/twin.h", "b/other.h"})
    utimensat(AT_FDCWD, (root + "/" + name).c_str(), times, 0);
  ASSERT_TRUE(push("once.h", false));
  _cpp_set_file_once_only(reader, reader->buffer->file);
  _cpp_pop_input_buffer(reader);
  EXPECT_FALSE(push("twin.h", false));
  EXPECT_TRUE(push("other.h", false));
  EXPECT_EQ(messages(), "");
}

// The once-only list digests only files read as regular files: a FIFO
// pushed before is not opened again (its data is gone; a new open would
// wait for a writer), nor is a file a query only looked at.
TEST_F(files_enter_test, OnceOnlyListLeavesOutWhatWasNotReadAsARegularFile) {
  write("q/queried.h", "queried\n");
  fifo_feeder fifo(root + "/q/fifo.h", "piped\n");
  open_main();
  ASSERT_TRUE(push("fifo.h", false, INCLUDE_IMPORT));
  EXPECT_EQ(text_of(reader->buffer), "piped\n|\n");
  _cpp_pop_input_buffer(reader);
  ASSERT_TRUE(_cpp_header_exists(reader, "queried.h", false, INCLUDE_PLAIN));
  char *data = nullptr;
  std::size_t size = 0;
  std::FILE *stream = open_memstream(&data, &size);
  ASSERT_TRUE(_cpp_write_once_only_list(reader, stream));
  std::fclose(stream);
  std::free(data);
  // Header, then the main file alone.
  EXPECT_EQ(size, 16u + 32);
  EXPECT_EQ(fifo.reads(), 1);
  EXPECT_EQ(messages(), "");
}

TEST_F(files_enter_test, OnceOnlyListOfAPrecompiledHeader) {
  write("q/once.h", "once\n");
  write("q/twice.h", "twice\n");
  write("b/copy.h", "once\n");
  write("b/copy2.h", "twice\n");
  write("b/copy3.h", "twice\n");
  open_main();
  ASSERT_TRUE(push("once.h", false));
  _cpp_set_file_once_only(reader, reader->buffer->file);
  _cpp_pop_input_buffer(reader);
  ASSERT_TRUE(push("twice.h", false));
  _cpp_pop_input_buffer(reader);
  char *data = nullptr;
  std::size_t size = 0;
  std::FILE *stream = open_memstream(&data, &size);
  ASSERT_TRUE(_cpp_write_once_only_list(reader, stream));
  std::fclose(stream);
  // Header, then the main file, once.h and twice.h.
  EXPECT_EQ(size, 16u + 3 * 32);

  remake(lang_stdc17);
  setup();
  stream = fmemopen(data, size, "rb");
  ASSERT_TRUE(_cpp_load_once_only_list(reader, stream));
  std::fclose(stream);
  open_main();
  EXPECT_FALSE(push("copy.h", false));
  EXPECT_TRUE(push("copy2.h", false));
  _cpp_pop_input_buffer(reader);
  // An #import of contents the list holds is not pushed.
  EXPECT_FALSE(push("copy3.h", false, INCLUDE_IMPORT));
  _cpp_forget_once_only_list();
  std::free(data);
  // A damaged count is a short read.
  std::uint64_t header[2] = {1000, 1};
  stream = fmemopen(header, sizeof header, "rb");
  EXPECT_FALSE(_cpp_load_once_only_list(reader, stream));
  std::fclose(stream);
  _cpp_forget_once_only_list();
}

TEST_F(files_enter_test, PreIncludes) {
  open_main();
  EXPECT_FALSE(cpp_push_implicit_include(reader, "missing.h"));
  EXPECT_EQ(messages(), "");
  EXPECT_TRUE(cpp_push_implicit_include(reader, "x.h"));
  EXPECT_NE(reader->buffer->file->flags & FILE_IMPLICIT_PREINCLUDE, 0);
  EXPECT_FALSE(cpp_push_command_line_include(reader, "missing.h"));
  EXPECT_EQ(messages(), "6 " + root + "/s/missing.h: No such file or directory\n");
}

TEST_F(files_enter_test, Dependencies) {
  struct row {
    int style;
    bool omit_main;
    std::vector<std::string> dependencies;
  } rows[] = {
      {1, false, {"@/src/main.c", "@/b/x.h"}},
      {2, false, {"@/src/main.c", "@/b/x.h", "@/s/sys.h"}},
      {2, true, {"@/b/x.h", "@/s/sys.h"}},
  };
  for (row &r : rows) {
    remake(lang_stdc17);
    setup();
    options().deps.style = r.style;
    options().deps.omit_main_file = r.omit_main;
    open_main();
    push("x.h", false);
    push("sys.h", true);
    _cpp_pop_input_buffer(reader);
    _cpp_pop_input_buffer(reader);
    push("x.h", false);
    for (std::string &name : r.dependencies)
      name.replace(0, 1, root);
    ASSERT_NE(reader->deps, nullptr);
    EXPECT_EQ(reader->deps->dependencies, r.dependencies) << r.style << r.omit_main;
    EXPECT_EQ(reader->deps->targets, std::vector<std::string>{"main.o"});
  }
}

TEST_F(files_enter_test, MissingMainFile) {
  EXPECT_EQ(cpp_open_main_file(reader, (root + "/nope.c").c_str(), false), nullptr);
  EXPECT_EQ(messages(), "6 " + root + "/nope.c: No such file or directory\n");
  EXPECT_EQ(reader->buffer, nullptr);
}

TEST_F(files_enter_test, SwitchingAndMarkingAnnounceFileChanges) {
  open_main();
  cpp_mark_system_header(reader, true, true);
  EXPECT_EQ(reader->buffer->system_header_kind, 2);
  cpp_mark_system_header(reader, true, false);
  EXPECT_EQ(reader->buffer->system_header_kind, 1);
  cpp_mark_system_header(reader, false, true);
  EXPECT_EQ(reader->buffer->system_header_kind, 0);
  cpp_switch_file(reader, LC_RENAME, "other.c");
  const std::string main = root + "/src/main.c";
  EXPECT_EQ(seen, (std::vector<std::string>{"enter " + main + ":1 0", "rename " + main + ":1 2",
                                            "rename " + main + ":1 1", "rename " + main + ":1 0",
                                            "rename other.c:1 0"}));
}

// The main file takes the first quote directory that holds it, and with a
// system directory it becomes a system header.
TEST_F(files_enter_test, RetrofittingTheMainFileAsAnInclude) {
  const struct {
    const char *main;
    const char *dir;
    unsigned char kind;
  } rows[] = {
      {"b/main.c", "b", 0},
      {"s/deep/main.c", "s", 1},
      // A directory name that is only a prefix of another's is not it.
      {"sx/main.c", nullptr, 0},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.main);
    remake(lang_stdc17);
    setup();
    write(r.main, "m\n");
    ASSERT_NE(cpp_open_main_file(reader, (root + "/" + r.main).c_str(), false), nullptr);
    reader->guard.valid = false;
    seen.clear();
    cpp_retrofit_as_include(reader);
    const cpp_search_dir *dir = cpp_source_file_dir(reader->buffer->file);
    if (r.dir)
      EXPECT_EQ(cpp_search_dir_name(dir), root + "/" + r.dir);
    else
      EXPECT_TRUE(dir != &quote && dir != &bracket && dir != &system);
    EXPECT_EQ(reader->buffer->system_header_kind, r.kind);
    EXPECT_EQ(seen.size(), std::size_t(r.kind));
    EXPECT_TRUE(reader->guard.valid);
    EXPECT_EQ(reader->guard.controlling_macro, nullptr);
  }
}

TEST_F(files_enter_test, LocatingAHeaderUnit) {
  open_main();
  const char *path = cpp_locate_header_unit(reader, "x.h", true, 0);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(std::string(path), root + "/b/x.h");
  const cpp_file_table_entry *entry = _cpp_file_hash_lookup(reader, "x.h");
  ASSERT_NE(entry, nullptr);
  const cpp_source_file *file = entry->u.file;
  EXPECT_EQ(file->descriptor, -1);
  EXPECT_EQ(file->flags & (FILE_ONCE_ONLY | FILE_USE_MASK), FILE_ONCE_ONLY | FILE_TRANSLATED);
  // Once-only: an include of it pushes nothing.
  EXPECT_FALSE(push("x.h", true));
  EXPECT_EQ(messages(), "");

  // Without a bracket chain there is no start directory.
  cpp_install_search_chains(reader, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(cpp_locate_header_unit(reader, "x.h", true, 0), nullptr);
  EXPECT_EQ(messages(), "3 no include path in which to search for x.h\n");
}

TEST_F(files_enter_test, ResettingTheTablesForgetsEveryFile) {
  EXPECT_NE(cpp_probe_include_path(reader, "x.h", true, 0), nullptr);
  EXPECT_NE(cpp_probe_include_path(reader, "x.h", true, 0), nullptr);
  EXPECT_EQ(file_opens, 1);
  open_main();
  EXPECT_TRUE(push("x.h", true));
  _cpp_pop_input_buffer(reader);
  _cpp_pop_input_buffer(reader);
  EXPECT_TRUE(cpp_was_included(reader, "x.h"));
  cpp_reset_file_tables(reader);
  EXPECT_FALSE(cpp_was_included(reader, "x.h"));
  file_opens = 0;
  EXPECT_NE(cpp_probe_include_path(reader, "x.h", true, 0), nullptr);
  EXPECT_EQ(file_opens, 1);
}

// A regular file that yields fewer bytes than its size: an opener stand-in
// hands out descriptors already past the first four bytes.
TEST_F(files_enter_test, ShortReadWarns) {
  cpp_set_file_opener([](const char *path, int flags, int mode) {
    const int descriptor = open(path, flags, mode);
    if (descriptor >= 0)
      lseek(descriptor, 4, SEEK_SET);
    return descriptor;
  });
  ASSERT_NE(open_main(), nullptr);
  EXPECT_EQ(text_of(reader->buffer), "a;\n|\n");
  EXPECT_EQ(messages(), "0 " + root + "/src/main.c is shorter than expected\n");
}

} // namespace
