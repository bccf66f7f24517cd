// Stack walks and the first-use reading of the running executable.
#include "backtrace/executable-path.h"
#include "backtrace/memory.h"
#include "backtrace/state.h"
#include "test-support.h"

#include "../portability/scratch-directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using backtrace_test::error_log;

namespace {

// Serves as the data pointer for both callbacks of one walk, so the frames and the errors it
// reports end up side by side.
struct collected_frames {
  std::vector<std::string> functions;
  // Compared with the count after a frame is stored, so 3 keeps three frames; 0 cannot match
  // because the count is at least 1 by then.
  int stop_after = 0; // 0: never
  error_log errors;
};

int collect_frame(void *data, uintptr_t, const char *, int, const char *function) {
  auto *frames = static_cast<collected_frames *>(data);
  // A null name must not reach std::string, and storing a placeholder keeps the index equal to the
  // frame's depth.
  frames->functions.push_back(function ? function : "???");
  // A nonzero result ends the walk and becomes capture_backtrace's own result; 7 is distinct from
  // the 0 of a walk that ran to its end.
  return int(frames->functions.size()) == frames->stop_after ? 7 : 0;
}

void collect_error(void *data, const char *message, int errnum) {
  error_log::record(&static_cast<collected_frames *>(data)->errors, message, errnum);
}

} // namespace

extern "C" {
// C linkage keeps the symbol name unmangled, as the tests compare it literally. Without the
// attributes the function could be inlined or its call turned into a jump, and its frame would
// vanish from the walk.
[[gnu::noinline, clang::disable_tail_calls]] int capture_test_leaf(backtrace_state *state,
                                                                   collected_frames *frames) {
  // With a skip count of 0 the first reported frame is this function, not capture_backtrace
  // itself.
  const int result = capture_backtrace(state, 0, collect_frame, collect_error, frames);
  // Leaves something to do after the call, so the call is not in tail position.
  asm volatile("" ::: "memory");
  return result;
}

[[gnu::noinline, clang::disable_tail_calls]] int capture_test_caller(backtrace_state *state,
                                                                     collected_frames *frames) {
  const int result = capture_test_leaf(state, frames);
  asm volatile("" ::: "memory");
  return result;
}
}

namespace {

// Makes a single-threaded state whose debug root is the given directory. The tests pass an empty
// scratch directory that outlives their use of the state.
backtrace_state *quiet_state(const char *debug_root) {
  backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  framewalk::set_debug_root(state, debug_root);
  return state;
}

TEST(CaptureBacktrace, FirstFrameIsTheCallerAndCallbacksEndTheWalk) {
  scratch_directory empty_root;
  backtrace_state *state = quiet_state(empty_root.path().c_str());
  collected_frames all;
  EXPECT_EQ(capture_test_caller(state, &all), 0);
  // Fatal on failure, since the lines below index the vector; the three are the leaf, its caller
  // and the test body.
  ASSERT_GE(all.functions.size(), 3u);
  EXPECT_EQ(all.functions[0], "capture_test_leaf");
  EXPECT_EQ(all.functions[1], "capture_test_caller");
  EXPECT_EQ(all.errors.messages, std::vector<std::string>{});

  collected_frames three;
  three.stop_after = 3;
  // The callback's 7 must come back through both helper functions, with the third frame the last
  // one recorded.
  EXPECT_EQ(capture_test_caller(state, &three), 7);
  EXPECT_EQ(three.functions.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(three.functions.begin(), three.functions.begin() + 2),
            std::vector<std::string>(all.functions.begin(), all.functions.begin() + 2));
}

TEST(CaptureBacktrace, SymbolLookupsNameTheRunningProgram) {
  scratch_directory empty_root;
  backtrace_state *state = quiet_state(empty_root.path().c_str());
  backtrace_test::error_log errors;
  const uintptr_t leaf = reinterpret_cast<uintptr_t>(&capture_test_leaf);
  const backtrace_test::symbol_answer answer = backtrace_test::look_up_symbol(state, leaf, &errors);
  EXPECT_EQ(answer.name, "capture_test_leaf");
  EXPECT_EQ(answer.value, leaf);
  EXPECT_GT(answer.size, 0u);
  // The last byte still belongs to the function: with value 0x1000 and size 0x20 this looks up
  // 0x101f, while 0x1020 would already be past the end.
  EXPECT_EQ(backtrace_test::look_up_symbol(state, leaf + answer.size - 1, &errors).name,
            "capture_test_leaf");
  EXPECT_EQ(errors.messages, std::vector<std::string>{});
}

TEST(InitLinesResolver, CandidateFailuresAndTheLatch) {
  scratch_directory dir;
  const std::string plain_file = dir.write("plain", std::string(100, 't'));
  const std::string missing = dir / "missing";
  // Uses a regular file as if it were a directory, so opening it fails with ENOTDIR instead of the
  // ENOENT that lets the search go on.
  const std::string below_file = plain_file + "/exe";
  using framewalk::candidate_kind;
  // One failing search, with its candidates in the order they are tried. When none of them exists,
  // the message names the state's executable if it was given one, and is the general "could not
  // find" text otherwise.
  struct failure_case {
    const char *executable_name;
    std::vector<framewalk::executable_candidate> candidates;
    std::string first_message;
  } cases[] = {
      {nullptr,
       {{candidate_kind::executable_name, nullptr}, {candidate_kind::fixed_path, missing.c_str()}},
       "libframewalk could not find executable to open (0)"},
      {missing.c_str(),
       {{candidate_kind::executable_name, nullptr}, {candidate_kind::fixed_path, missing.c_str()}},
       missing + " (" + std::to_string(ENOENT) + ")"},
      // Any other failure ends the search at once.
      {nullptr,
       {{candidate_kind::fixed_path, below_file.c_str()},
        {candidate_kind::fixed_path, "/proc/self/exe"}},
       below_file + " (" + std::to_string(ENOTDIR) + ")"},
      {nullptr,
       {{candidate_kind::fixed_path, plain_file.c_str()}},
       "executable file is not ELF (0)"},
  };
  for (const failure_case &c : cases) {
    // A fresh state for each case, because a failed reading sticks to the state and would hide the
    // next case's own message.
    backtrace_state *state = create_backtrace_state(c.executable_name, 0, nullptr, nullptr);
    error_log errors;
    EXPECT_EQ(framewalk::init_lines_resolver(state, error_log::record, &errors, c.candidates), 0);
    EXPECT_EQ(errors.messages, std::vector<std::string>{c.first_message});

    // Every later lookup fails at once, once per frame.
    collected_frames frames;
    // The walk still returns 0: collect_error has no result with which to stop it, so the failure
    // is reported again for the next frame and collect_frame is not called.
    EXPECT_EQ(capture_test_caller(state, &frames), 0);
    EXPECT_TRUE(frames.functions.empty());
    ASSERT_GE(frames.errors.messages.size(), 3u) << c.first_message;
    for (const std::string &message : frames.errors.messages)
      EXPECT_EQ(message, "failed to read executable information (-1)");
  }
}

TEST(InitLinesResolver, SystemQueryGivesTheRunningExecutable) {
  backtrace_state *state = create_backtrace_state(nullptr, 0, nullptr, nullptr);
  for (auto kind : {framewalk::candidate_kind::sysctl_pathname,
                    framewalk::candidate_kind::sysctl_pathname_self}) {
    // Filled in by the query and handed back to block_free, which needs the size along with the
    // pointer.
    size_t size = 0;
    char *path = framewalk::query_executable_path(state, kind, nullptr, nullptr, &size);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), std::filesystem::read_symlink("/proc/self/exe").string());
    framewalk::block_free(state, path, size, nullptr, nullptr);
  }
  // With the query as the sole candidate, success cannot come from a fallback path.
  const framewalk::executable_candidate only_query[] = {
      {framewalk::candidate_kind::sysctl_pathname_self, nullptr}};
  error_log errors;
  EXPECT_EQ(framewalk::init_lines_resolver(state, error_log::record, &errors, only_query), 1);
  EXPECT_EQ(backtrace_test::look_up_symbol(state, reinterpret_cast<uintptr_t>(&capture_test_leaf),
                                           &errors)
                .name,
            "capture_test_leaf");
}

// Threads sharing a multi-threaded state may both read the executable on
// first use; either way every lookup names the function.
TEST(InitLinesResolver, ThreadsShareAMultiThreadedState) {
  scratch_directory empty_root;
  backtrace_state *state = create_backtrace_state(nullptr, 1, nullptr, nullptr);
  framewalk::set_debug_root(state, empty_root.path().c_str());
  const uintptr_t leaf = reinterpret_cast<uintptr_t>(&capture_test_leaf);
  // Each thread writes its own element of a fixed array, so the names need no lock and the
  // captured references stay valid.
  std::string names[4];
  std::vector<std::thread> threads;
  for (std::string &name : names)
    threads.emplace_back([&state, &name, leaf] {
      backtrace_test::error_log errors;
      name = backtrace_test::look_up_symbol(state, leaf, &errors).name;
    });
  // Joining comes before the names and the lock are read; until then the threads may still be
  // writing them.
  for (std::thread &thread : threads)
    thread.join();
  for (const std::string &name : names)
    EXPECT_EQ(name, "capture_test_leaf");
  // Zero means that no thread left the allocation lock held.
  EXPECT_EQ(state->alloc_lock, 0);
}

TEST(InitLinesResolver, ReadingTheProcessClosesItsDescriptors) {
  scratch_directory empty_root;
  // Counted after the scratch directory exists but before the state does, so the difference covers
  // just the state's creation and the walk.
  const int before = backtrace_test::open_descriptor_count();
  backtrace_state *state = quiet_state(empty_root.path().c_str());
  collected_frames frames;
  // Run for its side effect, as the first lookup is what makes the state read the executable.
  capture_test_caller(state, &frames);
  EXPECT_EQ(backtrace_test::open_descriptor_count(), before);
}

} // namespace
