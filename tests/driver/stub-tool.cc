// A stand-in for the programs z++ starts (compilers proper, assembler,
// linker, objcopy).  It logs how it was called and behaves as the STUB_*
// variables of its environment ask, so tests can check command lines and
// every way a child can end.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

// Both strings are filled at the start of main, before write_log and the first call of setting,
// and the helpers below read them instead of taking them as parameters. The name comes from the
// last part of argv[0], so what a run does depends on the name it is started under.
std::string tool_name;
std::string variable_prefix; // "STUB_" + NAME upper-cased + "_"

// Looks up a variable meant for one tool: under the name "as", setting("EXIT") reads STUB_AS_EXIT,
// so the linker's run is not affected. An unset variable gives null, one set to nothing gives an
// empty string, which still counts as set.
const char *setting(const char *what) {
  return std::getenv((variable_prefix + what).c_str());
}

// Keeps a value on one line of the log. The backslash is doubled as well, so a newline and the two
// characters "\n" in an argument stay distinct.
void escape_into(std::string &out, const std::string &text) {
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
}

void field(std::string &out, const char *key, const std::string &value) {
  out += key;
  out += ' ';
  escape_into(out, value);
  out += '\n';
}

// Copies the file into the record now, because a temporary response file may be gone when the test
// reads the log.
void log_file_lines(std::string &out, const char *path) {
  field(out, "file", path);
  FILE *stream = std::fopen(path, "r");
  if (!stream) {
    out += "unreadable\n";
    return;
  }
  std::string line;
  int c;
  // True while the current line has characters but no newline yet. A last line without a newline
  // is thus logged too, and a file that ends in a newline gets no extra empty "data" line.
  bool pending = false;
  while ((c = std::fgetc(stream)) != EOF) {
    if (c == '\n') {
      field(out, "data", line);
      line.clear();
      pending = false;
    } else {
      line += char(c);
      pending = true;
    }
  }
  if (pending)
    field(out, "data", line);
  std::fclose(stream);
}

void write_log(int argc, char **argv) {
  const char *log = std::getenv("STUB_LOG");
  if (!log)
    return;
  std::string out;
  field(out, "tool", tool_name);
  field(out, "argv0", argv[0]);
  for (int i = 1; i < argc; i++)
    field(out, "arg", argv[i]);
  static const char *const variables[] = {"AMASS_WOX",
                                          "AMASS_WOX_OPTIONS",
                                          "AMASS_AS_OPTIONS",
                                          "AMASS_LTO_RUNNER",
                                          "OFFLOAD_TARGET_NAMES",
                                          "COMPILER_PATH",
                                          "LIBRARY_PATH",
                                          "MAKEFLAGS",
                                          "SOURCE_DATE_EPOCH"};
  for (const char *name : variables)
    if (const char *value = std::getenv(name))
      field(out, "env", std::string(name) + "=" + value);
  for (int i = 1; i < argc; i++)
    if (argv[i][0] == '@')
      log_file_lines(out, argv[i] + 1);
  // The options variable may name a response file just as an argument does, so its contents are
  // logged too.
  if (const char *options = std::getenv("AMASS_WOX_OPTIONS"); options && options[0] == '@')
    log_file_lines(out, options + 1);
  out += "end\n";
  // The record is built in memory and appended with one write, so that records of children running
  // at the same time, as in a pipeline, do not mix their lines.
  int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0)
    return;
  if (write(fd, out.data(), out.size()) < 0) {
    // The test sees the missing record.
  }
  close(fd);
}

bool has_argument(int argc, char **argv, const char *text) {
  for (int i = 1; i < argc; i++)
    if (!std::strcmp(argv[i], text))
      return true;
  return false;
}

// The first match wins. The loop stops one word early, so an option that ends the command line
// gives null rather than argv[argc].
const char *value_after(int argc, char **argv, const char *option) {
  for (int i = 1; i + 1 < argc; i++)
    if (!std::strcmp(argv[i], option))
      return argv[i + 1];
  return nullptr;
}

// Opening with "w" follows symbolic links and truncates a hard-linked file in place, so a driver
// that hands out a user's file as an output does damage that a test can see.
void write_line(const char *path, const std::string &line) {
  FILE *stream = std::strcmp(path, "-") ? std::fopen(path, "w") : stdout;
  if (!stream) {
    std::fprintf(stderr, "stub %s: cannot write %s\n", tool_name.c_str(), path);
    std::exit(1);
  }
  std::fprintf(stream, "%s\n", line.c_str());
  if (stream != stdout)
    std::fclose(stream);
  else
    std::fflush(stdout);
}

// Lists the options whose value is the next word, so that input_of does not take the value for the
// input: in "-o a.s x.c" the input is x.c.
bool takes_separate_argument(const char *word) {
  static const char *const options[] = {
      "-o", "-iprefix", "-isystem", "-isysroot", "-dumpbase", "-dumpbase-ext", "-dumpdir",
      "-D", "-U",       "-I",       "-include",  "-x",        "--output-pch"};
  for (const char *option : options)
    if (!std::strcmp(word, option))
      return true;
  return false;
}

const char *input_of(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-')
      return argv[i];
    if (takes_separate_argument(argv[i]))
      i++;
  }
  return "";
}

// The first test matches a prefix, so fe1 and longer names that begin with it all count as
// compilers.
bool is_compiler() {
  return tool_name.compare(0, 3, "fe1") == 0 || tool_name == "ko51" || tool_name == "ipo1";
}

// clock() counts processor time of this process, so the loop has to stay busy; sleeping would not
// advance it. With CLOCKS_PER_SEC at 1000000, 50 milliseconds are 50000 ticks.
void burn_cpu(long milliseconds) {
  clock_t until = clock() + clock_t(milliseconds) * (CLOCKS_PER_SEC / 1000);
  volatile unsigned long sink = 0;
  while (clock() < until)
    sink = sink + 1;
}

void die_by(const char *name) {
  // A deliberate crash should leave no core file in the scratch directory.
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  int number = !std::strcmp(name, "SEGV")   ? SIGSEGV
               : !std::strcmp(name, "KILL") ? SIGKILL
               : !std::strcmp(name, "TERM") ? SIGTERM
                                            : SIGINT;
  // A signal ignored by the parent stays ignored across exec, and raise would then simply return.
  signal(number, SIG_DFL);
  raise(number);
}

void compiler_outputs(int argc, char **argv, bool preprocess) {
  const char *output = value_after(argc, argv, "-o");
  std::string line = preprocess ? std::string("# stub preprocessed ") + input_of(argc, argv)
                                : std::string("stub asm");
  if (output)
    write_line(output, line);
  else if (preprocess)
    write_line("-", line);
  if (const char *pch = value_after(argc, argv, "--output-pch"))
    write_line(pch, "stub pch");
  for (int i = 1; i < argc; i++)
    if (!std::strncmp(argv[i], "-fdump-final-insns=", 19)) {
      // Only the second run of a debug comparison can differ. "same" gives DUMP, other bytes of
      // equal length; "length" gives dump2, one byte longer; another value leaves the dumps equal.
      const char *differ = std::getenv("STUB_DUMP_DIFFER");
      std::string dump = "dump";
      if (has_argument(argc, argv, "-fcompare-debug-second") && differ)
        dump = !std::strcmp(differ, "same")     ? "DUMP"
               : !std::strcmp(differ, "length") ? "dump2"
                                                : "dump";
      write_line(argv[i] + 19, dump);
    }
}

void assembler_outputs(int argc, char **argv) {
  const char *input = nullptr;
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] != '-')
      input = argv[i];
    else if (!std::strcmp(argv[i], "-o"))
      i++;
  }
  // Without an input word the assembly comes from standard input, as in a pipeline. It is read to
  // the end so that the compiler writing into the pipe is not ended by SIGPIPE.
  FILE *stream = input ? std::fopen(input, "r") : stdin;
  if (stream) {
    char buffer[4096];
    while (std::fread(buffer, 1, sizeof buffer, stream) > 0) {
    }
    if (stream != stdin)
      std::fclose(stream);
  }
  const char *output = value_after(argc, argv, "-o");
  write_line(output ? output : "a.out", "stub object");
}

void big_output() {
  // 128 blocks of 65536 bytes make 8 MiB, more than a pipe holds by default. If the reader goes
  // away, the default action ends this run by SIGPIPE instead of a write error.
  signal(SIGPIPE, SIG_DFL);
  std::string block(65536, 'x');
  for (int i = 0; i < 128; i++)
    if (std::fwrite(block.data(), 1, block.size(), stdout) != block.size())
      std::exit(1);
  std::fflush(stdout);
}

// How a waiting run takes the signals that end a program which cleans up
// after itself: HOLD "IGNORE" ignores them, "BLOCK" holds them off, "STOP"
// stops the run once it waits (as a debugger or a terminal would); anything
// else leaves their default action, which ends the run.
void hold_signals(const char *hold) {
  const int numbers[] = {SIGINT, SIGHUP, SIGTERM, SIGPIPE};
  bool ignore = hold && !std::strcmp(hold, "IGNORE");
  // Set in the default case too, since an ignored signal would be inherited from the parent.
  for (int number : numbers)
    signal(number, ignore ? SIG_IGN : SIG_DFL);
  if (hold && !std::strcmp(hold, "BLOCK")) {
    sigset_t held;
    sigemptyset(&held);
    for (int number : numbers)
      sigaddset(&held, number);
    sigprocmask(SIG_BLOCK, &held, nullptr);
  }
}

void make_file(const std::string &path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd >= 0)
    close(fd);
}

bool is_stopped(pid_t pid) {
  std::string stat;
  FILE *stream = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
  if (!stream)
    return false;
  for (int c; (c = std::fgetc(stream)) != EOF;)
    stat += char(c);
  std::fclose(stream);
  // The program name stands in parentheses and may itself hold blanks or ')', so the last ')' is
  // searched for. In "12 (as) T" it is at index 6 and the state letter at index 8.
  size_t close_paren = stat.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < stat.size() &&
         stat[close_paren + 2] == 'T';
}

// Counts this run in COUNTER (one byte a run).  The run numbered HANG_AT
// makes COUNTER.hung and waits for a signal, so that a test can signal the
// whole run at a moment it knows rather than after a guessed delay.
void hang_at_run(const char *counter, const char *hang_at, const char *hold) {
  int fd = open(counter, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0 || write(fd, "+", 1) != 1)
    std::exit(1);
  struct stat info;
  if (fstat(fd, &info) != 0)
    std::exit(1);
  close(fd);
  // The size after this run's own byte is its number, counted from 1: with HANG_AT 2 the first run
  // sees 1 and returns, the second sees 2 and waits.
  if (!hang_at || info.st_size != std::atol(hang_at))
    return;
  hold_signals(hold);
  std::string marker = std::string(counter) + ".hung";
  if (hold && !std::strcmp(hold, "STOP")) {
    // A helper makes the marker once this run has stopped, so that the
    // signal reaches a stopped run.
    pid_t stopping = getpid();
    // A stopped process cannot report that it has stopped, so the child polls the parent's state
    // every 10 ms, for at most 60 seconds. Its _exit leaves the stdio buffers copied from the
    // parent unwritten.
    if (fork() == 0) {
      for (int i = 0; i < 6000 && !is_stopped(stopping); i++)
        usleep(10000);
      make_file(marker);
      _exit(0);
    }
    raise(SIGSTOP);
  } else {
    make_file(marker);
  }
  // A stopped run that is continued also arrives here and goes on waiting.
  for (;;)
    pause();
}

} // namespace

int main(int argc, char **argv) {
  const char *slash = std::strrchr(argv[0], '/');
  tool_name = slash ? slash + 1 : argv[0];
  variable_prefix = "STUB_";
  // Characters other than letters and digits become '_': the name a-b2 gives STUB_A_B2_.
  for (char c : tool_name)
    variable_prefix += (c >= 'a' && c <= 'z')                               ? char(c - 'a' + 'A')
                       : ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) ? c
                                                                            : '_';
  variable_prefix += '_';
  // Logged before anything else, so that a run which then hangs, fails or dies still has its
  // record.
  write_log(argc, argv);

  // Help and version queries are answered before COUNT is looked at, so they do not shift the
  // number of the run that hangs.
  for (int i = 1; i < argc; i++)
    if (!std::strcmp(argv[i], "--version") || !std::strcmp(argv[i], "--help") ||
        !std::strcmp(argv[i], "--target-help") || !std::strncmp(argv[i], "--help=", 7)) {
      std::printf("stub %s help\n", tool_name.c_str());
      return 0;
    }

  if (const char *counter = setting("COUNT"))
    hang_at_run(counter, setting("HANG_AT"), setting("HOLD"));

  bool preprocess = has_argument(argc, argv, "-E");
  if (const char *text = setting("STDERR"))
    std::fprintf(stderr, "%s\n", text);
  if (const char *seconds = setting("SLEEP"))
    sleep(unsigned(std::atoi(seconds)));
  if (const char *milliseconds = setting("BURN_MS"))
    burn_cpu(std::atol(milliseconds));
  // SIGNAL, FAIL_IF and ICE_ONCE end the run before it writes an output, whereas EXIT and EXIT_IF
  // act afterwards and leave an output file behind with the failure.
  if (const char *name = setting("SIGNAL"))
    die_by(name);
  if (const char *text = setting("FAIL_IF"))
    for (int i = 1; i < argc; i++)
      if (std::strstr(argv[i], text))
        return 1;
  // The file at this path remembers the crash: the run that finds it missing creates it and
  // returns 4, and a later run goes on normally. A preprocessing run neither crashes nor uses the
  // crash up.
  if (const char *path = setting("ICE_ONCE"); path && !preprocess && access(path, F_OK) != 0) {
    int fd = open(path, O_WRONLY | O_CREAT, 0644);
    if (fd >= 0)
      close(fd);
    return 4;
  }

  // A tool with another name, such as objcopy, writes no file here.
  if (is_compiler())
    compiler_outputs(argc, argv, preprocess);
  else if (tool_name == "as")
    assembler_outputs(argc, argv);
  else if (tool_name == "amass2" || tool_name == "ld") {
    const char *output = value_after(argc, argv, "-o");
    write_line(output ? output : "a.out", "stub exe");
  }

  if (const char *big = setting("BIG"); big && !std::strcmp(big, "1"))
    big_output();
  // A preprocessing run ignores both settings. Otherwise EXIT wins over EXIT_IF, even when its
  // code is 0.
  if (!preprocess) {
    if (const char *code = setting("EXIT"))
      return std::atoi(code);
    if (const char *text = setting("EXIT_IF"))
      for (int i = 1; i < argc; i++)
        if (std::strstr(argv[i], text))
          return 1;
  }
  return 0;
}
