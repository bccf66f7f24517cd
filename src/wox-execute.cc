// Running a command: locating its programs, echoing it, starting the
// pipeline and turning the wait statuses into the driver's result.
#include "wox-execute.h"
#include "diagnostic-core.h"
#include "diagnostics/location-text.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "portability/pex.h"
#include "wox-crash-report.h"
#include "wox-prefix.h"
#include "wox-spec.h"
#include "wox.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// An empty word is not plain, though echo_commands handles that case itself before asking.
// Otherwise a word is plain when it holds only letters, digits and the characters _ - . and /.
bool plain_word(const char *word) {
  if (!*word)
    return false;
  for (const char *p = word; *p; p++)
    if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
          std::strchr("_-./", *p)))
      return false;
  return true;
}

// Wraps the word in double quotes with a backslash before each double quote, backslash and dollar
// sign, so a$b becomes "a\$b".
std::string quoted(const char *word) {
  std::string text = "\"";
  for (const char *p = word; *p; p++) {
    if (*p == '"' || *p == '\\' || *p == '$')
      text += '\\';
    text += *p;
  }
  return text + "\"";
}

// Prints one command to a line, ending each line but the last with " |". Under -### a word that is
// not plain is quoted; under -v alone it is printed as it stands, so a word with a blank in it
// looks like two.
void echo_commands(const std::vector<char **> &commands) {
  if (print_help_list)
    std::fputc('\n', stderr);
  for (size_t i = 0; i < commands.size(); i++) {
    for (char **word = commands[i]; *word; word++) {
      if (!**word)
        std::fputs(" \"\"", stderr);
      else if (!verbose_only_flag || plain_word(*word))
        std::fprintf(stderr, " %s", *word);
      else
        std::fprintf(stderr, " %s", quoted(*word).c_str());
    }
    if (i + 1 < commands.size())
      std::fputs(" |", stderr);
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

// Puts the words of -wrapper (split at commas) before the first command.
void insert_wrapper(std::vector<char *> &words, const char *wrapper) {
  // Located now, before the wrapper's words go in front: execute() does not locate the first word
  // when there is a wrapper, and from then on this program is a mere argument of the wrapper.
  if (char *found = locate_program(words[0])) {
    std::free(words[0]);
    words[0] = found;
  }
  std::vector<char *> inserted;
  const char *p = wrapper;
  // Leading commas add no word: ",,a,,b," gives a, b and one empty word.
  while (*p == ',')
    p++;
  for (;;) {
    const char *comma = std::strchr(p, ',');
    if (!comma) {
      inserted.push_back(strdup_or_die(p));
      break;
    }
    inserted.push_back(strndup_or_die(p, uint64_t(comma - p)));
    // A run of commas separates like one; at the end it still leaves one
    // empty word.
    p = comma + 1;
    while (*p == ',')
      p++;
  }
  words.insert(words.begin(), inserted.begin(), inserted.end());
}

// Looser than plain_word: a=b is quoted in the -### echo but stays bare in the time report.
bool needs_quotes_in_report(const char *word) {
  for (const char *p = word; *p; p++)
    if (std::strchr("\"\\$ \t\n\v\f\r", *p))
      return true;
  return false;
}

void report_time(const char *program, char **words, const pex_time &time) {
  double user = double(time.user_seconds) + double(time.user_microseconds) / 1000000.0;
  double system = double(time.system_seconds) + double(time.system_microseconds) / 1000000.0;
  // A stage with no measurable time gets no line in either report.
  if (user + system == 0)
    return;
  if (report_times)
    std::fprintf(stderr, "# %s %.2f %.2f\n", program, user, system);
  if (time_report_file) {
    std::fprintf(time_report_file, "%g %g", user, system);
    std::fprintf(time_report_file, " %s", program);
    for (char **word = words + 1; *word; word++)
      std::fprintf(time_report_file, " %s",
                   needs_quotes_in_report(*word) ? quoted(*word).c_str() : *word);
    std::fputc('\n', time_report_file);
    std::fflush(time_report_file);
  }
}

} // namespace

// Works on spec_argument_vector in place: each "|" word is freed and becomes a null, so that every
// command is a null-terminated argument list inside the one vector. A later stage's failure does
// not hide an earlier one's, because all statuses are collected before the first is judged.
int execute() {
  wox_assert(!spec_function_depth);
  std::vector<char *> &words = spec_argument_vector;
  const char *wrapper = global_options.opt_wrapper;
  if (wrapper)
    insert_wrapper(words, wrapper);

  // Split into commands at "|", locating each program.
  std::vector<char **> commands;
  std::vector<std::string> names;
  std::vector<bool> located;
  // This null ends the last command. It is added before any pointer into the vector is taken,
  // since growing the vector later would leave those in commands dangling.
  words.push_back(nullptr);
  for (size_t i = 0; i < words.size() - 1; i++) {
    if (!std::strcmp(words[i], "|")) {
      std::free(words[i]);
      words[i] = nullptr;
      continue;
    }
    // A command starts at the first word or just after a "|" turned null; any other word is an
    // argument.
    if (i > 0 && words[i - 1])
      continue;
    commands.push_back(&words[i]);
    // Kept as the spec wrote it, before the located path replaces the word, for the signal
    // messages and time reports.
    names.emplace_back(words[i]);
    bool replaced = false;
    if (!(wrapper && commands.size() == 1))
      if (char *found = locate_program(words[i])) {
        std::free(words[i]);
        words[i] = found;
        replaced = true;
      }
    // A program that was not located is started with PEX_PATH_LOOKUP below; a wrapper always is.
    located.push_back(replaced);
  }
  words.pop_back();

  if (verbose_flag || verbose_only_flag)
    echo_commands(commands);
  if (verbose_only_flag) {
    execution_count++;
    return 0;
  }

  bool timing = report_times || time_report_file;
  pex_pipeline *pex =
      pex_create(PEX_PIPED | (timing ? PEX_TIME_STAGES : 0), progname, spec_temp_base);
  if (!pex)
    fatal_error(0, "%<pex_init%> failed: %m");
  size_t count = commands.size();
  for (size_t i = 0; i < count; i++) {
    int err = 0;
    const char *message = pex_add_stage(
        pex, (i + 1 == count ? PEX_FINAL_STAGE : 0) | (located[i] ? 0 : PEX_PATH_LOOKUP),
        commands[i][0], commands[i], nullptr, nullptr, &err);
    if (message) {
      // The stages already started would run on, cut off from the rest of
      // the pipeline: they are ended and reaped before the driver stops.
      pex_destroy(pex);
      // Set again after pex_destroy, which may change errno, because %m prints it.
      errno = err;
      if (err)
        fatal_error(0, "cannot execute %qs: %s: %m", commands[i][0], message);
      else
        fatal_error(0, "cannot execute %qs: %s", commands[i][0], message);
    }
  }
  execution_count++;
  std::vector<int> statuses(count);
  std::vector<pex_time> times(count);
  if (!pex_get_status(pex, int(count), statuses.data()))
    fatal_error(0, "failed to get exit status: %m");
  if (timing && !pex_stage_times(pex, int(count), times.data()))
    fatal_error(0, "failed to get process times: %m");
  pex_destroy(pex);

  int result = 0;
  for (size_t i = 0; i < count; i++) {
    int status = statuses[i];
    if (WIFSTOPPED(status) || status == 19 /* continued */) {
    } else if (WIFEXITED(status)) {
      int code = WEXITSTATUS(status);
      // Exit status 4 from the first stage leads to a crash report only if the program has a
      // directory in its name and its last part begins with fe1. With a wrapper, the name tested
      // is the wrapper's.
      if (code == 4 && i == 0 && global_options.flag_report_bug) {
        const char *slash = std::strrchr(commands[0][0], '/');
        if (slash && !std::strncmp(slash + 1, "fe1", 3))
          try_reproduce_crash(commands[0]);
      }
      if (code >= 1) {
        result = -1;
        // Holds the maximum over all stages and over earlier calls, as it is not reset here.
        if (code > greatest_status)
          greatest_status = code;
      }
    } else if (WIFSIGNALED(status)) {
      int signal_number = WTERMSIG(status);
      switch (signal_number) {
      case SIGINT:
      case SIGQUIT:
      case SIGKILL:
      case SIGTERM:
        fatal_error(0, "%s signal terminated program %s", strsignal(signal_number),
                    names[i].c_str());
      case SIGPIPE:
        // A stage killed by SIGPIPE fails the command but does not stop the driver, so the
        // statuses of the other stages are still examined.
        signal_count++;
        result = -1;
        break;
      default:
        internal_error_no_backtrace("%s signal terminated program %s", strsignal(signal_number),
                                    names[i].c_str());
      }
    }
    if (timing)
      report_time(names[i].c_str(), commands[i], times[i]);
  }
  return result;
}
