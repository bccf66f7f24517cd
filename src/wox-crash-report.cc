// Crash reproduction for -freport-bug: the failed command runs again three
// times with its output on standard output; when all three fail alike, the
// third one's messages, the command and the preprocessed source make the
// report file.
#include "wox-crash-report.h"
#include "diagnostic-core.h"
#include "diagnostics/location-text.h"
#include "portability/alloc-or-die.h"
#include "portability/pex.h"
#include "wox-print.h"
#include "wox-temp-files.h"
#include "wox.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int repro_attempts = 3;

// Chunks of at most this many characters are compared at a time.
constexpr int chunk_length = 255;

bool starts_with(const char *text, const char *prefix) {
  return !std::strncmp(text, prefix, std::strlen(prefix));
}

// Whether the command is one that can be repeated with its output on
// standard output.
bool repeatable(char **argv) {
  if (!current_input_name || !std::strcmp(current_input_name, "-") || !argv || !argv[0])
    return false;
  int outputs = 0;
  bool quiet = false;
  for (char **word = argv; *word; word++) {
    if (!std::strcmp(*word, "-E") || !std::strcmp(*word, "-ftime-report"))
      return false;
    if (starts_with(*word, "-o"))
      outputs++;
    if (!std::strcmp(*word, "-quiet"))
      quiet = true;
  }
  return outputs == 1 && quiet;
}

// ARGV with the two options that make runs alike, writing to standard
// output; ends with a null pointer.
std::vector<char *> repro_command(char **argv) {
  std::vector<char *> words;
  for (char **word = argv; *word; word++) {
    if (starts_with(*word, "-o") && (*word)[2]) {
      words.push_back(strdup_or_die("-o-"));
    } else if (!std::strcmp(*word, "-o") && word[1]) {
      words.push_back(strdup_or_die(*word));
      words.push_back(strdup_or_die("-"));
      word++;
    } else {
      words.push_back(strdup_or_die(*word));
    }
  }
  words.push_back(strdup_or_die("-frandom-seed=0"));
  words.push_back(strdup_or_die("-fdump-noaddr"));
  words.push_back(nullptr);
  return words;
}

// Rewrites REPORT with the lines of ERR_FILE, each after "// ".
bool write_commented_messages(const char *report, const char *err_file) {
  FILE *in = std::fopen(err_file, "r");
  if (!in)
    return false;
  FILE *out = std::fopen(report, "w");
  if (!out) {
    std::fclose(in);
    return false;
  }
  bool line_start = true;
  for (int c; (c = std::getc(in)) != EOF;) {
    if (line_start)
      std::fputs("// ", out);
    std::putc(c, out);
    line_start = c == '\n';
  }
  std::fclose(in);
  return std::fclose(out) == 0;
}

// Appends the command to REPORT; false when it cannot be opened.
bool append_command(const char *report, const std::vector<char *> &command) {
  FILE *out = std::fopen(report, "a");
  if (!out)
    return false;
  std::fputs("\n//", out);
  for (char *word : command)
    if (word)
      std::fprintf(out, " %s", word);
  std::fputs("\n\n", out);
  return std::fclose(out) == 0;
}

// Counts the hexadecimal digits (at most 16) after "0x" at TEXT.
int address_digits(const char *text) {
  int count = 0;
  while (count < 16 && ((text[2 + count] >= '0' && text[2 + count] <= '9') ||
                        (text[2 + count] >= 'a' && text[2 + count] <= 'f')))
    count++;
  return count;
}

// The part of a line-starting chunk after its address and blank, or the
// whole chunk.
bool equal_chunks(const char *a, const char *b, bool line_start) {
  if (line_start && starts_with(a, "0x") && starts_with(b, "0x")) {
    int digits_a = address_digits(a);
    int digits_b = address_digits(b);
    if (digits_a && digits_b && a[2 + digits_a] == ' ' && b[2 + digits_b] == ' ')
      return !std::strcmp(a + 3 + digits_a, b + 3 + digits_b);
  }
  return !std::strcmp(a, b);
}

} // namespace

bool outputs_equal_ignoring_addresses(const char *file_a, const char *file_b) {
  FILE *a = std::fopen(file_a, "r");
  if (!a)
    return false;
  FILE *b = std::fopen(file_b, "r");
  if (!b) {
    std::fclose(a);
    return false;
  }
  char chunk_a[chunk_length + 1];
  char chunk_b[chunk_length + 1];
  bool line_start = true;
  bool equal;
  for (;;) {
    bool got_a = std::fgets(chunk_a, sizeof chunk_a, a) != nullptr;
    bool got_b = std::fgets(chunk_b, sizeof chunk_b, b) != nullptr;
    if (!got_a || !got_b) {
      equal = !got_a && !got_b;
      break;
    }
    if (!equal_chunks(chunk_a, chunk_b, line_start)) {
      equal = false;
      break;
    }
    size_t length = std::strlen(chunk_a);
    line_start = length && chunk_a[length - 1] == '\n';
  }
  std::fclose(a);
  std::fclose(b);
  return equal;
}

int run_repro_attempt(char **argv, const char *out_file, const char *err_file,
                      bool write_configuration, bool append) {
  if (write_configuration) {
    if (FILE *stream = std::fopen(err_file, "a")) {
      print_version_details(stream);
      std::fputc('\n', stream);
      std::fclose(stream);
    }
  }
  pex_pipeline *pex = pex_create(0, progname, nullptr);
  if (!pex)
    fatal_error(0, "%<pex_init%> failed: %m");
  int flags = PEX_FINAL_STAGE | PEX_PATH_LOOKUP;
  if (append)
    flags |= PEX_OUTPUT_APPEND | PEX_ERROR_APPEND;
  int err = 0;
  const char *message = pex_add_stage(pex, flags, argv[0], argv, out_file, err_file, &err);
  if (message) {
    // A child started before the failure is ended and reaped first.
    pex_destroy(pex);
    errno = err;
    if (err)
      fatal_error(0, "cannot execute %qs: %s: %m", argv[0], message);
    fatal_error(0, "cannot execute %qs: %s", argv[0], message);
  }
  int status = 0;
  int result = 0;
  if (pex_get_status(pex, 1, &status) && WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 4)
      result = 2;
    else if (WEXITSTATUS(status) == 0)
      result = 1;
  }
  pex_destroy(pex);
  return result;
}

void try_reproduce_crash(char **argv) {
  if (!repeatable(argv))
    return;
  std::vector<char *> command = repro_command(argv);
  char *files[repro_attempts * 2] = {};
  bool all_failed = true;
  for (int attempt = 0; attempt < repro_attempts && all_failed; attempt++) {
    // On the driver's list as they are made: a fatal signal while the
    // attempts run leaves none of them behind.
    files[attempt * 2] = create_registered_temp_file(".out", false);
    files[attempt * 2 + 1] = create_registered_temp_file(".err", false);
    bool last = attempt == repro_attempts - 1;
    all_failed = run_repro_attempt(command.data(), files[attempt * 2], files[attempt * 2 + 1], last,
                                   last) == 2;
  }
  const char *kept = nullptr;
  if (!all_failed || !outputs_equal_ignoring_addresses(files[0], files[2]) ||
      !outputs_equal_ignoring_addresses(files[1], files[3])) {
    std::fputs("The bug is not reproducible, so it is likely a hardware or OS problem.\n", stderr);
  } else {
    const char *report = files[4];
    if (write_commented_messages(report, files[5]) && append_command(report, command)) {
      std::vector<char *> preprocess = command;
      preprocess.back() = const_cast<char *>("-E");
      preprocess.push_back(nullptr);
      if (run_repro_attempt(preprocess.data(), report, files[5], false, true) == 1) {
        // Kept from here on, even by the exit that follows.
        forget_temp_file(report);
        std::fprintf(stderr,
                     "Preprocessed source stored into %s file, please attach this to your "
                     "bugreport.\n",
                     report);
        kept = report;
      }
    }
  }
  for (char *file : files) {
    if (file && file != kept) {
      unlink(file);
      forget_temp_file(file);
    }
  }
  for (char *file : files)
    std::free(file);
  for (char *word : command)
    std::free(word);
}
