// The ELF reader on files: the demo programs as built, stripped, and with
// their symbols moved to separate debug files found by build ID, by debug
// link (beside the file, in ".debug/", through a symbolic link) and with
// good, absent and wrong CRCs; truncated files; descriptors.
#include "backtrace/elf-reader.h"
#include "backtrace/state.h"
#include "test-support.h"

#include "../portability/scratch-directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

using backtrace_test::error_log;
using backtrace_test::program_run;
using backtrace_test::run_program;

// NAME -> offset of the function in its program, as the demo reports it.
std::map<std::string, uintptr_t> demo_facts(const std::string &demo, const std::string &dir) {
  const program_run run = run_program({demo, "facts"}, dir);
  EXPECT_EQ(run.status, 0);
  std::map<std::string, uintptr_t> facts;
  std::istringstream lines(run.out);
  std::string name, offset;
  while (lines >> name >> offset)
    facts[name] = uintptr_t(std::stoull(offset, nullptr, 16));
  return facts;
}

void run_tool(const std::vector<std::string> &argv, const std::string &dir) {
  const program_run run = run_program(argv, dir);
  ASSERT_EQ(run.status, 0) << argv[0] << " " << argv.back() << ": " << run.err;
}

// The demo copied into a scratch directory, its symbols in various places.
class DemoFiles : public testing::Test {
protected:
  void SetUp() override {
    facts_ = demo_facts(WOX_BACKTRACE_DEMO_PIE, dir_.path().string());
    ASSERT_EQ(facts_.size(), 3u);
    std::filesystem::create_directories(dir_ / "root");
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::copy_file(WOX_BACKTRACE_DEMO_PIE, dir_ / "bin/full");
    // A stripped copy, and the debug file that holds its symbols.
    run_tool({WOX_OBJCOPY, "--only-keep-debug", dir_ / "bin/full", dir_ / "demo.debug"}, dir());
    run_tool({WOX_STRIP, "--strip-all", "-o", dir_ / "bin/stripped", dir_ / "bin/full"}, dir());
  }

  std::string dir() const { return dir_.path().string(); }

  // A stripped copy named NAME in bin/ with a debug link to the file
  // LINKED (its CRC computed by the tool), or when CRC_BYTES is set, to the
  // name LINKED with those CRC bytes.
  std::string linked_copy(const std::string &name, const std::string &linked,
                          const std::string *crc_bytes = nullptr) {
    const std::string path = dir_ / ("bin/" + name);
    if (!crc_bytes) {
      run_tool({WOX_OBJCOPY, "--add-gnu-debuglink=" + linked, dir_ / "bin/stripped", path}, dir());
      return path;
    }
    std::string section = std::filesystem::path(linked).filename().string();
    section += '\0';
    section.resize((section.size() + 3) & ~size_t(3), '\0');
    section += *crc_bytes;
    const std::string contents = dir_.write("link-section", section);
    run_tool(
        {WOX_OBJCOPY, "--add-section", ".gnu_debuglink=" + contents, dir_ / "bin/stripped", path},
        dir());
    return path;
  }

  // What the symbol lookup of demo_outer gives for PATH read on its own.
  std::string outer_name(const std::string &path, error_log *errors, bool separate_files = true) {
    backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
    framewalk::set_debug_files(state, separate_files);
    const std::string root = dir_ / "root";
    if (!framewalk::init_file_reader(state, path.c_str(), root.c_str(), error_log::record, errors))
      return "(not read)";
    const backtrace_test::symbol_answer answer =
        backtrace_test::look_up_symbol(state, facts_["demo_outer"], errors);
    if (answer.name == "demo_outer")
      EXPECT_EQ(answer.value, facts_["demo_outer"]);
    return answer.name;
  }

  scratch_directory dir_;
  std::map<std::string, uintptr_t> facts_;
};

TEST_F(DemoFiles, SymbolsAtTheDemosOwnAddresses) {
  backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  error_log errors;
  const std::string root = dir_ / "root";
  ASSERT_EQ(framewalk::init_file_reader(state, WOX_BACKTRACE_DEMO_PIE, root.c_str(),
                                        error_log::record, &errors),
            1);
  for (const auto &[name, offset] : facts_) {
    const backtrace_test::symbol_answer answer =
        backtrace_test::look_up_symbol(state, offset, &errors);
    EXPECT_EQ(answer.name, name);
    EXPECT_EQ(answer.value, offset);
  }
  // demo_sized is 16 bytes long by construction.
  const uintptr_t sized = facts_["demo_sized"];
  EXPECT_EQ(backtrace_test::look_up_symbol(state, sized, &errors).size, 16u);
  EXPECT_EQ(backtrace_test::look_up_symbol(state, sized + 15, &errors).name, "demo_sized");
  EXPECT_NE(backtrace_test::look_up_symbol(state, sized + 16, &errors).name, "demo_sized");
  EXPECT_EQ(errors.messages, std::vector<std::string>{});
}

TEST_F(DemoFiles, SeparateDebugFiles) {
  // The debug file beside the program, in its .debug/ directory, and a
  // program reached through a link in another directory.
  std::filesystem::copy_file(dir_ / "demo.debug", dir_ / "bin/demo.debug");
  const std::string beside = linked_copy("beside", dir_ / "bin/demo.debug");
  std::filesystem::create_directories(dir_ / "bin/.debug");
  std::filesystem::copy_file(dir_ / "demo.debug", dir_ / "bin/.debug/other.debug");
  const std::string in_debug_dir = linked_copy("in-debug-dir", dir_ / "bin/.debug/other.debug");
  // A name of four characters puts the CRC right after three bytes of
  // padding, 8 bytes into the section.
  std::filesystem::copy_file(dir_ / "demo.debug", dir_ / "bin/d.db");
  const std::string four_characters = linked_copy("four-characters", dir_ / "bin/d.db");
  std::filesystem::create_directories(dir_ / "elsewhere");
  std::filesystem::create_symlink(beside, dir_ / "elsewhere/link");
  // Relative targets start from the link's own directory, link after link.
  std::filesystem::create_symlink("../bin/beside", dir_ / "elsewhere/relative");
  std::filesystem::create_symlink("relative", dir_ / "elsewhere/chained");

  const std::string zero("\0\0\0\0", 4);
  const std::string wrong("\1\2\3\4", 4);
  const std::string crc_zero = linked_copy("crc-zero", "demo.debug", &zero);
  const std::string crc_wrong = linked_copy("crc-wrong", "demo.debug", &wrong);
  const std::string missing = linked_copy("missing", "absent.debug", &wrong);

  struct variant {
    const char *what;
    std::string path;
    const char *name;
  } variants[] = {
      {"unstripped", dir_ / "bin/full", "demo_outer"},
      {"stripped of debug information", "", "demo_outer"},
      {"stripped of all", dir_ / "bin/stripped", "???"},
      {"debug link beside", beside, "demo_outer"},
      {"debug link in .debug/", in_debug_dir, "demo_outer"},
      {"debug link name of four characters", four_characters, "demo_outer"},
      {"through a symbolic link elsewhere", dir_ / "elsewhere/link", "demo_outer"},
      {"through relative links", dir_ / "elsewhere/chained", "demo_outer"},
      {"stored CRC 0", crc_zero, "demo_outer"},
      {"wrong CRC", crc_wrong, "???"},
      {"debug file missing", missing, "???"},
  };
  const std::string no_debug = dir_ / "bin/no-debug";
  run_tool({WOX_STRIP, "--strip-debug", "-o", no_debug, dir_ / "bin/full"}, dir());
  variants[1].path = no_debug;
  for (const variant &v : variants) {
    const int before = backtrace_test::open_descriptor_count();
    error_log errors;
    EXPECT_EQ(outer_name(v.path, &errors), v.name) << v.what;
    EXPECT_EQ(errors.messages, std::vector<std::string>{}) << v.what;
    EXPECT_EQ(backtrace_test::open_descriptor_count(), before) << v.what;
  }
  // With separate files turned off, the link is not followed.
  error_log errors;
  EXPECT_EQ(outer_name(beside, &errors, false), "???");
  EXPECT_EQ(errors.messages, std::vector<std::string>{});
}

// The build ID names ROOT/.build-id/XX/REST.debug; that file is then read
// instead of following the debug link.
TEST_F(DemoFiles, DebugFileByBuildId) {
  run_tool({WOX_OBJCOPY, "--dump-section", ".note.gnu.build-id=" + (dir_ / "note"),
            dir_ / "bin/full", dir_ / "scratch-copy"},
           dir());
  const std::string note = backtrace_test::read_file(dir_ / "note");
  ASSERT_GT(note.size(), 16u);
  std::string hex;
  for (size_t i = 16; i < note.size(); ++i) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[(unsigned char)note[i] >> 4];
    hex += digits[(unsigned char)note[i] & 0xf];
    if (i == 16)
      hex += '/';
  }
  const std::string some_crc("\1\2\3\4", 4);
  const std::string missing_link = linked_copy("linked-elsewhere", "absent.debug", &some_crc);
  error_log errors;
  EXPECT_EQ(outer_name(dir_ / "bin/stripped", &errors), "???");
  std::filesystem::create_directories(dir_ / ("root/.build-id/" + hex.substr(0, 2)));
  std::filesystem::copy_file(dir_ / "demo.debug", dir_ / ("root/.build-id/" + hex + ".debug"));
  EXPECT_EQ(outer_name(dir_ / "bin/stripped", &errors), "demo_outer");
  EXPECT_EQ(outer_name(missing_link, &errors), "demo_outer");
  EXPECT_EQ(errors.messages, std::vector<std::string>{});
}

// A build ID needs at least one byte: a note with an empty descriptor
// names no debug file (not even ROOT/.build-id/.debug), while a one-byte ID
// names ROOT/.build-id/XX/.debug.
TEST_F(DemoFiles, BuildIdNotesOfZeroAndOneBytes) {
  std::filesystem::create_directories(dir_ / "root/.build-id/ab");
  std::filesystem::copy_file(dir_ / "demo.debug", dir_ / "root/.build-id/.debug");
  std::filesystem::copy_file(dir_ / "demo.debug", dir_ / "root/.build-id/ab/.debug");
  struct note_case {
    const char *what;
    std::string note;
    const char *name;
  } cases[] = {
      {"empty descriptor", std::string("\4\0\0\0\0\0\0\0\3\0\0\0GNU\0", 16), "???"},
      {"one byte", std::string("\4\0\0\0\1\0\0\0\3\0\0\0GNU\0\xab", 17), "demo_outer"},
  };
  for (const note_case &c : cases) {
    const std::string note = dir_.write("note", c.note);
    const std::string copy = dir_ / "bin/short-id";
    std::filesystem::remove(copy);
    run_tool({WOX_OBJCOPY, "--remove-section", ".note.gnu.build-id", "--add-section",
              ".note.gnu.build-id=" + note, dir_ / "bin/stripped", copy},
             dir());
    error_log errors;
    EXPECT_EQ(outer_name(copy, &errors), c.name) << c.what;
    EXPECT_EQ(errors.messages, std::vector<std::string>{}) << c.what;
  }
}

// An alternate link that names its own file, build ID and all, is read
// once and not followed again.
TEST_F(DemoFiles, AlternateLinkToItself) {
  run_tool({WOX_OBJCOPY, "--dump-section", ".note.gnu.build-id=" + (dir_ / "note"),
            dir_ / "bin/full", dir_ / "scratch-copy"},
           dir());
  const std::string note = backtrace_test::read_file(dir_ / "note");
  const std::string link = dir_.write("altlink", "self\0" + note.substr(16));
  run_tool({WOX_OBJCOPY, "--add-section", ".gnu_debugaltlink=" + link, dir_ / "bin/full",
            dir_ / "bin/self"},
           dir());
  const int before = backtrace_test::open_descriptor_count();
  error_log errors;
  EXPECT_EQ(outer_name(dir_ / "bin/self", &errors), "demo_outer");
  EXPECT_EQ(errors.messages, std::vector<std::string>{});
  EXPECT_EQ(backtrace_test::open_descriptor_count(), before);
}

// Section contents past the end of a cut file fail the file instead of
// faulting when touched.
TEST_F(DemoFiles, TruncatedFilesFail) {
  const std::string full = backtrace_test::read_file(dir_ / "bin/full");
  for (size_t keep : {size_t(32), size_t(64), size_t(4096), full.size() / 2, full.size() - 1}) {
    const std::string cut = dir_.write("cut", full.substr(0, keep));
    const int before = backtrace_test::open_descriptor_count();
    error_log errors;
    EXPECT_EQ(outer_name(cut, &errors), "(not read)") << keep;
    EXPECT_EQ(errors.messages, std::vector<std::string>{"out of range for file (0)"}) << keep;
    EXPECT_EQ(backtrace_test::open_descriptor_count(), before) << keep;
  }
}

TEST(DemoPrograms, RunningDemosNameTheirOwnFrames) {
  scratch_directory dir;
  std::filesystem::create_directories(dir / "root");
  const std::string stripped = dir / "stripped-rdynamic";
  ASSERT_EQ(run_program({WOX_STRIP, "--strip-all", "-o", stripped, WOX_BACKTRACE_DEMO_RDYNAMIC},
                        dir.path().string())
                .status,
            0);
  struct demo {
    const char *what;
    std::string path;
  } demos[] = {
      {"position-independent", WOX_BACKTRACE_DEMO_PIE},
      {"fixed address", WOX_BACKTRACE_DEMO_NOPIE},
      {"exported symbols", WOX_BACKTRACE_DEMO_RDYNAMIC},
      {"stripped, exported symbols", stripped},
  };
  for (const demo &d : demos) {
    const program_run run = run_program({d.path, "capture", dir / "root"}, dir.path().string());
    EXPECT_EQ(run.status, 0) << d.what << "\n" << run.out << run.err;
    EXPECT_EQ(run.out.substr(0, run.out.find("\nmain\n")), "demo_inner\ndemo_outer") << d.what;
    EXPECT_EQ(run.err, "") << d.what;
  }
}

} // namespace
