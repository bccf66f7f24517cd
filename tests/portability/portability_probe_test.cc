// The portability subcommands of wox-probe, run as a separate program.
#include "scratch-directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

struct run_result {
  int status = -1;
  std::string out, err;
};

std::string read_file(const std::string &name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs wox-probe with the words, standard output and error captured in
// files of `dir`; `env` entries ("NAME=value" or "NAME" to remove) change
// the environment the probe gets.
run_result run_probe(const scratch_directory &dir, const std::vector<std::string> &words,
                     const std::vector<std::string> &env = {}) {
  std::vector<std::string> environment;
  for (char **e = environ; *e; ++e)
    environment.emplace_back(*e);
  for (const std::string &change : env) {
    std::string name = change.substr(0, change.find('='));
    std::erase_if(environment, [&](const std::string &e) {
      return e.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (change.find('=') != std::string::npos)
      environment.push_back(change);
  }
  std::vector<char *> envp;
  for (std::string &e : environment)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> args = {WOX_PROBE_PATH};
  args.insert(args.end(), words.begin(), words.end());
  std::vector<char *> argv;
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  std::string out = dir / "probe.out", err = dir / "probe.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  run_result result;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(spawned, 0);
  int status;
  if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  result.out = read_file(out);
  result.err = read_file(err);
  return result;
}

TEST(PortabilityProbe, Split) {
  scratch_directory dir;
  std::string file = dir.write("words", "a 'b c'\n\"\" d\\\ne \"x\\$\"");
  run_result r = run_probe(dir, {"split", file});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[a]\n[b c]\n[]\n[de]\n[x$]\n");
  EXPECT_EQ(run_probe(dir, {"split"}).status, 2);
  EXPECT_EQ(run_probe(dir, {"split", dir / "missing"}).status, 1);
}

TEST(PortabilityProbe, Expand) {
  scratch_directory dir;
  std::string inner = dir.write("inner", "in1 'in 2'");
  std::string outer = dir.write("outer", "o1 @" + inner + " o2\n");
  std::string self = dir / "self";
  dir.write("self", "@" + self);
  run_result r = run_probe(dir, {"expand", "a", "@" + outer, "@missing", "b"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "[a]\n[o1]\n[in1]\n[in 2]\n[o2]\n[@missing]\n[b]\n");
  EXPECT_EQ(r.err, "");

  r = run_probe(dir, {"expand", "x", "@" + dir.path().string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "wox-probe: error: @-file refers to a directory\n");

  r = run_probe(dir, {"expand", "@" + self});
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
  EXPECT_EQ(r.out, "a\\ b\n\"\"\nit\\'s\nx'\n'y\nback\\\\slash\n\\\"q\\\"\n");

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
  run_result r =
      run_probe(dir, {"relocate", "/opt/x/bin/z", "/usr/local/bin/", "/usr/local/lib/x/"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "/opt/x/bin/../lib/x/\n");
  r = run_probe(dir, {"relocate", "/usr/local/bin/z", "/usr/local/bin/", "/usr/local/lib/x/"});
  EXPECT_EQ(r.out, "(null)\n");

  // A name without "/" is looked up along PATH, and links are resolved.
  std::string program = dir / "inst/bin/z";
  dir.write("inst/bin/z", "");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  std::filesystem::create_directory(dir / "links");
  std::filesystem::create_symlink(program, dir / "links/z");
  r = run_probe(dir, {"relocate", "z", "/usr/bin/", "/usr/lib/"}, {"PATH=" + dir / "links"});
  EXPECT_EQ(r.out, dir / "inst/bin/../lib/" + "\n");
  EXPECT_EQ(run_probe(dir, {"relocate", "z"}).status, 2);
}

} // namespace
