// Dependency records: quoting, wrapping, targets, vpath, phony and module
// rules, the P1689 text and the saved list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "libpreproc/include/cpp-deps.h"

namespace {

// Lets unique_ptr release a record through deps_destroy, so a test that leaves early on a failed
// assertion still frees it.
struct deps_deleter {
  void operator()(cpp_deps *deps) const { deps_destroy(deps); }
};
using deps_ptr = std::unique_ptr<cpp_deps, deps_deleter>;

// Runs WRITE on an in-memory stream and returns what it wrote. The string is built with the size,
// so embedded null bytes survive.
template <typename Write> std::string capture(Write write) {
  char *data = nullptr;
  std::size_t size = 0;
  std::FILE *stream = open_memstream(&data, &size);
  write(stream);
  // The stream must be closed before data and size are used, since open_memstream brings them up
  // to date only on a flush or close. The buffer is then the caller's to free.
  std::fclose(stream);
  std::string text(data, size);
  std::free(data);
  return text;
}

// A MAXIMUM of 0 turns line wrapping off.
std::string make_text(cpp_deps *deps, const cpp_deps_options &options, unsigned maximum,
                      const char *main_directory = "") {
  return capture(
      [&](std::FILE *stream) { deps_make_write(deps, options, main_directory, stream, maximum); });
}

std::string json_text(const cpp_deps *deps) {
  return capture([&](std::FILE *stream) { p1689_write(deps, stream); });
}

// Backslashes are special only in front of a blank: there each is doubled and one more escapes the
// blank, so one becomes three and two become five. Before # a single backslash is added and
// existing ones stay as they are, and elsewhere they are left alone. A dollar sign is doubled. The
// trailer follows the quoted name.
TEST(DepsTest, MakeQuoting) {
  struct row {
    const char *name, *trailer, *quoted;
  } rows[] = {
      {"a b", nullptr, "a\\ b"},
      {"a\tb", nullptr, "a\\\tb"},
      {"c$d", nullptr, "c$$d"},
      {"x#y", nullptr, "x\\#y"},
      {"p\\ q", nullptr, "p\\\\\\ q"},
      {"p\\\\ q", nullptr, "p\\\\\\\\\\ q"},
      {"p\\q", nullptr, "p\\q"},
      {"a\\#", nullptr, "a\\\\#"},
      {"m n", ".c++-module", "m\\ n.c++-module"},
  };
  deps_ptr deps(deps_create());
  for (const row &r : rows)
    EXPECT_STREQ(make_quote_name(deps.get(), r.name, r.trailer), r.quoted) << r.name;
}

// Unquoted targets are written before quoted ones, and the quoted ones need not keep their order:
// "a b" was added before "c$d" but comes out after it, as happens when an unquoted name takes the
// place of the first quoted one and sends that to the end.
TEST(DepsTest, TargetsQuotedAndUnquoted) {
  deps_ptr deps(deps_create());
  deps_add_target_name(deps.get(), "a b", true);
  deps_add_target_name(deps.get(), "raw$", false);
  deps_add_target_name(deps.get(), "c$d", true);
  deps_add_target_name(deps.get(), "raw2 x", false);
  deps_add_dependency(deps.get(), "x.c");
  EXPECT_EQ(make_text(deps.get(), {}, 0), "raw$ raw2 x c$$d a\\ b: x.c\n");
}

// The directory is dropped and the last suffix replaced by .o, so a.b.c gives a.b.o, while the dot
// in a.b/c belongs to the directory and c gives c.o. An empty source name gives "-".
TEST(DepsTest, FallbackTargets) {
  struct row {
    const char *source, *rule;
  } rows[] = {
      {"dir/foo.cc", "foo.o: d\n"}, {"foo", "foo.o: d\n"},     {"", "-: d\n"},
      {"a.b/c", "c.o: d\n"},        {"x y.c", "x\\ y.o: d\n"}, {"a.b.c", "a.b.o: d\n"},
  };
  for (const row &r : rows) {
    deps_ptr deps(deps_create());
    deps_add_fallback_target(deps.get(), r.source);
    // A fallback applies only while there is no target, so this second call must change nothing.
    deps_add_fallback_target(deps.get(), "second.c");
    deps_add_dependency(deps.get(), "d");
    EXPECT_EQ(make_text(deps.get(), {}, 72), r.rule) << r.source;
  }
}

// Each name has 20 characters. At width 43, "t:" and the first name with its space reach column
// 23, and 20 more make exactly 43, so both stay on one line: the space before the second name is
// not counted. At 35 the same name has to wrap.
TEST(DepsTest, Wrapping) {
  const char *names[] = {"aaaaaaaaaaaaaaaaaa.h", "bbbbbbbbbbbbbbbbbb.h", "cccccccccccccccccc.h",
                         "dddddddddddddddddd.h"};
  struct row {
    unsigned maximum;
    const char *target;
    int count;
    const char *rule;
  } rows[] = {
      {72, "foo.o", 4,
       "foo.o: aaaaaaaaaaaaaaaaaa.h bbbbbbbbbbbbbbbbbb.h cccccccccccccccccc.h \\\n"
       " dddddddddddddddddd.h\n"},
      {0, "foo.o", 4,
       "foo.o: aaaaaaaaaaaaaaaaaa.h bbbbbbbbbbbbbbbbbb.h cccccccccccccccccc.h "
       "dddddddddddddddddd.h\n"},
      // Below 34 the width is raised to 34.
      {10, "t", 2, "t: aaaaaaaaaaaaaaaaaa.h \\\n bbbbbbbbbbbbbbbbbb.h\n"},
      {34, "t", 2, "t: aaaaaaaaaaaaaaaaaa.h \\\n bbbbbbbbbbbbbbbbbb.h\n"},
      {35, "t", 2, "t: aaaaaaaaaaaaaaaaaa.h \\\n bbbbbbbbbbbbbbbbbb.h\n"},
      {43, "t", 2, "t: aaaaaaaaaaaaaaaaaa.h bbbbbbbbbbbbbbbbbb.h\n"},
  };
  for (const row &r : rows) {
    deps_ptr deps(deps_create());
    deps_add_target_name(deps.get(), r.target, true);
    for (int i = 0; i < r.count; ++i)
      deps_add_dependency(deps.get(), names[i]);
    EXPECT_EQ(make_text(deps.get(), {}, r.maximum), r.rule) << r.maximum;
  }
}

// The first dependency is the source and gets no rule of its own. Each later one gets an empty
// rule, which keeps make from stopping when a header has been deleted.
TEST(DepsTest, PhonyRules) {
  cpp_deps_options options{};
  options.phony_rules = true;
  deps_ptr deps(deps_create());
  deps_add_target_name(deps.get(), "t", true);
  for (const char *name : {"src.c", "a.h", "b c.h"})
    deps_add_dependency(deps.get(), name);
  EXPECT_EQ(make_text(deps.get(), options, 72), "t: src.c a.h b\\ c.h\na.h:\nb\\ c.h:\n");

  // An empty source name is left out of the rule but still holds the first place, so a.h counts as
  // a header and keeps its phony rule.
  deps_ptr from_stdin(deps_create());
  deps_add_fallback_target(from_stdin.get(), "");
  deps_add_dependency(from_stdin.get(), "");
  deps_add_dependency(from_stdin.get(), "a.h");
  EXPECT_EQ(make_text(from_stdin.get(), options, 72), "-: a.h\na.h:\n");
}

// A vpath directory matches only as a whole leading component, so inc leaves incx/y.h alone, and
// it is not removed when ".." follows. Only one directory is taken off: b/a/x.h becomes a/x.h.
// Leading "./" parts go too, but inc/z.h, left over from ./inc/z.h, is not matched again. The
// empty entry in a::b must not eat the slash of /abs.h.
TEST(DepsTest, VpathStripping) {
  struct row {
    const char *vpath, *name, *stripped;
  } rows[] = {
      {"inc", "inc/x.h", "x.h"},       {"inc", "inc/../x.h", "inc/../x.h"},
      {"inc", "./././y.h", "y.h"},     {"inc", ".//.//y.h", "y.h"},
      {"a:b", "b/a/x.h", "a/x.h"},     {"a:b", "a/b/x.h", "b/x.h"},
      {"inc", "incx/y.h", "incx/y.h"}, {"a::b", "/abs.h", "/abs.h"},
      {"inc", "./inc/z.h", "inc/z.h"}, {"", "./.h", ".h"},
  };
  for (const row &r : rows) {
    deps_ptr deps(deps_create());
    // The list goes in before the names, because names are stored already stripped.
    deps_add_vpath_list(deps.get(), r.vpath);
    deps_add_dependency(deps.get(), r.name);
    deps_add_target_name(deps.get(), r.name, false);
    // An assertion that stops the test, because the next lines index the first element.
    ASSERT_EQ(deps->dependencies.size(), 1u);
    EXPECT_EQ(deps->dependencies[0], r.stripped) << r.vpath << " " << r.name;
    EXPECT_EQ(deps->targets[0], r.stripped) << r.vpath << " " << r.name;
  }
}

// The module file joins a.o as a target, and each imported module becomes a dependency under its
// phony name. The bar in "A.zcm:| a.o" makes a.o an order-only prerequisite in make: it is built
// first, but its being newer does not by itself force a rebuild.
TEST(DepsTest, ModuleRules) {
  cpp_deps_options options{};
  options.modules = true;
  deps_ptr deps(deps_create());
  deps_add_target_name(deps.get(), "a.o", true);
  deps_add_dependency(deps.get(), "a.cc");
  deps_add_module_target(deps.get(), "A", "A.zcm", false, true);
  deps_add_required_module(deps.get(), "B");
  deps_add_required_module(deps.get(), "C:p");
  EXPECT_EQ(make_text(deps.get(), options, 0), "a.o A.zcm: a.cc\n"
                                               "a.o A.zcm: B.c++-module C:p.c++-module\n"
                                               "A.c++-module: A.zcm\n"
                                               ".PHONY: A.c++-module\n"
                                               "A.zcm:| a.o\n"
                                               "CXX_IMPORTS += B.c++-module C:p.c++-module\n");

  // Module rules come even without dependencies; a header unit is named
  // twice, once without the main file's directory.
  deps_ptr unit(deps_create());
  deps_add_module_target(unit.get(), "/src/h h.h", "h.zcm", true, false);
  EXPECT_EQ(make_text(unit.get(), options, 0, "/src"),
            "/src/h\\ h.h.c++-module h\\ h.h.c++-header-unit: h.zcm\n"
            ".PHONY: /src/h\\ h.h.c++-module h\\ h.h.c++-header-unit\n");

  // With P1689 output only the dependency rule is written.
  options.format = 1;
  EXPECT_EQ(make_text(deps.get(), options, 0), "a.o: a.cc\n");
  // This record has no dependencies, so without the module rules nothing is left to write.
  EXPECT_EQ(make_text(unit.get(), options, 0, "/src"), "");
}

TEST(DepsTest, P1689Documents) {
  deps_ptr one(deps_create());
  deps_add_required_module(one.get(), "M");
  EXPECT_EQ(json_text(one.get()), "{\n\"rules\": [\n{\n\"requires\": [\n{\n\"logical-name\": "
                                  "\"M\"\n}\n]\n}\n],\n\"version\": 0,\n\"revision\": 0\n}\n");

  deps_ptr full(deps_create());
  // Two outputs are marked primary and the later one wins: a.o is the primary output and x.o moves
  // to the ordinary outputs. The third output loses its leading "./".
  deps_add_output(full.get(), "x.o", true);
  deps_add_output(full.get(), "a.o", true);
  deps_add_output(full.get(), "./a.d", false);
  deps_add_module_target(full.get(), "A", "A.zcm", false, true);
  deps_add_required_module(full.get(), "M");
  deps_add_required_module(full.get(), "N");
  EXPECT_EQ(json_text(full.get()),
            "{\n\"rules\": [\n{\n"
            "\"primary-output\": \"a.o\",\n"
            "\"outputs\": [\n\"x.o\",\n\"a.d\"\n],\n"
            "\"provides\": [\n{\n\"logical-name\": \"A\",\n\"is-interface\": true\n}\n],\n"
            "\"requires\": [\n{\n\"logical-name\": \"M\"\n}\n,\n{\n\"logical-name\": \"N\"\n}\n]\n"
            "}\n],\n\"version\": 0,\n\"revision\": 0\n}\n");

  deps_ptr none(deps_create());
  // With no outputs those keys are left out altogether, whereas requires is written even when
  // empty.
  deps_add_module_target(none.get(), "B", "B.zcm", false, false);
  EXPECT_EQ(json_text(none.get()),
            "{\n\"rules\": [\n{\n"
            "\"provides\": [\n{\n\"logical-name\": \"B\",\n"
            "\"is-interface\": false\n}\n],\n"
            "\"requires\": [\n]\n}\n],\n\"version\": 0,\n\"revision\": 0\n}\n");
}

TEST(DepsTest, JsonStrings) {
  struct row {
    std::string name, json;
  } rows[] = {
      {std::string("a\x01"
                   "b"),
       "\"a\\u0001b\""},
      {std::string("z\0z", 3), "\"z\\u0000z\""},
      {"\x7f\x1f", "\"\\u007f\\u001f\""},
      {"q\"\\", "\"q\\\"\\\\\""},
      {"\xC3\xA9\xE2\x82\xAC", "\"\xC3\xA9\xE2\x82\xAC\""},
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},
      {"\xC0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const row &r : rows) {
    deps_ptr deps(deps_create());
    // The fields are set directly, so a name with an embedded null reaches the writer uncut.
    deps->primary_output = r.name;
    deps->has_primary_output = true;
    EXPECT_EQ(json_text(deps.get()), "{\n\"rules\": [\n{\n\"primary-output\": " + r.json +
                                         ",\n\"requires\": [\n]\n}\n],\n\"version\": 0,\n"
                                         "\"revision\": 0\n}\n")
        << r.json;
  }
}

TEST(DepsTest, SavedList) {
  deps_ptr saved(deps_create());
  for (const char *name : {"own.c", "a.h", "b c.h"})
    deps_add_dependency(saved.get(), name);
  std::string bytes =
      capture([&](std::FILE *stream) { EXPECT_EQ(deps_write_list(saved.get(), stream), 0); });
  // An 8-byte count, an 8-byte length for each of the three names, and their 5, 3 and 5 characters
  // without terminators, 45 bytes in all.
  ASSERT_EQ(bytes.size(), 8u + 3 * 8 + 5 + 3 + 5);

  // Reads a saved list into a fresh record and returns the reader's result. The cast is only for
  // fmemopen's signature, as the stream is opened for reading.
  auto read_back = [&](const std::string &data, const char *own, std::vector<std::string> *names) {
    std::FILE *stream = fmemopen(const_cast<char *>(data.data()), data.size(), "rb");
    deps_ptr deps(deps_create());
    int result = deps_read_list(deps.get(), stream, own);
    std::fclose(stream);
    *names = deps->dependencies;
    return result;
  };
  std::vector<std::string> names;
  EXPECT_EQ(read_back(bytes, "own.c", &names), 0);
  // The entry equal to the given own name is dropped on reading.
  EXPECT_EQ(names, (std::vector<std::string>{"a.h", "b c.h"}));
  // With no own name the list is read through and discarded, yet still counts as a success.
  EXPECT_EQ(read_back(bytes, nullptr, &names), 0);
  EXPECT_TRUE(names.empty());
  // Cutting one byte truncates the last name, and four bytes don't even hold the count. Both must
  // fail.
  EXPECT_EQ(read_back(bytes.substr(0, bytes.size() - 1), "own.c", &names), -1);
  EXPECT_EQ(read_back(bytes.substr(0, 4), "own.c", &names), -1);
  // A length far beyond the data is a short read, not an allocation.
  std::string huge = bytes.substr(0, 8);
  std::uint64_t length = ~std::uint64_t(0) >> 4;
  huge.append(reinterpret_cast<const char *>(&length), 8);
  EXPECT_EQ(read_back(huge, "own.c", &names), -1);
}

} // namespace
