// The jobserver client over real descriptors and a named pipe, and the
// option list reader and writer.
#include "opts-amass.h"
#include "opts-jobserver.h"

#include "../portability/entered-directory.h"
#include "../portability/scratch-directory.h"
#include "global-context-ready.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sets MAKEFLAGS for the life of the object.
class makeflags {
public:
  // setenv copies the text, so the string need only live through the call, and it overwrites an
  // earlier MAKEFLAGS. The destructor unsets the variable and does not restore it. Tests declare
  // this object before the client, which takes its descriptors from the variable when it is built.
  explicit makeflags(const std::string &value) { setenv("MAKEFLAGS", value.c_str(), 1); }
  ~makeflags() { unsetenv("MAKEFLAGS"); }
};

TEST(Jobserver, PipeDescriptors) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With the write end open in this same process, a blocking read on the empty pipe would hang, so
  // the "no token yet" check needs a non-blocking read end.
  ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  makeflags flags("-j4 --jobserver-auth=" + std::to_string(fds[0]) + "," + std::to_string(fds[1]));
  jobserver_client client;
  EXPECT_TRUE(client.active);
  EXPECT_EQ(client.error_message, "");
  EXPECT_EQ(client.skipped_makeflags, "");
  EXPECT_EQ(client.read_fd, fds[0]);
  EXPECT_EQ(client.write_fd, fds[1]);
  client.connect();
  EXPECT_TRUE(client.connected);
  EXPECT_FALSE(client.get_token()) << "no token yet";
  // Returning a token needs no earlier get_token: it writes one byte, which the raw read below
  // takes out again to show that it is 'G'.
  client.return_token();
  char token = 0;
  ASSERT_EQ(read(fds[0], &token, 1), 1);
  EXPECT_EQ(token, 'G');
  client.return_token();
  EXPECT_TRUE(client.get_token());
  EXPECT_FALSE(client.get_token());
  close(fds[0]);
  close(fds[1]);
}

void ignore_signal(int) {}

// A signal that arrives while the client waits for a token is no failure:
// the read is retried until the token comes.
TEST(Jobserver, SignalDuringRead) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  makeflags flags("--jobserver-auth=" + std::to_string(fds[0]) + "," + std::to_string(fds[1]));
  jobserver_client client;
  ASSERT_TRUE(client.active);
  struct sigaction action = {}, saved;
  action.sa_handler = ignore_signal; // no SA_RESTART: the read fails with EINTR
  ASSERT_EQ(sigaction(SIGALRM, &action, &saved), 0);
  // The child writes the token after 300 ms, while the parent's alarm goes off after 50 ms, so the
  // signal lands while the pipe is still empty. _exit keeps the child from running the test
  // program's own exit work.
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    usleep(300000);
    const char token = 'G';
    _exit(write(fds[1], &token, 1) == 1 ? 0 : 1);
  }
  // it_interval stays zero, so the alarm fires once.
  itimerval timer = {};
  timer.it_value.tv_usec = 50000;
  setitimer(ITIMER_REAL, &timer, nullptr);
  EXPECT_TRUE(client.get_token());
  int status;
  waitpid(writer, &status, 0);
  sigaction(SIGALRM, &saved, nullptr);
  close(fds[0]);
  close(fds[1]);
}

TEST(Jobserver, NamedPipe) {
  scratch_directory dir;
  // MAKEFLAGS splits its words at blanks, and TMPDIR may hold some: the
  // pipe is named relative to its folder.
  entered_directory here(dir.path());
  const std::string path = "fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  makeflags flags("--jobserver-auth=fifo:" + path + " -j2");
  jobserver_client client;
  ASSERT_TRUE(client.active);
  EXPECT_EQ(client.fifo_path, path);
  client.connect();
  ASSERT_GE(client.fifo_fd, 0);
  // No O_NONBLOCK is set here by the test, yet the empty pipe has to give false and not a wait.
  EXPECT_FALSE(client.get_token());
  client.return_token();
  EXPECT_TRUE(client.get_token());
  client.disconnect();
  EXPECT_EQ(client.fifo_fd, -1);
}

TEST(Jobserver, UnusableDescriptors) {
  // An unusable option is cut out of the text in skipped_makeflags and the blanks on both sides
  // stay, hence the two in "-j  k". A pair of two negative numbers leaves skipped_makeflags empty,
  // though the error message is the same.
  const struct {
    const char *value;
    bool active;
    const char *skipped;
  } cases[] = {
      {"--jobserver-auth=0,1", false, "MAKEFLAGS="},
      {"-j --jobserver-auth=-1,-2 k", false, ""},
      {"-j --jobserver-auth=-1,5 k", false, "MAKEFLAGS=-j  k"},
      {"--jobserver-auth=3", false, "MAKEFLAGS="},
  };
  for (const auto &c : cases) {
    makeflags flags(c.value);
    jobserver_client client;
    EXPECT_EQ(client.active, c.active) << c.value;
    EXPECT_EQ(client.skipped_makeflags, c.skipped) << c.value;
    EXPECT_EQ(client.error_message,
              "jobserver is not available: cannot access %<--jobserver-auth=%> file descriptors")
        << c.value;
  }
}

TEST(OptionList, SplitAndQuote) {
  ASSERT_TRUE(global_context_ready());
  int count = -1;
  // A closing quote ends a word unless \'' follows it, which puts a quote into the word. So 's'
  // directly followed by 'x' gives two words, "it's" and "x", and the trailing blank adds none.
  char **words = split_amass_wox_options("'-O2'  'it'\\''s''x' ", &opts_obstack, &count);
  ASSERT_EQ(count, 3);
  EXPECT_STREQ(words[0], "-O2");
  EXPECT_STREQ(words[1], "it's");
  EXPECT_STREQ(words[2], "x");
  EXPECT_EQ(words[3], nullptr);
  for (const char *good : {"", "x", "'a' 'b'", "'it'\\''s'", "''"})
    EXPECT_TRUE(amass_wox_options_valid_p(good)) << good;
  for (const char *bad : {"'", "'a' 'b", "'a'\\'", "'it'\\''"})
    EXPECT_FALSE(amass_wox_options_valid_p(bad)) << bad;
  EXPECT_EXIT(split_amass_wox_options("'a' 'b", &opts_obstack, &count), testing::ExitedWithCode(1),
              "malformed 'AMASS_WOX_OPTIONS'");

  obstack out;
  obstack_initialize(&out, 0, 0, malloc, free);
  EXPECT_EQ(quote_xassembler_options("'-a' 'it'\\''s'", &out), 2);
  // quote_xassembler_options leaves the object on the obstack open and unterminated; the caller
  // adds the null byte before sealing it.
  obstack_append_byte(&out, '\0');
  EXPECT_STREQ(static_cast<char *>(obstack_seal(&out)),
               " '-Xassembler' '-a' '-Xassembler' 'it'\\''s'");
  obstack_release(&out, nullptr);
}

} // namespace
