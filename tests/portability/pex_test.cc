/*
 * Runs real child processes through the pipeline library and checks both what it hands back and
 * what it leaves behind. A child is described as a list of actions for the helper program, started
 * through the fixture's add, and its raw wait status is taken apart with the W macros; the files
 * and streams it wrote are compared with expected text. The fixture holds the pipeline pointer, so
 * a test that destroys its pipeline early must null or replace that pointer before TearDown runs.
 * TearDown compares the open descriptors with those recorded in SetUp, so a leaked descriptor
 * fails whichever test caused it. The last test goes through the wox-probe command line instead of
 * calling the library.
 */
#include "portability/pex.h"
#include "portability/running-children.h"
#include "portability/temp-files.h"

#include "scratch-directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The build supplies this path. It serves both as the program to start and as argv[0], which the
// "args" action prints back.
const char *const helper = WOX_PEX_HELPER;

// An argument vector for the helper program: argv[0] and then `words`.
class helper_args {
public:
  helper_args(std::initializer_list<std::string> words) : strings_{helper} {
    strings_.insert(strings_.end(), words);
    // Pointers are taken only after strings_ has reached its final size. A later insertion could
    // move the strings, and a short string keeps its characters inside the object, so its old
    // pointer would dangle.
    for (std::string &s : strings_)
      pointers_.push_back(s.data());
    // The vector must end in a null pointer, as exec-style calls find the end of argv that way.
    pointers_.push_back(nullptr);
  }
  // A copied pointers_ would still point into the source's strings. Passing a braced list to a
  // by-value parameter, as the tests do with add, builds the object in place and needs no copy.
  helper_args(const helper_args &) = delete;
  char *const *get() { return pointers_.data(); }

private:
  // Owns the characters that pointers_ refers to; neither vector changes after construction.
  std::vector<std::string> strings_;
  std::vector<char *> pointers_;
};

std::string read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads until end of file or an error. On a pipe that means blocking until the last write end is
// closed, so a child still holding one keeps this from returning. The stream is left open for its
// owner.
std::string read_stream(FILE *stream) {
  std::string text;
  char buffer[256];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0;)
    text.append(buffer, n);
  return text;
}

// The descriptors open in this process; with `inheritable` only those a
// child would inherit.
std::set<int> open_descriptors(bool inheritable = false) {
  std::set<int> result;
  // Covers descriptors 0 to 1023, the same range as the helper's "fds" action, so that the two
  // lists can be compared.
  for (int fd = 0; fd < 1024; ++fd) {
    // F_GETFD fails with -1 on a descriptor that is not open, so a result of 0 or more means open.
    // Close-on-exec descriptors vanish in an exec and are therefore left out of the inheritable
    // set.
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(inheritable && (flags & FD_CLOEXEC)))
      result.insert(fd);
  }
  return result;
}

// What the helper's "fds" action prints when a child inherits nothing but
// its standard streams and what this process itself lets children inherit.
std::string expected_child_descriptors() {
  std::set<int> fds = open_descriptors(true);
  // The set drops duplicates and keeps ascending order, which is also the order of the helper's
  // loop. If 0, 1, 2 and 5 are inheritable the line is "fds 0 1 2 5".
  fds.insert({0, 1, 2});
  std::string line = "fds";
  for (int fd : fds)
    line += " " + std::to_string(fd);
  return line + "\n";
}

// Directory iteration has no fixed order. Passing the names through a set sorts them, which lets
// the tests address them by index.
std::vector<std::string> directory_names(const fs::path &dir) {
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return {names.begin(), names.end()};
}

// True when the pid is no longer a child that can be waited for, that is, when it has already been
// reaped. A running child gives 0 and an unreaped dead one gives its pid, so both count as not
// gone; in the second case this call itself reaps it.
bool process_gone(pid_t pid) {
  errno = 0;
  return waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

// A back end that fails one chosen operation, otherwise the posix_spawn one.
pex_operations failing_operations(int which) {
  // Works on a copy of the table, so the shared posix_spawn operations stay intact for the other
  // tests. With `which` outside 0 to 2 the copy comes back unchanged.
  pex_operations ops = pex_spawn_operations;
  if (which == 0)
    ops.pipe = [](pex_pipeline *, int *, int) {
      errno = EMFILE;
      return -1;
    };
  if (which == 1)
    ops.wait = [](pex_pipeline *pex, pid_t pid, int *status, pex_time *time, int kill_first,
                  const char **errmsg, int *err) {
      // The real wait runs first, so the child is truly reaped before failure is reported. Without
      // it the test would leave a zombie, and its process_gone check could not hold.
      pex_spawn_operations.wait(pex, pid, status, time, kill_first, errmsg, err);
      *errmsg = "wait";
      *err = ECHILD;
      return -1;
    };
  if (which == 2)
    ops.close = [](pex_pipeline *, int descriptor) {
      // The descriptor really is closed, otherwise TearDown would report a leak. errno is set
      // afterwards so that close cannot overwrite it.
      close(descriptor);
      errno = EIO;
      return -1;
    };
  return ops;
}

// Shared state for the tests: a scratch directory, the current pipeline and the error number of
// the latest call. Members are initialized in declaration order, so scratch has to stay above dir,
// which refers into it.
class Pex : public ::testing::Test {
protected:
  void SetUp() override { descriptors_before = open_descriptors(); }
  void TearDown() override {
    // Destroying comes before the descriptor comparison, because a live pipeline may still hold
    // streams and pipe ends.
    if (pex)
      pex_destroy(pex);
    EXPECT_EQ(open_descriptors(), descriptors_before) << "a descriptor was left open";
  }
  std::string path(const char *name) const { return (dir / name).string(); }
  // The statuses of every started stage.
  std::vector<int> statuses() {
    // Sized from pex->count, so this has to be called while the pipeline exists. It gathers the
    // children, and so waits for them to end.
    std::vector<int> result(pex->count);
    EXPECT_EQ(pex_get_status(pex, pex->count, result.data()), 1);
    return result;
  }
  // Starts the helper as the next stage. Returns null on success or the library's message on
  // failure, and leaves the error number in err.
  const char *add(int flags, helper_args args, const char *out = nullptr,
                  const char *errname = nullptr) {
    return pex_add_stage(pex, flags, helper, args.get(), out, errname, &err);
  }

  scratch_directory scratch;
  const fs::path &dir = scratch.path();
  std::set<int> descriptors_before;
  pex_pipeline *pex = nullptr;
  // Starts at a value that is neither success nor an errno, so a later check for 0 shows that the
  // library wrote it.
  int err = -1;
  pex_operations ops = pex_spawn_operations; // lives as long as the pipeline
};

TEST_F(Pex, PipedTwoStages) {
  pex = pex_create(PEX_PIPED, "test", nullptr);
  std::string out = path("out");
  ASSERT_EQ(add(0, {"print", "hello", "print", "world"}), nullptr);
  EXPECT_EQ(err, 0);
  // "upper" reads to end of file before "exit" is reached, so status 3 also shows that the pipe
  // from the first stage was closed properly. A nonzero exit is handed back as a status and not
  // treated as a library error.
  ASSERT_EQ(add(PEX_FINAL_STAGE, {"upper", "exit", "3"}, out.c_str()), nullptr);
  std::vector<int> status = statuses();
  ASSERT_EQ(status.size(), 2u);
  EXPECT_TRUE(WIFEXITED(status[0]) && WEXITSTATUS(status[0]) == 0);
  EXPECT_TRUE(WIFEXITED(status[1]) && WEXITSTATUS(status[1]) == 3);
  EXPECT_EQ(read_file(out), "HELLO\nWORLD\n");
  // Only the final stage's output file is written.
  EXPECT_EQ(directory_names(dir), std::vector<std::string>{"out"});
}

TEST_F(Pex, TemporaryFileModeRemovesOrKeepsTheFileBetweenStages) {
  for (int keep : {0, PEX_KEEP_TEMPORARIES}) {
    std::string base = path("stage");
    std::string out = path("out");
    pex = pex_create(keep, "test", base.c_str());
    ASSERT_EQ(add(0, {"print", "hello"}), nullptr);
    ASSERT_EQ(add(PEX_FINAL_STAGE, {"upper"}, out.c_str()), nullptr);
    EXPECT_EQ(statuses(), (std::vector<int>{0, 0}));
    EXPECT_EQ(read_file(out), "HELLO\n");
    std::vector<std::string> names = directory_names(dir);
    // Before destroy, the directory holds "out" and the file passed between the stages, in that
    // sorted order, so names[1] is the temporary one.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].substr(0, 5), "stage");
    // "stage" has 5 characters and the generated part 6, which makes 11.
    EXPECT_EQ(names[1].size(), 11u);
    EXPECT_EQ(read_file(dir / names[1]), "hello\n");
    pex_destroy(pex);
    // TearDown destroys a pipeline that is not null, so the pointer is cleared to prevent a second
    // destroy.
    pex = nullptr;
    EXPECT_EQ(directory_names(dir).size(), keep ? 2u : 1u);
    // Empties the directory so that the next round's file counts start from nothing.
    fs::remove_all(dir);
    fs::create_directory(dir);
  }
}

TEST_F(Pex, TemporaryNamesFromTheBase) {
  // A base ending in six X's is the template itself; a suffix is joined on.
  std::string base = path("tmpXXXXXX");
  pex = pex_create(PEX_KEEP_TEMPORARIES, "test", base.c_str());
  ASSERT_EQ(add(0, {"print", "one"}), nullptr);
  ASSERT_EQ(add(PEX_NAME_IS_SUFFIX, {"upper"}, ".i"), nullptr);
  ASSERT_EQ(add(PEX_FINAL_STAGE | PEX_NAME_IS_SUFFIX, {"upper"}, ".s"), nullptr);
  EXPECT_EQ(statuses(), (std::vector<int>{0, 0, 0}));
  std::vector<std::string> names = directory_names(dir);
  ASSERT_EQ(names.size(), 3u);
  // With a suffix the base is used literally: the X's stay and ".i" is appended. Only the stage
  // without a name, the first, gets them replaced.
  EXPECT_TRUE(fs::exists(path("tmpXXXXXX.i")));
  EXPECT_TRUE(fs::exists(path("tmpXXXXXX.s")));
  std::erase_if(names, [](const std::string &n) { return n.starts_with("tmpXXXXXX."); });
  ASSERT_EQ(names.size(), 1u);
  // "tmp" plus six generated characters is 9. The name must also differ from the template, which
  // shows that the X's were filled in.
  EXPECT_EQ(names[0].size(), 9u);
  EXPECT_NE(names[0], "tmpXXXXXX");
  EXPECT_EQ(read_file(dir / names[0]), "one\n");
  EXPECT_EQ(read_file(path("tmpXXXXXX.s")), "ONE\n");
}

// What the owner of temporary files was told, in order, with whether the
// file was there at that moment.
std::vector<std::string> &owner_log = *new std::vector<std::string>;

// The callbacks capture nothing, so they can serve as plain function pointers; that is why they
// write to a log outside the fixture.
const temp_file_owner recording_owner = {
    [] { owner_log.push_back("hold"); },
    [](const char *name) {
      // A null name is logged as "release (none) missing", while a name whose file exists gives
      // "release NAME there".
      owner_log.push_back(std::string("release ") + (name ? name : "(none)") +
                          (name && fs::exists(name) ? " there" : " missing"));
    },
    [](const char *name) {
      owner_log.push_back(std::string("forget ") + name +
                          (fs::exists(name) ? " there" : " missing"));
    },
};

// The temporary files a pipeline makes for itself (from the base alone, and
// from the base and a suffix) reach the program's owner the moment they
// exist and leave it once removed; kept ones never reach it.
TEST_F(Pex, TemporaryFilesJoinTheOwnersList) {
  set_temp_file_owner(&recording_owner);
  for (int keep : {0, PEX_KEEP_TEMPORARIES}) {
    owner_log.clear();
    std::string base = path("stage");
    pex = pex_create(keep, "test", base.c_str());
    ASSERT_EQ(add(0, {"print", "one"}), nullptr);
    ASSERT_EQ(add(PEX_NAME_IS_SUFFIX, {"upper"}, ".i"), nullptr);
    ASSERT_EQ(add(PEX_FINAL_STAGE, {"upper"}, path("out").c_str()), nullptr);
    EXPECT_EQ(statuses(), (std::vector<int>{0, 0, 0}));
    std::vector<std::string> names = directory_names(dir);
    std::erase(names, "out");
    std::erase(names, "stage.i");
    // With the final output and the suffixed file taken out, what remains is the one generated
    // name, which cannot be known in advance.
    ASSERT_EQ(names.size(), 1u);
    std::string first = path(names[0].c_str()), second = base + ".i";
    pex_destroy(pex);
    pex = nullptr;
    if (keep) {
      EXPECT_EQ(owner_log, std::vector<std::string>{});
    } else {
      // A hold comes before each file is created and the matching release once it exists. The
      // forgets follow in creation order during destroy, and "missing" shows that the file was
      // removed first. The final output is never mentioned, as it is not a temporary.
      EXPECT_EQ(owner_log, (std::vector<std::string>{"hold", "release " + first + " there", "hold",
                                                     "release " + second + " there",
                                                     "forget " + first + " missing",
                                                     "forget " + second + " missing"}));
    }
    fs::remove_all(dir);
    fs::create_directory(dir);
  }
  // The owner is set for the whole process, so it is taken off again before other tests create
  // temporary files.
  set_temp_file_owner(nullptr);
}

TEST_F(Pex, AddingAfterTheFinalStage) {
  pex = pex_create(PEX_PIPED, "test", nullptr);
  ASSERT_EQ(add(PEX_FINAL_STAGE, {"exit", "0"}), nullptr);
  EXPECT_STREQ(add(PEX_FINAL_STAGE, {"exit", "0"}), "pipeline already complete");
  // Misuse of the calls is reported by message alone; err is 0 because no system call failed.
  EXPECT_EQ(err, 0);
  EXPECT_EQ(pex->count, 1);
}

// A child of this test that starts with standard descriptor `closed`
// closed runs a two-stage pipeline (piped or through a temporary file) and
// single programs, each writing its output or error stream to a file.
// Every stage must still receive the descriptors meant for it.
TEST_F(Pex, ClosedStandardDescriptorsOfTheParent) {
  for (int closed : {0, 1, 2}) {
    for (int mode : {PEX_PIPED, 0}) {
      SCOPED_TRACE(testing::Message()
                   << "closed " << closed << (mode ? ", piped" : ", temporary files"));
      std::string base = path("stage"), out = path("out"), errname = path("err");
      std::string one = path("one"), one_err = path("one.err");
      // Closing a standard descriptor would disturb the test program itself, so each combination
      // runs in a forked process that reports through its exit status.
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // New descriptors take the lowest free number, so the next pipe or file opened can land on
        // 0, 1 or 2. With 0 closed, for example, a pipe's read end may become 0, and moving
        // descriptors into place in the wrong order would then overwrite one still needed.
        close(closed);
        int error = 0;
        pex_pipeline *p = pex_create(mode, "test", base.c_str());
        helper_args first{"print", "hello"}, second{"upper", "stderr", "second"};
        bool ok = !pex_add_stage(p, 0, helper, first.get(), nullptr, nullptr, &error) &&
                  !pex_add_stage(p, PEX_FINAL_STAGE, helper, second.get(), out.c_str(),
                                 errname.c_str(), &error);
        int status[2] = {-1, -1};
        ok = ok && pex_get_status(p, 2, status) && status[0] == 0 && status[1] == 0;
        pex_destroy(p);
        // One program with only its output redirected, one with only its
        // error stream.
        helper_args single{"print", "single"}, alone{"stderr", "alone"};
        ok = ok &&
             !pex_run_one_program(PEX_FINAL_STAGE, helper, single.get(), "test", one.c_str(),
                                  nullptr, status, &error) &&
             status[0] == 0 &&
             !pex_run_one_program(PEX_FINAL_STAGE, helper, alone.get(), "test", nullptr,
                                  one_err.c_str(), status, &error) &&
             status[0] == 0;
        // _exit skips the fixture's teardown, exit handlers and the flushing of stdio buffers
        // copied from the parent, which would otherwise run or print twice.
        _exit(ok ? 0 : 1);
      }
      int status;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      EXPECT_EQ(read_file(out), "HELLO\n");
      EXPECT_EQ(read_file(errname), "second\n");
      EXPECT_EQ(read_file(one), "single\n");
      EXPECT_EQ(read_file(one_err), "alone\n");
      fs::remove_all(dir);
      fs::create_directory(dir);
    }
  }
}

// One way for a stage to be refused: the flags and names to pass, then the message and error
// number expected back.
struct error_case {
  const char *name;
  int pipeline_flags;
  int stage_flags;
  const char *output; // relative to the test directory unless null
  const char *error;  // likewise
  const char *text;
  int err;
};

TEST_F(Pex, StageErrorsLeaveNothingStartedOrOpen) {
  const error_case cases[] = {
      {"missing output directory", 0, PEX_FINAL_STAGE, "no/out", nullptr,
       "open temporary output file", ENOENT},
      {"missing error directory", 0, PEX_FINAL_STAGE, nullptr, "no/err", "open error file", ENOENT},
      {"error name and pipe", PEX_PIPED, PEX_STDERR_TO_PIPE, nullptr, "err",
       "both ERRNAME and PEX_STDERR_TO_PIPE specified.", 0},
      {"temporary in a missing directory", 0, 0, nullptr, nullptr,
       "could not create temporary file", 0},
  };
  for (const error_case &c : cases) {
    SCOPED_TRACE(c.name);
    // The directory "no" is never created, so making a temporary from this base has to fail.
    std::string base = path("no/base");
    pex = pex_create(c.pipeline_flags, "test", base.c_str());
    // An absent name must reach the library as a null pointer and not as an empty string, hence
    // the separate test of c.output at the call.
    std::string out = c.output ? path(c.output) : "";
    std::string errname = c.error ? path(c.error) : "";
    EXPECT_STREQ(add(c.stage_flags, {"exit", "0"}, c.output ? out.c_str() : nullptr,
                     c.error ? errname.c_str() : nullptr),
                 c.text);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(pex->count, 0);
    pex_destroy(pex);
    pex = nullptr;
    // TearDown compares just once, after the last case. Checking here as well ties a leak to the
    // case that caused it.
    EXPECT_EQ(open_descriptors(), descriptors_before);
  }
}

TEST_F(Pex, StderrPipeOnlyAtTheEnd) {
  pex = pex_create(PEX_PIPED, "test", nullptr);
  ASSERT_EQ(add(PEX_STDERR_TO_PIPE, {"stderr", "oops"}), nullptr);
  std::string errname = path("err");
  EXPECT_STREQ(add(0, {"upper"}, nullptr, errname.c_str()),
               "PEX_STDERR_TO_PIPE used in the middle of pipeline");
  EXPECT_EQ(err, 0);
  EXPECT_STREQ(add(PEX_FINAL_STAGE, {"upper"}),
               "PEX_STDERR_TO_PIPE used in the middle of pipeline");
  EXPECT_EQ(pex->count, 1);
  // The refusal comes before the error file is opened, so a rejected stage does not leave an empty
  // file behind.
  EXPECT_FALSE(fs::exists(errname));
  FILE *errors = pex_open_error_output(pex, 0);
  ASSERT_NE(errors, nullptr);
  // The error stream is handed out once; a second request gets null. The test does not close the
  // stream, so TearDown relies on pex_destroy having done it.
  EXPECT_EQ(pex_open_error_output(pex, 0), nullptr);
  EXPECT_EQ(read_stream(errors), "oops\n");
  EXPECT_EQ(statuses(), std::vector<int>{0});
}

TEST_F(Pex, ProgramThatCannotBeStarted) {
  pex = pex_create(PEX_PIPED, "test", nullptr);
  std::string missing = path("missing");
  char *argv[] = {missing.data(), nullptr};
  // The message names the call that failed: posix_spawn for an explicit path, posix_spawnp when
  // PEX_PATH_LOOKUP asks for a search. Neither failure adds to the count.
  EXPECT_STREQ(pex_add_stage(pex, 0, missing.c_str(), argv, nullptr, nullptr, &err), "posix_spawn");
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(pex->count, 0);
  char name[] = "wox-no-such-program-anywhere";
  char *argv2[] = {name, nullptr};
  EXPECT_STREQ(pex_add_stage(pex, PEX_PATH_LOOKUP, name, argv2, nullptr, nullptr, &err),
               "posix_spawnp");
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(pex->count, 0);
  // The pipeline goes on with the stages that could be started.
  ASSERT_EQ(add(PEX_FINAL_STAGE, {"exit", "5"}), nullptr);
  std::vector<int> status = statuses();
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(WEXITSTATUS(status[0]), 5);
}

TEST_F(Pex, OpenTemporaryFileFailsWhenThePreviousStageRemovedIt) {
  std::string between = path("between");
  pex = pex_create(0, "test", nullptr);
  // The first stage deletes its own output file. The next add waits for that stage to end before
  // opening the file by name, so it reliably finds nothing there.
  ASSERT_EQ(add(0, {"remove", between.c_str()}, between.c_str()), nullptr);
  EXPECT_STREQ(add(PEX_FINAL_STAGE, {"upper"}), "open temporary file");
  EXPECT_EQ(err, ENOENT);
  EXPECT_EQ(statuses(), std::vector<int>{0});
}

TEST_F(Pex, ClosingPipelineInputFile) {
  std::string base = path("in");
  pex = pex_create(0, "test", base.c_str());
  FILE *input = pex_open_input_file(pex, 0, nullptr);
  ASSERT_NE(input, nullptr);
  // This short text stays in the stdio buffer, so closing the stream still has something to write.
  // That write then meets a closed descriptor and gives EBADF.
  std::fputs("pending", input);
  // Take the descriptor away so that flushing at close fails.
  close(fileno(input));
  EXPECT_STREQ(add(PEX_FINAL_STAGE, {"upper"}), "closing pipeline input file");
  EXPECT_EQ(err, EBADF);
  // The pointer is cleared even though the close failed, so destroy will not close the same stream
  // again.
  EXPECT_EQ(pex->input_file, nullptr);
  EXPECT_EQ(pex->count, 0);
}

TEST_F(Pex, PipeFailureClosesTheInputOnce) {
  ops = failing_operations(0);
  pex = pex_create_with_operations(PEX_PIPED, "test", nullptr, &ops);
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  // Plants a descriptor as the next stage's input, so the test can see what happens to it when
  // creating the output pipe fails.
  pex->next_input = input[0];
  EXPECT_STREQ(add(0, {"upper"}), "pipe");
  EXPECT_EQ(err, EMFILE);
  // The input must be both closed and marked as gone. If the number were kept, destroy could close
  // an unrelated descriptor that had since reused it.
  EXPECT_EQ(pex->next_input, -1);
  EXPECT_EQ(fcntl(input[0], F_GETFD), -1);
  close(input[1]);
}

TEST_F(Pex, FailedWaitBeforeReadingATemporaryFile) {
  ops = failing_operations(1);
  pex = pex_create_with_operations(0, "test", nullptr, &ops);
  std::string between = path("between");
  ASSERT_EQ(add(0, {"print", "x"}, between.c_str()), nullptr);
  EXPECT_STREQ(add(PEX_FINAL_STAGE, {"upper"}), "wait");
  EXPECT_EQ(err, ECHILD);
  int status;
  // A second wait through this back end would fail again, so success here shows that the first
  // stage already counts as gathered despite the reported error.
  EXPECT_EQ(pex_get_status(pex, 1, &status), 1);
  EXPECT_TRUE(process_gone(pex->children[0]));
}

TEST_F(Pex, ChildIsKeptWhenTheParentsCloseFails) {
  ops = failing_operations(2);
  pex = pex_create_with_operations(0, "test", nullptr, &ops);
  std::string out = path("out");
  EXPECT_STREQ(add(PEX_FINAL_STAGE, {"print", "ran", "exit", "6"}, out.c_str()), "close");
  EXPECT_EQ(err, EIO);
  // The close fails after the child has been started. The stage must stay on the record even
  // though add reports an error, or nobody would reap the child.
  ASSERT_EQ(pex->count, 1);
  std::vector<int> status = statuses();
  EXPECT_EQ(WEXITSTATUS(status[0]), 6);
  EXPECT_EQ(read_file(out), "ran\n");
}

TEST_F(Pex, StatusesAndTimes) {
  pex = pex_create(PEX_TIME_STAGES, "test", nullptr);
  ASSERT_EQ(add(0, {"spin", "150", "exit", "3"}), nullptr);
  ASSERT_EQ(add(PEX_FINAL_STAGE, {"signal", std::to_string(SIGUSR1)}), nullptr);
  // There are two stages but three slots; the surplus one must be overwritten with 0.
  int status[3] = {-1, -1, -1};
  ASSERT_EQ(pex_get_status(pex, 3, status), 1);
  EXPECT_TRUE(WIFEXITED(status[0]));
  EXPECT_EQ(WEXITSTATUS(status[0]), 3);
  EXPECT_TRUE(WIFSIGNALED(status[1]));
  EXPECT_EQ(WTERMSIG(status[1]), SIGUSR1);
  EXPECT_EQ(status[2], 0);

  pex_time times[3];
  // Filled with nonzero bytes so that the zeros expected in the surplus third entry must have been
  // written by the call.
  std::memset(times, 0xff, sizeof times);
  ASSERT_EQ(pex_stage_times(pex, 3, times), 1);
  // User and system time together in microseconds. The 150 ms spin is 150000, and the lower bound
  // of 140000 leaves 10 ms for differences in accounting.
  int64_t spun = (times[0].user_seconds + times[0].system_seconds) * 1000000 +
                 times[0].user_microseconds + times[0].system_microseconds;
  EXPECT_GE(spun, 140000);
  EXPECT_LT(spun, 60000000);
  EXPECT_GE(times[1].user_microseconds, 0);
  EXPECT_LT(times[1].user_microseconds, 1000000);
  EXPECT_EQ(times[2].user_seconds, 0);
  EXPECT_EQ(times[2].user_microseconds, 0);
  EXPECT_EQ(times[2].system_seconds, 0);
  EXPECT_EQ(times[2].system_microseconds, 0);

  pex_destroy(pex);
  pex = pex_create(0, "test", nullptr);
  ASSERT_EQ(add(PEX_FINAL_STAGE, {"exit", "0"}), nullptr);
  // Times are refused with 0 for a pipeline created without PEX_TIME_STAGES.
  EXPECT_EQ(pex_stage_times(pex, 1, times), 0);
}

TEST_F(Pex, DestroyEndsASleepingChild) {
  pex = pex_create(PEX_PIPED, "test", nullptr);
  ASSERT_EQ(add(PEX_FINAL_STAGE, {"sleep", "60"}), nullptr);
  // The pid is saved first, as pex->children is out of reach after destroy.
  pid_t pid = pex->children[0];
  auto start = std::chrono::steady_clock::now();
  pex_destroy(pex);
  pex = nullptr;
  // The bound lies far below the child's 60 seconds of sleep, so destroy must have ended the child
  // and not waited it out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(process_gone(pid));
}

TEST_F(Pex, DestroyEndsStagesStartedAfterAnEarlierGathering) {
  pex = pex_create(PEX_PIPED, "test", nullptr);
  ASSERT_EQ(add(0, {"print", "x"}), nullptr);
  int status;
  ASSERT_EQ(pex_get_status(pex, 1, &status), 1);
  // Added after a gathering that covered the first stage alone. Destroy has to notice that one
  // more child is outstanding and not take the earlier gathering as complete.
  ASSERT_EQ(add(PEX_FINAL_STAGE, {"sleep", "60"}), nullptr);
  pid_t pid = pex->children[1];
  auto start = std::chrono::steady_clock::now();
  pex_destroy(pex);
  pex = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(process_gone(pid));
}

// What a fatal-signal handler does: every stage still running gets the
// signal and is reaped, a stage already reaped is left alone, and the
// pipeline is destroyed afterwards without waiting.
TEST_F(Pex, RunningStagesAreEndedFromTheRecord) {
  pex = pex_create(PEX_PIPED, "test", nullptr);
  ASSERT_EQ(add(0, {"print", "x"}), nullptr);
  int status;
  ASSERT_EQ(pex_get_status(pex, 1, &status), 1);
  ASSERT_EQ(add(0, {"sleep", "60"}), nullptr);
  ASSERT_EQ(add(PEX_FINAL_STAGE, {"upper"}, path("out").c_str()), nullptr);
  auto start = std::chrono::steady_clock::now();
  end_running_children(SIGHUP);
  // Checked before destroy, so it is end_running_children itself that must have reaped both
  // stages.
  EXPECT_TRUE(process_gone(pex->children[1]));
  EXPECT_TRUE(process_gone(pex->children[2]));
  pex_destroy(pex);
  pex = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  // Nothing is left on the record for a later call to signal.
  end_running_children(SIGKILL);
}

// A stage that ignores the signal, and one that is stopped, are ended all
// the same: the caller, a signal handler, never waits on them without
// bound.
TEST_F(Pex, StagesThatHoldTheSignalAreEndedFromTheRecord) {
  pex = pex_create(PEX_PIPED, "test", nullptr);
  std::string ready = path("ready");
  // The file is made after SIGHUP is ignored, so its existence proves that the stage is ready to
  // resist the signal.
  ASSERT_EQ(add(0, {"ignore", std::to_string(SIGHUP), "mark", ready, "sleep", "3600"}), nullptr);
  ASSERT_EQ(add(PEX_FINAL_STAGE, {"stop", "sleep", "3600"}, path("out").c_str()), nullptr);
  pid_t ignoring = pex->children[0], stopped = pex->children[1];
  siginfo_t info;
  // Blocks until the second stage has really stopped. WNOWAIT leaves the event unconsumed, so the
  // library's own waiting is not affected.
  ASSERT_EQ(waitid(P_PID, id_t(stopped), &info, WSTOPPED | WNOWAIT), 0);
  // Polls at 10 ms steps up to 6000 times, about a minute, so a helper that never gets there fails
  // the test and does not hang it.
  for (int i = 0; i < 6000 && !std::filesystem::exists(ready); i++)
    usleep(10000);
  ASSERT_TRUE(std::filesystem::exists(ready));
  end_running_children(SIGHUP);
  EXPECT_TRUE(process_gone(ignoring));
  EXPECT_TRUE(process_gone(stopped));
  pex_destroy(pex);
  pex = nullptr;
  end_running_children(SIGKILL);
}

// The signals held off while a stage starts are not held off in the stage:
// it gets the mask that was in force before.
TEST_F(Pex, StagesStartWithTheCallersSignalMask) {
  sigset_t usr2, previous;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  // SIGUSR2 is blocked in this process before the stages start, and a signal mask survives exec.
  // The stages should therefore see SIGUSR2 blocked and SIGUSR1 not.
  sigprocmask(SIG_BLOCK, &usr2, &previous);
  pex = pex_create(0, "test", nullptr);
  ASSERT_EQ(add(0, {"signal", std::to_string(SIGUSR1)}), nullptr);
  ASSERT_EQ(add(PEX_FINAL_STAGE, {"signal", std::to_string(SIGUSR2), "exit", "3"}), nullptr);
  std::vector<int> s = statuses();
  // The old mask is restored before the statuses are asserted, so a failure there cannot leave
  // SIGUSR2 blocked for later tests.
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_TRUE(WIFSIGNALED(s[0]));
  EXPECT_EQ(WTERMSIG(s[0]), SIGUSR1);
  // SIGUSR2 stays pending in the second stage, which exits.
  ASSERT_TRUE(WIFEXITED(s[1]));
  EXPECT_EQ(WEXITSTATUS(s[1]), 3);
}

TEST_F(Pex, GatheringAgainAfterMoreStages) {
  pex = pex_create(0, "test", nullptr);
  ASSERT_EQ(add(0, {"print", "a", "exit", "1"}), nullptr);
  int status[2];
  ASSERT_EQ(pex_get_status(pex, 2, status), 1);
  EXPECT_EQ(WEXITSTATUS(status[0]), 1);
  // Only one stage exists so far, so the second slot is zeroed and says nothing about the stage
  // added below.
  EXPECT_EQ(status[1], 0);
  std::string out = path("out");
  ASSERT_EQ(add(PEX_FINAL_STAGE, {"upper", "exit", "2"}, out.c_str()), nullptr);
  ASSERT_EQ(pex_get_status(pex, 2, status), 1);
  // The first stage was reaped by the earlier call, so its status must come from the pipeline's
  // record.
  EXPECT_EQ(WEXITSTATUS(status[0]), 1);
  EXPECT_EQ(WEXITSTATUS(status[1]), 2);
  EXPECT_EQ(read_file(out), "A\n");
}

TEST_F(Pex, NoDescriptorLeaksIntoChildren) {
  // Taken before a pipeline exists, so none of the library's own descriptors can slip into the
  // expectation.
  std::string expected = expected_child_descriptors();
  for (int mode : {PEX_PIPED, 0}) {
    SCOPED_TRACE(mode);
    pex = pex_create(mode, "test", nullptr);
    std::string e1 = path("e1"), e2 = path("e2"), e3 = path("e3"), out = path("out");
    ASSERT_EQ(add(0, {"fds", "print", "x"}, nullptr, e1.c_str()), nullptr);
    ASSERT_EQ(add(0, {"fds", "upper"}, nullptr, e2.c_str()), nullptr);
    ASSERT_EQ(add(PEX_FINAL_STAGE, {"fds", "upper"}, out.c_str(), e3.c_str()), nullptr);
    EXPECT_EQ(statuses(), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(read_file(out), "X\n");
    for (const std::string &e : {e1, e2, e3})
      EXPECT_EQ(read_file(e), expected) << e;
    pex_destroy(pex);
    pex = nullptr;
  }
  // Neither the error pipe nor the input pipe's write end reaches a child.
  pex = pex_create(PEX_PIPED, "test", nullptr);
  FILE *input = pex_open_input_pipe(pex, 0);
  ASSERT_NE(input, nullptr);
  ASSERT_EQ(add(PEX_STDERR_TO_PIPE, {"fds", "upper"}), nullptr);
  std::fputs("in", input);
  // "upper" ends at end of file, so the write end must be closed or the stage would never finish.
  std::fclose(input);
  // Opened before the second stage starts, so that the stream's descriptor is there to leak if it
  // were inheritable.
  FILE *errors = pex_open_error_output(pex, 0);
  std::string e2 = path("e2"), out = path("out");
  // Accepted although the first stage writes its errors to a pipe: once the error stream has been
  // taken, adding a stage is no longer refused as it is in StderrPipeOnlyAtTheEnd.
  ASSERT_EQ(add(PEX_FINAL_STAGE, {"fds", "upper"}, out.c_str(), e2.c_str()), nullptr);
  EXPECT_EQ(read_stream(errors), expected);
  EXPECT_EQ(statuses(), (std::vector<int>{0, 0}));
  EXPECT_EQ(read_file(e2), expected);
  EXPECT_EQ(read_file(out), "IN");
}

TEST_F(Pex, InputFileIsRemovedUnlessTemporariesAreKept) {
  for (int keep : {0, PEX_KEEP_TEMPORARIES}) {
    SCOPED_TRACE(keep);
    std::string base = path("in");
    std::string out = path("out");
    pex = pex_create(keep, "test", base.c_str());
    FILE *input = pex_open_input_file(pex, 0, nullptr);
    ASSERT_NE(input, nullptr);
    // A pipeline has one input source, so a second request is refused with EINVAL.
    EXPECT_EQ(pex_open_input_file(pex, 0, nullptr), nullptr);
    EXPECT_EQ(errno, EINVAL);
    std::fputs("abc", input);
    // The test never closes input. Adding the stage closes it, which flushes "abc" to the file
    // before the stage reads it.
    ASSERT_EQ(add(PEX_FINAL_STAGE, {"upper"}, out.c_str()), nullptr);
    EXPECT_EQ(statuses(), std::vector<int>{0});
    EXPECT_EQ(read_file(out), "ABC");
    pex_destroy(pex);
    pex = nullptr;
    // Kept, the directory holds the input file and "out"; otherwise just "out".
    EXPECT_EQ(directory_names(dir).size(), keep ? 2u : 1u);
    fs::remove_all(dir);
    fs::create_directory(dir);
  }
  // Never taken by a stage: closed and removed by destroy.
  std::string base = path("in");
  pex = pex_create(0, "test", base.c_str());
  ASSERT_NE(pex_open_input_file(pex, 0, nullptr), nullptr);
  pex_destroy(pex);
  pex = nullptr;
  EXPECT_TRUE(directory_names(dir).empty());
}

TEST_F(Pex, InputPipeAndOutputStreams) {
  pex = pex_create(PEX_PIPED, "test", nullptr);
  EXPECT_EQ(pex_open_output(pex, 0), nullptr);
  FILE *input = pex_open_input_pipe(pex, 0);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(pex_open_input_pipe(pex, 0), nullptr);
  EXPECT_EQ(errno, EINVAL);
  ASSERT_EQ(add(0, {"upper"}), nullptr);
  std::fputs("piped", input);
  std::fclose(input);
  // The stage was added without PEX_FINAL_STAGE, but taking its output completes the pipeline, so
  // the add that follows is refused.
  FILE *output = pex_open_output(pex, 0);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(read_stream(output), "PIPED");
  EXPECT_STREQ(add(PEX_FINAL_STAGE, {"upper"}), "pipeline already complete");
  EXPECT_EQ(statuses(), std::vector<int>{0});
  pex_destroy(pex);

  // Without pipes the output is the temporary file, read once every stage
  // has ended.
  pex = pex_create(0, "test", nullptr);
  // An input pipe needs PEX_PIPED; without it the request fails with EINVAL.
  EXPECT_EQ(pex_open_input_pipe(pex, 0), nullptr);
  EXPECT_EQ(errno, EINVAL);
  ASSERT_EQ(add(0, {"print", "one"}), nullptr);
  ASSERT_EQ(add(0, {"upper", "exit", "4"}), nullptr);
  output = pex_open_output(pex, 0);
  ASSERT_NE(output, nullptr);
  // Both stages were gathered before the stream was returned, so the file is complete when it is
  // read. Their statuses can still be asked for afterwards.
  EXPECT_EQ(pex->number_waited, 2);
  EXPECT_EQ(read_stream(output), "ONE\n");
  std::vector<int> status = statuses();
  EXPECT_EQ(WEXITSTATUS(status[1]), 4);
}

TEST_F(Pex, StandardErrorEnvironmentAndAppending) {
  pex = pex_create(0, "test", nullptr);
  std::string out = path("out");
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // stage starts.
  std::ofstream(out) << "first\n";
  ASSERT_EQ(add(PEX_FINAL_STAGE | PEX_STDERR_TO_OUTPUT | PEX_OUTPUT_APPEND, {"stderr", "to-output"},
                out.c_str()),
            nullptr);
  EXPECT_EQ(statuses(), std::vector<int>{0});
  EXPECT_EQ(read_file(out), "first\nto-output\n");
  pex_destroy(pex);

  std::string errname = path("err");
  std::ofstream(errname) << "old\n";
  pex = pex_create(0, "test", nullptr);
  char variable[] = "WOX_PEX_VARIABLE=42";
  char *env[] = {variable, nullptr};
  helper_args args{"env", "WOX_PEX_VARIABLE", "env", "HOME", "stderr", "e"};
  // Only the error file is opened for appending. The output file is truncated, which is why
  // "first" and "to-output" are gone from it below.
  ASSERT_EQ(pex_add_stage_with_environment(pex, PEX_FINAL_STAGE | PEX_ERROR_APPEND, helper,
                                           args.get(), env, out.c_str(), errname.c_str(), &err),
            nullptr);
  EXPECT_EQ(statuses(), std::vector<int>{0});
  // The given array replaces the whole environment and is not merged into it, so HOME is unset in
  // the child.
  EXPECT_EQ(read_file(out), "WOX_PEX_VARIABLE=42\nHOME unset\n");
  EXPECT_EQ(read_file(errname), "old\ne\n");
}

TEST_F(Pex, RunOneProgram) {
  int status = -1;
  helper_args three{"exit", "3"};
  // Flags of 0 are enough here: a single program runs to its end without being marked as the final
  // stage.
  EXPECT_EQ(pex_run_one_program(0, helper, three.get(), "test", nullptr, nullptr, &status, &err),
            nullptr);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);

  std::string out = path("out");
  helper_args args{"args", "a b"};
  EXPECT_EQ(pex_run_one_program(PEX_FINAL_STAGE, helper, args.get(), "test", out.c_str(), nullptr,
                                &status, &err),
            nullptr);
  // "a b" stays one argument because no shell splits it. The helper then meets it as an unknown
  // action and returns 99, so the output is compared and the status is not.
  EXPECT_EQ(read_file(out), std::string(helper) + "\nargs\na b\n");

  std::string missing = path("missing");
  EXPECT_STREQ(pex_run_one_program(PEX_FINAL_STAGE, missing.c_str(), args.get(), "test", nullptr,
                                   nullptr, &status, &err),
               "posix_spawn");
  EXPECT_EQ(err, ENOENT);
}

TEST_F(Pex, FailedWaitsAreReported) {
  // With SIGCHLD ignored the system reaps children itself, so waiting for
  // one fails.
  struct sigaction ignore = {}, old;
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGCHLD, &ignore, &old), 0);
  int status = -1;
  helper_args args{"exit", "0"};
  EXPECT_STREQ(pex_run_one_program(PEX_FINAL_STAGE, helper, args.get(), "test", nullptr, nullptr,
                                   &status, &err),
               "pex_get_status failed");
  EXPECT_EQ(err, 0);

  pex = pex_create(0, "test", nullptr);
  ASSERT_EQ(add(PEX_FINAL_STAGE, {"exit", "0"}), nullptr);
  // Cleared so that the ECHILD seen below must come from this call.
  errno = 0;
  EXPECT_EQ(pex_get_status(pex, 1, &status), 0);
  EXPECT_EQ(errno, ECHILD);
  // The handler applies to the whole process; left ignored, it would make later tests unable to
  // collect statuses.
  sigaction(SIGCHLD, &old, nullptr);
}

// Runs wox-probe with its output and error streams in files.
struct probe_result {
  // The probe's exit status, or -1 if the shell did not exit normally.
  int status;
  std::string out, err;
};

probe_result run_probe(const fs::path &dir, const std::string &arguments) {
  std::string out = (dir / "probe.out").string(), err = (dir / "probe.err").string();
  // The shell splits `arguments`, so callers quote what must stay together. The paths are put in
  // single quotes and must not contain one themselves.
  std::string command =
      std::string("'") + WOX_PROBE_PATH + "' " + arguments + " >'" + out + "' 2>'" + err + "'";
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

TEST_F(Pex, ProbeRunAndPipe) {
  std::string h = std::string("'") + helper + "'";
  probe_result r = run_probe(dir, "run " + h + " print hi exit 4");
  EXPECT_EQ(r.out, "hi\nstatus 4\n");
  r = run_probe(dir, "run " + h + " signal 15");
  EXPECT_EQ(r.out, "signal 15\n");
  r = run_probe(dir, "run wox-no-such-program-anywhere");
  EXPECT_EQ(r.out, "error posix_spawnp " + std::to_string(ENOENT) + "\n");
  EXPECT_EQ(r.status, 1);
  r = run_probe(dir, "run");
  EXPECT_EQ(r.status, 2);

  // Each quoted word is one stage, which the probe splits at spaces. The doubled spaces in the
  // third must not yield empty arguments, since the helper would reject one as an unknown action
  // and return 99.
  r = run_probe(dir, "pipe '" + std::string(helper) + " print hello exit 1' '" + helper +
                         " upper' '" + helper + "  upper  signal 9'");
  EXPECT_EQ(r.out, "HELLO\n");
  // Statuses appear on the error stream in stage order, apart from the pipeline's output. The
  // probe itself exits with 0 even though two stages failed.
  EXPECT_EQ(r.err, "status 1\nstatus 0\nsignal 9\n");
  EXPECT_EQ(r.status, 0);
  r = run_probe(dir, "pipe '" + std::string(helper) + " print x' 'wox-no-such-program-anywhere'");
  // When a later stage cannot be started, the error line stands alone: no status is printed for
  // the first stage.
  EXPECT_EQ(r.err, "error posix_spawnp " + std::to_string(ENOENT) + "\n");
  EXPECT_EQ(r.status, 1);
}

} // namespace
