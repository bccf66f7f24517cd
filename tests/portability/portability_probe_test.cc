// The portability subcommands of wox-probe, run as a separate program.
#include "../probe/probe-run.h"
#include "entered-directory.h"
#include "scratch-directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using probe_run::run_probe;
using probe_run::run_result;

namespace {

TEST(PortabilityProbe, Split) {
  scratch_directory dir;
  // Five words come out of this text. The "" pair yields an empty word rather than nothing, the
  // backslash before the newline joins d and e into "de", and the backslash before "$" is dropped
  // inside double quotes.
  std::string file = dir.write("words", "a 'b c'\n\"\" d\\\ne \"x\\$\"");
  run_result r = run_probe(dir, {"split", file});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[a]\n[b c]\n[]\n[de]\n[x$]\n");
  // A missing operand is misuse and gives 2, while a file that cannot be read gives 1.
  EXPECT_EQ(run_probe(dir, {"split"}).status, 2);
  EXPECT_EQ(run_probe(dir, {"split", dir / "missing"}).status, 1);
}

TEST(PortabilityProbe, Expand) {
  scratch_directory dir;
  // A response file splits its words at blanks, and TMPDIR may hold some:
  // the files name each other relative to their folder.
  entered_directory here(dir.path());
  dir.write("inner", "in1 'in 2'");
  dir.write("outer", "o1 @inner o2\n");
  // This file names itself, so its expansion would go on forever without a limit.
  dir.write("self", "@self");
  // "@outer" is replaced in place, and the "@inner" inside it in turn. "@missing" names no file
  // and stays as an ordinary word, without an error.
  run_result r = run_probe(dir, {"expand", "a", "@outer", "@missing", "b"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[a]\n[o1]\n[in1]\n[in 2]\n[o2]\n[@missing]\n[b]\n");
  EXPECT_EQ(r.err, "");

  // The "x" before the directory is not printed either: a failed expansion gives no partial
  // output.
  r = run_probe(dir, {"expand", "x", "@" + dir.path().string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "wox-probe: error: @-file refers to a directory\n");

  r = run_probe(dir, {"expand", "@self"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "wox-probe: error: too many @-files encountered\n");

  r = run_probe(dir, {"expand"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
}

TEST(PortabilityProbe, WriteRspRoundTrip) {
  scratch_directory dir;
  std::vector<std::string> words = {"a b", "", "it's", "x\ny", "back\\slash", "\"q\""};
  std::vector<std::string> args = {"write-rsp"};
  args.insert(args.end(), words.begin(), words.end());
  run_result r = run_probe(dir, args);
  EXPECT_EQ(r.status, 0);
  // A backslash cannot protect a newline, since split removes the two together, so the newline
  // goes into single quotes. The empty word needs "" to survive at all.
  EXPECT_EQ(r.out, "a\\ b\n\"\"\nit\\'s\nx'\n'y\nback\\\\slash\n\\\"q\\\"\n");

  // Reading the output back must give the original words, so the quoting of write-rsp and the
  // parsing of split have to change together.
  std::string file = dir.write("rsp", r.out);
  r = run_probe(dir, {"split", file});
  EXPECT_EQ(r.out, "[a b]\n[]\n[it's]\n[x\ny]\n[back\\slash]\n[\"q\"]\n");
}

TEST(PortabilityProbe, TemporaryDirectoryAndFile) {
  scratch_directory dir;
  std::string tmp = dir / "tmp";
  std::filesystem::create_directory(tmp);
  std::vector<std::string> env = {"TMPDIR=" + tmp, "TMP", "TEMP"};
  run_result r = run_probe(dir, {"tmpdir"}, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, tmp + "/\n");

  r = run_probe(dir, {"mktemp", ".s"}, env);
  EXPECT_EQ(r.status, 0);
  std::string prefix = tmp + "/cc";
  // Six generated characters follow the prefix, then the three of ".s" and the newline. A shorter
  // output must stop the test here, because substr throws when its start lies past the end.
  ASSERT_EQ(r.out.size(), prefix.size() + 6 + 3);
  EXPECT_EQ(r.out.substr(0, prefix.size()), prefix);
  EXPECT_EQ(r.out.substr(prefix.size() + 6), ".s\n");
  std::string name = r.out.substr(0, r.out.size() - 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(name));
  EXPECT_EQ(std::filesystem::file_size(name), 0u);

  EXPECT_EQ(run_probe(dir, {"mktemp"}).status, 2);
}

TEST(PortabilityProbe, Relocate) {
  scratch_directory dir;
  // Both configured directories lie in /usr/local/, so the way from one to the other is
  // "../lib/x/", and that is appended to the program's real directory /opt/x/bin/.
  run_result r =
      run_probe(dir, {"relocate", "/opt/x/bin/z", "/usr/local/bin/", "/usr/local/lib/x/"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "/opt/x/bin/../lib/x/\n");
  // A program still in its configured directory has nothing to relocate, which the probe prints as
  // "(null)".
  r = run_probe(dir, {"relocate", "/usr/local/bin/z", "/usr/local/bin/", "/usr/local/lib/x/"});
  EXPECT_EQ(r.out, "(null)\n");

  // A name without "/" is looked up along PATH, and links are resolved.
  std::string program = dir / "inst/bin/z";
  dir.write("inst/bin/z", "");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  std::filesystem::create_directory(dir / "links");
  std::filesystem::create_symlink(program, dir / "links/z");
  // The result starts in inst/bin, not in links, which shows that the link was followed before the
  // relative path was added.
  r = run_probe(dir, {"relocate", "z", "/usr/bin/", "/usr/lib/"}, {"PATH=" + dir / "links"});
  EXPECT_EQ(r.out, dir / "inst/bin/../lib/" + "\n");
  EXPECT_EQ(run_probe(dir, {"relocate", "z"}).status, 2);
}

} // namespace
