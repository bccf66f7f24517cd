// A stand-in child program for the pipeline tests. Its arguments are a
// sequence of actions carried out in order:
//   print TEXT    TEXT and a newline on standard output
//   args          each argument (argv[0] included) on a line of its own
//   upper         standard input copied to standard output in upper case
//   stderr TEXT   TEXT and a newline on standard error
//   env NAME      NAME=value, or "NAME unset", on standard output
//   fds           "fds" and the open descriptors on standard error
//   remove PATH   removes the file
//   spin MS       uses MS milliseconds of CPU time
//   sleep S       sleeps S seconds
//   signal N      kills itself with signal N
//   ignore N      ignores signal N from now on
//   mark PATH     makes the empty file PATH
//   stop          stops itself (SIGSTOP)
//   exit N        exits with status N
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

long cpu_milliseconds() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

} // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    const char *action = argv[i];
    const char *operand = i + 1 < argc ? argv[i + 1] : "";
    if (!std::strcmp(action, "args")) {
      for (int j = 0; j < argc; ++j)
        std::printf("%s\n", argv[j]);
      continue;
    }
    if (!std::strcmp(action, "upper")) {
      for (int c; (c = std::getchar()) != EOF;)
        std::putchar(std::toupper(c));
      continue;
    }
    if (!std::strcmp(action, "stop")) {
      raise(SIGSTOP);
      continue;
    }
    if (!std::strcmp(action, "fds")) {
      std::fprintf(stderr, "fds");
      for (int fd = 0; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) >= 0)
          std::fprintf(stderr, " %d", fd);
      std::fprintf(stderr, "\n");
      continue;
    }
    ++i;
    if (!std::strcmp(action, "print")) {
      std::printf("%s\n", operand);
    } else if (!std::strcmp(action, "stderr")) {
      std::fprintf(stderr, "%s\n", operand);
    } else if (!std::strcmp(action, "env")) {
      const char *value = std::getenv(operand);
      if (value)
        std::printf("%s=%s\n", operand, value);
      else
        std::printf("%s unset\n", operand);
    } else if (!std::strcmp(action, "remove")) {
      std::remove(operand);
    } else if (!std::strcmp(action, "spin")) {
      long until = cpu_milliseconds() + std::atol(operand);
      for (volatile unsigned long n = 0; cpu_milliseconds() < until; n = n + 1) {
      }
    } else if (!std::strcmp(action, "sleep")) {
      sleep(unsigned(std::atoi(operand)));
    } else if (!std::strcmp(action, "signal")) {
      std::fflush(nullptr);
      std::signal(std::atoi(operand), SIG_DFL);
      raise(std::atoi(operand));
    } else if (!std::strcmp(action, "ignore")) {
      std::signal(std::atoi(operand), SIG_IGN);
    } else if (!std::strcmp(action, "mark")) {
      int fd = open(operand, O_WRONLY | O_CREAT, 0644);
      if (fd >= 0)
        close(fd);
    } else if (!std::strcmp(action, "exit")) {
      std::fflush(nullptr);
      std::exit(std::atoi(operand));
    } else {
      std::fprintf(stderr, "pex-helper: unknown action '%s'\n", action);
      return 99;
    }
  }
  return 0;
}
