// Directory name maps and installed search chains.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libpreproc/files-internal.h"
#include "libpreproc/include/preproc.h"

#include "../portability/scratch-directory.h"

namespace {

// Flattens a parsed map into strings. The map is one null-terminated array in which names sit at
// even positions and their paths at odd ones, so a single expected list checks both pairing and
// order. The strings are copied out before the map is freed.
std::vector<std::string> pairs_of(const char *directory, const std::string &text) {
  char **map = cpp_parse_name_map(directory, text.data(), text.size());
  std::vector<std::string> pairs;
  for (char **p = map; *p; ++p)
    pairs.push_back(*p);
  cpp_free_name_map(map);
  return pairs;
}

// The directory is joined to a relative path with one slash, added only when it doesn't end in
// one; an absolute path stays as it is. Words after the second on a line are dropped. A name
// without a path doesn't take the next line's word: "lonely" maps to "inc/". The last row needs
// its explicit length of 6, since a literal alone would stop at the NUL.
TEST(NameMapTest, Parsing) {
  struct row {
    const char *directory;
    std::string text;
    std::vector<std::string> pairs;
  } rows[] = {
      {"inc", "a.h b.h\n", {"a.h", "inc/b.h"}},
      {"inc/", "a.h /abs/b.h\n", {"a.h", "/abs/b.h"}},
      {"./", "\n\n  a.h\tx/y.h trailing words\n\tc.h d.h", {"a.h", "./x/y.h", "c.h", "./d.h"}},
      {"inc", "lonely\nnext.h n.h\n", {"lonely", "inc/", "next.h", "inc/n.h"}},
      {"inc", "", {}},
      {"inc", " \n\t\r\n", {}},
      {"d", std::string("a\0b c\n", 6), {"a", "d/c"}},
  };
  for (const row &r : rows)
    EXPECT_EQ(pairs_of(r.directory, r.text), r.pairs) << r.text;
}

// Of two entries for one name the earlier wins. Neither a prefix ("a") nor another case ("A.h")
// matches.
TEST(NameMapTest, LookupTakesFirstWholeName) {
  const std::string text = "a.h one.h\na.h two.h\nab.h three.h\n";
  char **map = cpp_parse_name_map("m", text.data(), text.size());
  struct row {
    const char *name, *path;
  } rows[] = {{"a.h", "m/one.h"}, {"ab.h", "m/three.h"}, {"a", nullptr}, {"A.h", nullptr}};
  for (const row &r : rows) {
    char *path = cpp_name_map_lookup(map, r.name);
    if (r.path)
      EXPECT_STREQ(path, r.path) << r.name;
    else
      EXPECT_EQ(path, nullptr) << r.name;
    // The caller owns the path found; on a miss this frees null, which does nothing.
    std::free(path);
  }
  cpp_free_name_map(map);
}

// The length 99 and the non-null stale maps make the checks meaningful, since installing must
// overwrite both. The stale array is on the stack, so it must never be freed.
TEST(NameMapTest, InstallingChainsMeasuresNames) {
  char quote_name[] = "q", bracket_name[] = "./", system_name[] = "sys", embed_name[] = "emb";
  char *stale[] = {nullptr};
  cpp_search_dir system{nullptr, system_name, 0, 1, stale, nullptr, 0, 0};
  cpp_search_dir bracket{&system, bracket_name, 0, 0, stale, nullptr, 0, 0};
  cpp_search_dir quote{&bracket, quote_name, 99, 0, stale, nullptr, 0, 0};
  cpp_search_dir embed{nullptr, embed_name, 0, 0, stale, nullptr, 0, 0};
  cpp_preprocessor *reader = cpp_new_reader(0, nullptr, nullptr, nullptr);
  cpp_install_search_chains(reader, &quote, &bracket, &embed, false);
  // The system directory isn't passed to the install call; it is reached only through the bracket
  // chain.
  for (cpp_search_dir *dir : {&quote, &bracket, &system, &embed}) {
    EXPECT_EQ(dir->name_length, std::strlen(dir->name)) << dir->name;
    EXPECT_EQ(dir->name_map, nullptr) << dir->name;
  }
  cpp_delete_reader(reader);
}

// The maps read for a client's directories go with the reader's file
// tables: the client frees none of them, a reset forgets them, and none
// leaks, the empty map of a directory without a "header.wox" too.
TEST(NameMapTest, MapsOfClientDirectoriesGoWithTheReader) {
  scratch_directory dir;
  dir.write("mapped/header.wox", "m.h real.h\n");
  dir.write("mapped/real.h", "r\n");
  dir.write("plain/p.h", "p\n");
  std::string mapped_name = dir / "mapped", plain_name = dir / "plain";
  cpp_search_dir plain{nullptr, plain_name.data(), 0, 0, nullptr, nullptr, 0, 0};
  cpp_search_dir mapped{&plain, mapped_name.data(), 0, 0, nullptr, nullptr, 0, 0};
  cpp_preprocessor *reader = cpp_new_reader(0, nullptr, nullptr, nullptr);
  cpp_reader_options(reader)->remap_file_names = true;
  cpp_install_search_chains(reader, &mapped, &mapped, nullptr, false);
  // The second round shows that the maps are read again after a reset.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(cpp_probe_include_path(reader, "m.h", true, 0), dir / "mapped/real.h") << round;
    EXPECT_EQ(cpp_probe_include_path(reader, "p.h", true, 0), dir / "plain/p.h") << round;
    EXPECT_NE(mapped.name_map, nullptr) << round;
    EXPECT_NE(plain.name_map, nullptr) << round;
    cpp_reset_file_tables(reader);
    EXPECT_EQ(mapped.name_map, nullptr) << round;
    EXPECT_EQ(plain.name_map, nullptr) << round;
  }
  // Loads maps once more, so that deleting the reader has some to release.
  EXPECT_NE(cpp_probe_include_path(reader, "m.h", true, 0), nullptr);
  cpp_delete_reader(reader);
}

} // namespace
