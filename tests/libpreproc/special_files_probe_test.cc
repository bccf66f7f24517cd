// Sources and resources that are not plain files, through wox-probe pp:
// devices and pipes that never end are read up to the bound of a file and
// no further, procfs files that tell a size of 0 are read to their end,
// and queries of FIFOs, symbolic link loops, over-long names and folders
// answer without waiting and without a message, leaving errors to a real
// #include.
#include "probe-cases.h"

#include "../portability/fifo-feeder.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The bound the runs below set, and the address space they run in: far
// more than a bounded read needs, far less than an unbounded one takes
// before it is stopped.
const char bound_option[] = "--opt=max_file_size=1048576";
constexpr rlim_t address_space = rlim_t(768) << 20;

// Runs the probe in DIR so that reading without bound fails rather than
// filling the machine's memory: under an address space limit, or, in
// sanitizer builds (which reserve far more address space at start), under
// the sanitizer's own limit on resident memory.
probe_run::run_result run_bounded(const scratch_directory &dir,
                                  const std::vector<std::string> &words,
                                  const std::string &input_file = {}) {
  probe_run::address_space_limit limit(address_space);
  const char *sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string options = std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") +
                              ":hard_rss_limit_mb=768";
  probe_run::run_result result = probe_run::run_probe(dir, words, {options}, input_file);
  result.err = test_text::replace_all(result.err, (dir.path() / "").string(), "");
  return result;
}

// A child process that opens the FIFO at PATH for writing and writes TEXT
// into it: once, or over and over until the reader goes away. It is ended
// when the object is.
class fifo_writer {
public:
  fifo_writer(const std::string &path, const std::string &text, bool endless) {
    std::string block = text;
    while (endless && block.size() < 65536)
      block += text;
    m_pid = fork();
    if (m_pid == 0) {
      signal(SIGPIPE, SIG_DFL);
      int descriptor = open(path.c_str(), O_WRONLY);
      do {
        if (descriptor < 0 || write(descriptor, block.data(), block.size()) < 0)
          _exit(1);
      } while (endless);
      _exit(0);
    }
    EXPECT_GT(m_pid, 0);
  }
  ~fifo_writer() {
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  fifo_writer(const fifo_writer &) = delete;
  fifo_writer &operator=(const fifo_writer &) = delete;

private:
  pid_t m_pid = -1;
};

std::string make_fifo(const scratch_directory &dir, const char *name) {
  const std::string path = dir / name;
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
  return path;
}

// Devices that never end, through every way a file is read: each is read
// up to the bound, reported as too large, and no further.
TEST(special_files_probe, EndlessDevicesStopAtTheBound) {
  const struct {
    std::vector<std::string> options;
    std::string source;
    const char *out;
    const char *err;
  } cases[] = {
      {{}, "#include \"/dev/zero\"\nafter\n", "after\n",
       "t.c:1:10: error: /dev/zero is too large\n"},
      {{}, "#include \"/dev/urandom\"\n", "", "t.c:1:10: error: /dev/urandom is too large\n"},
      {{},
       "#include_next </dev/zero>\n",
       "",
       "t.c:1:2: pedwarn[22]: '#include_next' is a WOX extension\n"
       "t.c:1:2: warning: '#include_next' in primary source file\n"
       "t.c:1:15: error: /dev/zero is too large\n"},
      {{},
       "#import \"/dev/zero\"\n",
       "",
       "t.c:1:2: pedwarn[22]: '#import' is a WOX extension\n"
       "t.c:1:9: error: /dev/zero is too large\n"},
      {{"-include", "/dev/zero"}, "main\n", "main\n", "t.c:1: error: /dev/zero is too large\n"},
      {{}, "int a[] = {\n#embed \"/dev/zero\"\n};\n", "int a[] = {\n};\n",
       "t.c:2:8: error: /dev/zero is too large\n"},
      // What an offset skips counts: it is read too.
      {{}, "#embed \"/dev/zero\" zeb::offset(2000000) limit(1)\n", "",
       "t.c:1:8: error: /dev/zero is too large\n"},
      // Within the bound a device is read as far as asked.
      {{}, "#embed \"/dev/zero\" zeb::offset(1048570) limit(4)\n", "0,0,0,0\n", ""},
      {{}, "#embed \"/dev/zero\" limit(1048576)\n#if __has_embed(\"/dev/zero\")\nyes\n#endif\n",
       nullptr, ""},
  };
  for (const auto &c : cases) {
    scratch_directory dir;
    std::vector<std::string> words = {"pp", bound_option};
    words.insert(words.end(), c.options.begin(), c.options.end());
    words.push_back(dir.write("t.c", c.source));
    const probe_run::run_result result = run_bounded(dir, words);
    if (c.out)
      EXPECT_EQ(result.out, c.out) << c.source;
    else
      EXPECT_EQ(result.out.substr(result.out.size() - 5), "\nyes\n") << c.source;
    EXPECT_EQ(result.err, c.err) << c.source;
    EXPECT_EQ(result.status, c.err[0] ? 1 : 0) << c.source;
    EXPECT_EQ(result.signal, 0) << c.source;
  }
}

// A pipe whose writer never stops, named by a FIFO or given as standard
// input, and a regular file larger than the bound, which is refused
// before any of it is read; parts of it within the bound are read.
TEST(special_files_probe, EndlessPipesAndLargeFilesStopAtTheBound) {
  {
    scratch_directory dir;
    fifo_writer writer(make_fifo(dir, "fifo"), "int a;\n", true);
    const probe_run::run_result result =
        run_bounded(dir, {"pp", bound_option, dir.write("t.c", "#include \"fifo\"\n")});
    EXPECT_EQ(result.err, "t.c:1:10: error: fifo is too large\n");
    EXPECT_EQ(result.status, 1);
  }
  {
    scratch_directory dir;
    const std::string fifo = make_fifo(dir, "stdin");
    fifo_writer writer(fifo, "int a;\n", true);
    const probe_run::run_result result = run_bounded(
        dir, {"pp", bound_option, dir.write("t.c", "#embed \"/dev/stdin\"\n")}, fifo);
    EXPECT_EQ(result.err, "t.c:1:8: error: /dev/stdin is too large\n");
    EXPECT_EQ(result.status, 1);
  }
  scratch_directory dir;
  dir.write("big.h", std::string(std::size_t(1) << 21, ' ') + "big\n");
  const probe_run::run_result result = run_bounded(
      dir, {"pp", bound_option,
            dir.write("t.c", "#include \"big.h\"\n#embed \"big.h\" zeb::offset(2097150) limit(3)\n"
                             "#embed \"big.h\" limit(2)\n")});
  EXPECT_EQ(result.out, "32,32,98\n32,32\n");
  EXPECT_EQ(result.err, "t.c:1:10: error: big.h is too large\n");
  EXPECT_EQ(result.status, 1);
}

// procfs files tell a size of 0 and have more: they are read to their
// end, and __has_embed answers by what there is.
TEST(special_files_probe, ProcfsFilesAreReadToTheirEnd) {
  scratch_directory dir;
  // The probe's own command line begins with its path.
  std::string first_bytes;
  for (int i = 0; i < 4; i++)
    first_bytes += (i ? "," : "") + std::to_string(static_cast<unsigned char>(WOX_PROBE_PATH[i]));
  const std::string source = "#include \"/proc/self/comm\"\n"
                             "#embed \"/proc/self/comm\"\n"
                             "#embed \"/proc/self/cmdline\" limit(4) if_empty(-1)\n"
                             "#embed \"/proc/self/status\" limit(5) if_empty(-1)\n"
                             "#if __has_embed(\"/proc/self/cmdline\") == 1\n"
                             "full\n"
                             "#endif\n"
                             "#if __has_embed(\"/proc/self/comm\" zeb::offset(100)) == 2\n"
                             "empty past its end\n"
                             "#endif\n";
  const probe_run::run_result result =
      probe_run::run_probe(dir, {"pp", dir.write("t.c", source)});
  EXPECT_EQ(result.out, "wox-probe\n"
                        "119,111,120,45,112,114,111,98,101,10\n" +
                            first_bytes + "\n78,97,109,101,58\nfull\nempty past its end\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

// Queries never wait and never report: a FIFO without a writer is found
// at once; a symbolic link loop, a name too long for the system and a
// folder are not found, and the error of the first two waits for a real
// #include.
TEST(special_files_probe, QueriesNeitherWaitNorReport) {
  scratch_directory dir;
  make_fifo(dir, "fifo");
  std::filesystem::create_directory_symlink("loop", dir.path() / "loop");
  std::filesystem::create_directory(dir.path() / "folder");
  const std::string long_name = std::string(300, 'n') + ".h";
  const std::string long_path = repeated("d/", 2100) + "x.h";
  const struct {
    const char *label;
    std::string expression;
    bool answer;
  } cases[] = {
      {"include fifo", "__has_include(\"fifo\")", true},
      {"embed fifo", "__has_embed(\"fifo\") == 1", true},
      {"embed none of fifo", "__has_embed(\"fifo\" limit(0)) == 2", true},
      {"include_next fifo", "__has_include_next(\"fifo\")", true},
      {"include loop", "__has_include(\"loop\")", false},
      {"include_next loop", "__has_include_next(\"loop\")", false},
      {"embed loop", "__has_embed(\"loop\")", false},
      {"include long name", "__has_include(\"" + long_name + "\")", false},
      {"embed long name", "__has_embed(\"" + long_name + "\")", false},
      {"include long path", "__has_include(\"" + long_path + "\")", false},
      {"embed long path", "__has_embed(\"" + long_path + "\")", false},
      {"include folder", "__has_include(\"folder\")", false},
      {"embed folder", "__has_embed(\"folder\")", false},
  };
  for (const auto &c : cases) {
    const std::string source = "#if " + c.expression + "\nyes\n#else\nno\n#endif\n";
    const probe_run::run_result result =
        probe_run::run_probe(dir, {"pp", dir.write("t.c", source)});
    EXPECT_EQ(result.out, c.answer ? "yes\n" : "no\n") << c.label;
    EXPECT_EQ(result.err, "") << c.label;
    EXPECT_EQ(result.status, 0) << c.label;
  }
  // The real include after the query reports the error, once.
  const probe_run::run_result result = probe_run::run_probe(
      dir, {"pp", dir.write("t.c", "#if __has_include(\"loop\") || __has_include(\"" + long_name +
                                       "\")\n#endif\n#include \"loop\"\n")});
  EXPECT_EQ(test_text::replace_all(result.err, (dir.path() / "").string(), ""),
            "t.c:3:10: fatal error: loop: Too many levels of symbolic links\n");
  EXPECT_EQ(result.status, 1);
}

// A directory's name map is read by searches, a query's too, so it is read
// without waiting: a FIFO there maps nothing.
TEST(special_files_probe, NameMapThatIsAFifoMapsNothing) {
  scratch_directory dir;
  make_fifo(dir, "header.wox");
  dir.write("h.h", "h\n");
  const probe_run::run_result result = probe_run::run_probe(
      dir, {"pp", "--opt=remap_file_names=1",
            dir.write("t.c", "#if __has_include(\"h.h\")\n#include \"h.h\"\n#endif\n")});
  EXPECT_EQ(result.out, "h\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}

// Including a FIFO reads it as reading a pipe means: waiting for the
// writer, then taking what it wrote.
TEST(special_files_probe, IncludeOfFifoWaitsForItsWriter) {
  scratch_directory dir;
  fifo_writer writer(make_fifo(dir, "fifo"), "int x;\n", false);
  const probe_run::run_result result =
      probe_run::run_probe(dir, {"pp", dir.write("t.c", "#include \"fifo\"\nend\n")});
  EXPECT_EQ(result.out, "int x;\nend\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
}


// The copies #import and #pragma once look for are only among files read
// as regular files: a file a query only looked at, a device, or a FIFO
// whose data is gone is never opened again to be compared, whatever its
// size and time.
TEST(special_files_probe, OnceOnlyCopiesAreOnlyLookedForAmongRegularFilesRead) {
  constexpr time_t same_time = 1600000000;
  const char import_pedwarn[] = "t.c:%d:2: pedwarn[22]: '#import' is a WOX extension\n";
  auto pedwarn_at = [&](int line) {
    char text[100];
    std::snprintf(text, sizeof text, import_pedwarn, line);
    return std::string(text);
  };
  {
    // A FIFO without a writer, queried, and an empty header imported.
    scratch_directory dir;
    fifo_feeder fifo(dir / "fifo", "", same_time);
    EXPECT_TRUE(fifo_feeder::set_mtime(dir.write("e.h", ""), same_time));
    const probe_run::run_result result = probe_run::run_probe(
        dir, {"pp", dir.write("t.c", "#if __has_include(\"fifo\")\n#endif\n#import \"e.h\"\nend\n")});
    EXPECT_EQ(result.out, "end\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(fifo.reads(), 0);
  }
  {
    // A FIFO imported and read, then a header of the same size and time.
    scratch_directory dir;
    fifo_feeder fifo(dir / "fifo", "y\n", same_time);
    EXPECT_TRUE(fifo_feeder::set_mtime(dir.write("h.h", "z\n"), same_time));
    const probe_run::run_result result = run_bounded(
        dir, {"pp", dir.write("t.c", "#import \"fifo\"\n#include \"h.h\"\n#pragma once\n"
                                     "#include \"h.h\"\n")});
    EXPECT_EQ(result.out, "y\nz\nz\n");
    EXPECT_EQ(result.err, pedwarn_at(1) + "t.c:3:9: warning[38]: '#pragma once' in main file\n");
    EXPECT_EQ(fifo.reads(), 1);
  }
  {
    // A header only queried is no copy of one imported, even with the
    // same bytes, size and time: it was never read.
    scratch_directory dir;
    EXPECT_TRUE(fifo_feeder::set_mtime(dir.write("a.h", "same\n"), same_time));
    EXPECT_TRUE(fifo_feeder::set_mtime(dir.write("b.h", "same\n"), same_time));
    EXPECT_TRUE(fifo_feeder::set_mtime(dir.write("c.h", "same\n"), same_time));
    const probe_run::run_result result = run_bounded(
        dir, {"pp", dir.write("t.c", "#if __has_include(\"a.h\")\n#endif\n#import \"b.h\"\n"
                                     "#import \"c.h\"\nend\n")});
    // c.h is a copy of b.h, which was read.
    EXPECT_EQ(result.out, "same\nend\n");
    EXPECT_EQ(result.err, pedwarn_at(3) + pedwarn_at(4));
  }
  // Devices of one size and time (on most systems): a query of an endless
  // one, then imports of another by two names.
  scratch_directory dir;
  const probe_run::run_result result = run_bounded(
      dir, {"pp", dir.write("t.c", "#if __has_include(\"/dev/zero\")\n#endif\n"
                                   "#import \"/dev/null\"\n#import \"/dev/../dev/null\"\nend\n")});
  EXPECT_EQ(result.out, "end\n");
  EXPECT_EQ(result.err, pedwarn_at(3) + pedwarn_at(4));
  EXPECT_EQ(result.signal, 0);
}

// A query does not open a FIFO: a writer waiting for its reader gives its
// data to the #include that follows, not to the query.
TEST(special_files_probe, QueryLeavesAWaitingWritersDataToTheInclude) {
  for (const char *query : {"__has_include(\"fifo\")", "__has_embed(\"fifo\")",
                            "__has_include_next(\"fifo\")"}) {
    scratch_directory dir;
    fifo_feeder fifo(dir / "fifo", "int x;\n");
    const probe_run::run_result result = probe_run::run_probe(
        dir, {"pp", dir.write("t.c", std::string("#if ") + query + "\n#include \"fifo\"\n#endif\nend\n")});
    EXPECT_EQ(result.out, "int x;\nend\n") << query;
    EXPECT_EQ(result.status, 0) << query;
    EXPECT_EQ(fifo.reads(), 1) << query;
  }
}

// A diagnostic quotes its source line through the diagnostics file cache,
// also from a file a #line names: only a regular file is read there, so a
// FIFO is not opened and a device that never ends costs nothing.
TEST(special_files_probe, QuotedLinesComeOnlyFromRegularFiles) {
  scratch_directory dir;
  fifo_feeder fifo(dir / "fifo", "int x;\n");
  dir.write("real.c", "int a;\n");
  // The names are read as they are, from where the probe runs.
  const probe_run::run_result result = run_bounded(
      dir, {"pp", "--quote",
            dir.write("t.c", "#line 1 \"" + dir / "fifo" + "\"\n#warning \"f\"\n"
                             "#line 1 \"/dev/zero\"\n#warning \"z\"\n"
                             "#line 1 \"" + dir / "real.c" + "\"\n#warning \"r\"\n")});
  EXPECT_EQ(result.err, "fifo:1:2: warning[18]: #warning \"f\"\n  | (not read)\n"
                        "/dev/zero:1:2: warning[18]: #warning \"z\"\n  | (not read)\n"
                        "real.c:1:2: warning[18]: #warning \"r\"\n  | int a;\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(fifo.reads(), 0);
}

} // namespace
