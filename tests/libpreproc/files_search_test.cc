// Finding files: search starts, the chains, the caches, name maps and the
// open failures under each dependency setting, over trees written in a
// scratch directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "file-tree-fixture.h"

namespace {

// Searches a small tree of four directories and checks which record comes back, how many files
// were tried and what was reported. The constructor writes the tree and links quote to bracket to
// system, with embed on its own; locate() then searches from a chosen start. messages() hands over
// the reports since its last call, so an empty result covers just the calls in between. file_opens
// counts attempts, failed ones included, and is reset by hand where a test needs a fresh count.
class files_search_test : public file_tree_fixture {
protected:
  files_search_test() {
    write("b/x.h", "x\n");
    write("q/y.h", "y\n");
    write("s/z.h", "z\n");
    write("e/data.bin", "d");
    // Each directory is linked to the next before that one is filled in. This works because the
    // members are assigned in place and their addresses do not change.
    quote = directory("q", 0, &bracket);
    bracket = directory("b", 0, &system);
    system = directory("s", 1, nullptr);
    embed = directory("e", 0, nullptr);
    cpp_install_search_chains(reader, &quote, &bracket, &embed, false);
  }
  cpp_source_file *locate(const char *name, cpp_search_dir *start, bool angle, int kind) {
    return _cpp_locate_file(reader, name, start, angle, kind, 0);
  }

  cpp_search_dir quote{}, bracket{}, system{}, embed{};
};

TEST_F(files_search_test, SearchStart) {
  cpp_file_tables *tables = reader->files;
  // Absolute and empty names are not looked up along a chain, so both get the start that stands
  // for no path.
  EXPECT_EQ(_cpp_search_start_dir(reader, "/abs.h", true, 0, false, 0), &tables->no_search_path);
  EXPECT_EQ(_cpp_search_start_dir(reader, "", false, 0, false, 0), &tables->no_search_path);
  EXPECT_EQ(_cpp_search_start_dir(reader, "x.h", true, 0, false, 0), &bracket);
  // There is no current file to continue after, so INCLUDE_NEXT starts like a plain bracket
  // include.
  EXPECT_EQ(_cpp_search_start_dir(reader, "x.h", true, INCLUDE_NEXT, false, 0), &bracket);
  EXPECT_EQ(_cpp_search_start_dir(reader, "x.h", true, INCLUDE_EMBED, false, 0), &embed);
  cpp_search_dir *dot = _cpp_search_start_dir(reader, "x.h", false, INCLUDE_COMMAND_LINE, false, 0);
  EXPECT_STREQ(dot->name, "./");
  EXPECT_EQ(dot->next, &quote);
  // Asking for another name gives the same record for "./", not a second one.
  EXPECT_EQ(_cpp_search_start_dir(reader, "y.h", false, INCLUDE_COMMAND_LINE, false, 0), dot);
  // Without a buffer or main file the includer's directory is the
  // current one, continuing with the quote chain.
  cpp_search_dir *own = _cpp_search_start_dir(reader, "x.h", false, 0, false, 0);
  EXPECT_STREQ(own->name, "");
  EXPECT_EQ(own->next, &quote);
  // With true as the last argument a quoted include starts at the quote chain itself, without the
  // includer's directory; a quoted embed still does not start there.
  cpp_install_search_chains(reader, &quote, &bracket, &embed, true);
  EXPECT_EQ(_cpp_search_start_dir(reader, "x.h", false, 0, false, 0), &quote);
  EXPECT_NE(_cpp_search_start_dir(reader, "x.h", false, INCLUDE_EMBED, false, 0), &quote);
  EXPECT_EQ(messages(), "");

  cpp_install_search_chains(reader, nullptr, nullptr, nullptr, false);
  // With no chains the result is null either way; the fifth argument decides whether that is
  // reported: true keeps quiet, false gives the level 3 message.
  EXPECT_EQ(_cpp_search_start_dir(reader, "x.h", true, 0, true, 0), nullptr);
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(_cpp_search_start_dir(reader, "x.h", true, 0, false, 0), nullptr);
  EXPECT_EQ(messages(), "3 no include path in which to search for x.h\n");
}

TEST_F(files_search_test, ChainHeadsAnswerLaterSearchesFromTheHash) {
  cpp_source_file *file = locate("x.h", &quote, false, FIND_NORMAL);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->path, root + "/b/x.h");
  EXPECT_EQ(file->dir, &bracket);
  EXPECT_EQ(file->error_number, 0);
  // Two attempts: q/x.h fails, then b/x.h succeeds.
  EXPECT_EQ(file_opens, 2);
  file_opens = 0;
  EXPECT_EQ(locate("x.h", &quote, false, FIND_NORMAL), file);
  EXPECT_EQ(locate("x.h", &bracket, true, FIND_NORMAL), file);
  EXPECT_EQ(file_opens, 0);
  // From a new start the walk tries the start's own directory, then the
  // quote chain's head answers from the hash: one record for the header,
  // and the new start finds it at once too.
  cpp_search_dir *src = _cpp_make_directory(reader, (root + "/src").c_str(), 0, &quote);
  EXPECT_EQ(locate("x.h", src, false, FIND_NORMAL), file);
  EXPECT_EQ(file_opens, 1);
  EXPECT_EQ(locate("x.h", src, false, FIND_NORMAL), file);
  EXPECT_EQ(file_opens, 1);
  // The bracket head answers a start whose chain skips the quote head.
  cpp_search_dir *lib = _cpp_make_directory(reader, (root + "/lib").c_str(), 0, &bracket);
  EXPECT_EQ(locate("x.h", lib, false, FIND_NORMAL), file);
  // One attempt for lib/x.h on top of the earlier one for src/x.h.
  EXPECT_EQ(file_opens, 2);
  EXPECT_EQ(messages(), "");
}

// The directory b/sub.h comes first on the chain, yet the search passes over it and goes on to the
// regular file in s.
TEST_F(files_search_test, DirectoryUnderAHeaderNameIsNotFound) {
  std::filesystem::create_directory(root + "/b/sub.h");
  write("s/sub.h", "s\n");
  cpp_source_file *file = locate("sub.h", &bracket, true, FIND_NORMAL);
  EXPECT_EQ(file->path, root + "/s/sub.h");
  EXPECT_EQ(file->dir, &system);
  EXPECT_EQ(messages(), "");
}

TEST_F(files_search_test, MissingHeaderUnderEachDependencySetting) {
  // '@' in reports stands for the scratch root, which differs from run to run. With add_missing
  // set, style 1 lists a missing quoted header but not a bracketed one, while style 2 lists the
  // bracketed one as well. For the bracketed header under style 1 the report drops from level 6 to
  // level 0 unless preprocessed output is needed too.
  struct row {
    int style;
    bool add_missing, output_needed, angle;
    const char *reports;
    bool dependency;
  } rows[] = {
      {0, false, false, true, "6 @/s/none.h: No such file or directory\n", false},
      {2, true, false, true, "", true},
      {2, true, true, true, "6 @/s/none.h: No such file or directory\n", true},
      {1, true, false, true, "0 @/s/none.h: No such file or directory\n", false},
      {1, true, true, true, "6 @/s/none.h: No such file or directory\n", false},
      {1, true, false, false, "", true},
      {1, false, false, false, "6 @/s/none.h: No such file or directory\n", false},
  };
  for (const row &r : rows) {
    // A failed search leaves a record behind, so each row gets a new reader, and that reader needs
    // its chains installed again.
    remake(lang_stdc17);
    cpp_install_search_chains(reader, &quote, &bracket, &embed, false);
    options().deps.style = r.style;
    options().deps.add_missing_headers = r.add_missing;
    options().deps.preprocessed_output_needed = r.output_needed;
    // Both starts end at system, so the report names s/none.h, the last place tried, in either
    // case.
    locate("none.h", r.angle ? &bracket : &quote, r.angle, FIND_NORMAL);
    std::string expected = r.reports;
    if (auto at = expected.find('@'); at != std::string::npos)
      expected.replace(at, 1, root);
    EXPECT_EQ(messages(), expected) << r.style << r.add_missing << r.output_needed << r.angle;
    cpp_deps *deps = reader->deps;
    // The null test comes first because a reader may have no dependency list; that counts as
    // none.h not being listed.
    EXPECT_EQ(deps && deps->dependencies == std::vector<std::string>{"none.h"}, r.dependency);
  }
}

// A query for a missing header still returns a record, marked as holding a deferred error. The
// first normal search for the name reports that error, and the next one returns the same record
// without repeating it.
TEST_F(files_search_test, QueriesDeferTheirError) {
  cpp_source_file *file = locate("none.h", &bracket, true, FIND_HAS_INCLUDE);
  EXPECT_NE(file->flags & FILE_DEFERRED_ERROR, 0);
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(locate("none.h", &bracket, true, FIND_HAS_INCLUDE), file);
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(locate("none.h", &bracket, true, FIND_NORMAL), file);
  EXPECT_EQ(messages(), "6 " + root + "/s/none.h: No such file or directory\n");
  EXPECT_EQ(locate("none.h", &bracket, true, FIND_NORMAL), file);
  EXPECT_EQ(messages(), "");
  // A missing default pre-include is no error and leaves no record.
  EXPECT_EQ(locate("gone.h", &bracket, true, FIND_PRE_INCLUDE), nullptr);
  EXPECT_EQ(messages(), "");
  EXPECT_EQ(_cpp_file_hash_lookup(reader, "gone.h"), nullptr);
}

TEST_F(files_search_test, EmbedFilesAreKeptApart) {
  // Name and start are the same, yet an include query and an embed query get separate records;
  // FIND_HAS_EMBED and FIND_EMBED share theirs.
  cpp_source_file *header = locate("data.bin", &embed, true, FIND_HAS_INCLUDE);
  cpp_source_file *data = locate("data.bin", &embed, true, FIND_HAS_EMBED);
  EXPECT_NE(header, data);
  EXPECT_NE(data->flags & FILE_EMBED, 0);
  EXPECT_EQ(data->error_number, 0);
  EXPECT_EQ(locate("data.bin", &embed, true, FIND_EMBED), data);
}

TEST_F(files_search_test, NameMaps) {
  // Each map line turns a name into a path relative to the map's own directory, so m.h found
  // through q becomes q/real/m.h. For lib/n.h the map inside the lib directory applies:
  // b/lib/header.wox turns n.h into b/lib/impl.h.
  write("q/header.wox", "m.h real/m.h\nabs.h /nowhere/abs.h\n");
  write("q/real/m.h", "m\n");
  write("b/lib/header.wox", "n.h impl.h\n");
  write("b/lib/impl.h", "n\n");
  options().remap_file_names = true;
  EXPECT_EQ(locate("m.h", &quote, false, FIND_NORMAL)->path, root + "/q/real/m.h");
  EXPECT_EQ(locate("lib/n.h", &quote, false, FIND_NORMAL)->path, root + "/b/lib/impl.h");
  EXPECT_EQ(messages(), "");
  // Without the setting the maps are not read.
  options().remap_file_names = false;
  // A failed search returns a record with the errno in it, not null; m.h is in neither b nor s.
  EXPECT_EQ(locate("m.h", &bracket, true, FIND_NORMAL)->error_number, ENOENT);
}

TEST_F(files_search_test, FakeRecordsAreNotOpened) {
  // No marker.c exists, which does not matter: a fake record keeps the bare name as its path and
  // no open is tried.
  cpp_source_file *file = locate("marker.c", &reader->files->no_search_path, false, FIND_FAKE);
  EXPECT_NE(file->flags & FILE_DONT_READ, 0);
  EXPECT_STREQ(file->path, "marker.c");
  EXPECT_EQ(file_opens, 0);
  EXPECT_EQ(messages(), "");
  // A null start is refused with a level 4 message before any search.
  EXPECT_EQ(locate("x.h", nullptr, false, FIND_NORMAL), nullptr);
  EXPECT_EQ(messages(), "4 NULL directory in 'find_file'\n");
}

} // namespace

namespace {

// Missing names cause no report in any of these calls. Their order matters: cpp_was_included says
// yes for x.h although x.h was merely queried in the first line.
TEST_F(files_search_test, QuietQueries) {
  EXPECT_TRUE(_cpp_header_exists(reader, "x.h", true, 0));
  EXPECT_FALSE(_cpp_header_exists(reader, "none.h", true, 0));
  EXPECT_TRUE(cpp_was_included(reader, "x.h"));
  EXPECT_FALSE(cpp_was_included(reader, "none.h"));
  EXPECT_EQ(std::string(cpp_probe_include_path(reader, "z.h", true, 0)), root + "/s/z.h");
  EXPECT_EQ(cpp_probe_include_path(reader, "none.h", true, 0), nullptr);
  // y.h is found and compares as 0; -1 is the answer for a file that cannot be found.
  EXPECT_EQ(_cpp_file_date_compare(reader, "y.h", false), 0);
  EXPECT_EQ(_cpp_file_date_compare(reader, "gone.h", false), -1);
  EXPECT_EQ(messages(), "");
}

} // namespace
