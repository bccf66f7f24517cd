// Subcommands for the regular-expression engine: regex, regerror and
// re-bsd.
#include "probe.h"

#include "portability/regex.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// A decimal number within [low, high]; false on anything else.
bool parse_number(const char *text, long low, long high, long &value) {
  char *end;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return end != text && !*end && errno == 0 && value >= low && value <= high;
}

void print_error(int code, const regex::regex_program *compiled) {
  size_t size = regex::regerror(code, compiled, nullptr, 0);
  std::vector<char> text(size);
  regex::regerror(code, compiled, text.data(), size);
  std::printf("error %d %s\n", code, text.data());
}

// Reads the file at `name` into one buffer of its size plus a terminator,
// so a subject too long for a command-line argument costs no copies; a NUL
// in the file ends the subject there. False (after a message) when it
// cannot be read.
bool read_subject(const char *name, std::vector<char> &subject) {
  FILE *file = std::fopen(name, "rb");
  struct stat status;
  bool ok = file && fstat(fileno(file), &status) == 0;
  if (ok) {
    subject.assign(size_t(status.st_size) + 1, '\0');
    size_t got = std::fread(subject.data(), 1, size_t(status.st_size), file);
    ok = !std::ferror(file);
    subject[got] = '\0';
  }
  if (!ok)
    std::fprintf(stderr, "wox-probe: %s: %s\n", name, std::strerror(errno));
  if (file)
    std::fclose(file);
  return ok;
}

} // namespace

// Compiles PATTERN with regcomp and runs regexec on STRING, or on the
// contents of FILE.
PROBE_COMMAND(regex, "[-E] [-i] [-n] [-s] [-b] [-e] [-m N] [--subject-file=FILE] [--] PATTERN "
                     "[STRING]") {
  int cflags = 0, eflags = 0;
  long nmatch = -1;
  const char *subject_file = nullptr;
  size_t i = 0;
  for (; i < args.size() && args[i][0] == '-'; ++i) {
    std::string_view option = args[i];
    if (option == "--") {
      ++i;
      break;
    }
    if (option.starts_with("--subject-file=") && option.size() > 15)
      subject_file = args[i] + 15;
    else if (option == "-E")
      cflags |= regex::REG_EXTENDED;
    else if (option == "-i")
      cflags |= regex::REG_ICASE;
    else if (option == "-n")
      cflags |= regex::REG_NEWLINE;
    else if (option == "-s")
      cflags |= regex::REG_NOSUB;
    else if (option == "-b")
      eflags |= regex::REG_NOTBOL;
    else if (option == "-e")
      eflags |= regex::REG_NOTEOL;
    else if (option == "-m" && i + 1 < args.size() && parse_number(args[i + 1], 0, 100000, nmatch))
      ++i;
    else
      return probe::usage_error("regex");
  }
  if (args.size() - i != (subject_file ? 1 : 2))
    return probe::usage_error("regex");
  std::vector<char> file_subject;
  if (subject_file && !read_subject(subject_file, file_subject))
    return 2;
  const char *subject = subject_file ? file_subject.data() : args[i + 1];

  regex::regex_program compiled;
  int code = regex::regcomp(&compiled, args[i], cflags);
  if (code != 0) {
    print_error(code, &compiled);
    return 3;
  }
  size_t count = nmatch >= 0 ? size_t(nmatch) : compiled.subexpression_count + 1;
  std::vector<regex::regmatch_t> match(count);
  code = regex::regexec(&compiled, subject, count, match.data(), eflags);
  int status = 0;
  if (code == 0) {
    std::printf("match");
    if (!(cflags & regex::REG_NOSUB))
      for (const regex::regmatch_t &m : match)
        std::printf(" %d,%d", m.rm_so, m.rm_eo);
    std::printf("\n");
  } else if (code == regex::REG_NOMATCH) {
    std::printf("nomatch\n");
    status = 1;
  } else {
    print_error(code, &compiled);
    status = 3;
  }
  regex::regfree(&compiled);
  return status;
}

// regerror's result and what it copied into a buffer of SIZE bytes.
PROBE_COMMAND(regerror, "CODE SIZE") {
  long code, size;
  if (args.size() != 2 || !parse_number(args[0], -1000, 1000, code) ||
      !parse_number(args[1], 0, 1000, size))
    return probe::usage_error("regerror");
  std::vector<char> buffer(size_t(size) + 1, '\0');
  size_t result = regex::regerror(int(code), nullptr, buffer.data(), size_t(size));
  std::printf("%zu [%s]\n", result, size > 0 ? buffer.data() : "");
  return 0;
}

namespace {

// Runs re_comp and re_exec operations in order, one line each.
int probe_re_bsd(std::span<char *const> args) {
  if (args.empty())
    return probe::usage_error("re-bsd");
  // The whole script is checked before anything runs.
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view op = args[i];
    if (op == "comp" || op == "exec") {
      if (++i == args.size())
        return probe::usage_error("re-bsd");
    } else if (op != "comp-null") {
      return probe::usage_error("re-bsd");
    }
  }
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view op = args[i];
    if (op == "exec") {
      std::printf("%d\n", regex::re_exec(args[++i]));
    } else {
      const char *error = regex::re_comp(op == "comp" ? args[++i] : nullptr);
      std::printf("%s\n", error ? error : "ok");
    }
  }
  return 0;
}

[[maybe_unused]] const bool re_bsd_registered =
    probe::add_command({"re-bsd", "OP...", probe_re_bsd});

} // namespace
