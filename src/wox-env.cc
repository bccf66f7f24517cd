// The one environment manager and the entries the driver exports.  Every
// entry is built on the heap and lives while the environment holds the
// pointer it is given: to the end of the process, or, for a driver that
// can restore, until the restore takes it back out.
#include "wox-env.h"
#include "diagnostic-core.h"
#include "opts-amass.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "portability/response-files.h"
#include "portability/temp-files.h"
#include "wox-assert.h"
#include "wox-dump-names.h"
#include "wox-prefix.h"
#include "wox-specs.h"
#include "wox-temp-files.h"
#include "wox.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

env_manager env;

namespace {

// Every entry handed to the environment with no way back, so that entries
// replaced by later ones stay reachable (and are never taken for leaks)
// until exit.  An entry that env_manager::restore takes back out is owned
// by its saved pair instead: a driver run again in the process would
// otherwise keep every entry of every run.
vec<const char *> exported_entries;

// AMASS_WOX_OPTIONS longer than this goes through a response file.
constexpr size_t amass_wox_options_limit = 1024;

// Appends TEXT with each quote written as '\''.
void append_quoted(std::string &out, const char *text) {
  for (const char *p = text; *p; p++) {
    if (*p == '\'')
      out += "'\\''";
    else
      out += *p;
  }
}

// Exports a heap copy of TEXT.
void export_copy(const std::string &text) {
  env.xput(strdup_or_die(text.c_str()));
}

// Writes the words of VALUE, one per line, to a new temporary file and
// returns its name.
char *write_options_response_file(const char *value) {
  int count = 0;
  char **vector = split_amass_wox_options(value, &opts_obstack, &count);
  // Kept under -save-temps; otherwise registered before it is written, so
  // that a failed write leaves nothing behind.
  char *name = save_temps_flag ? create_temp_file("") : create_registered_temp_file("", true);
  FILE *stream = std::fopen(name, "wb");
  if (!stream)
    fatal_error(0, "cannot open response file %qs: %m", name);
  if (write_argument_file(vector, stream) != 0)
    fatal_error(0, "cannot write response file %qs: %m", name);
  if (std::fclose(stream) != 0)
    fatal_error(0, "cannot close response file %qs: %m", name);
  return name;
}

} // namespace

void env_manager::init(bool can_restore, bool debug) {
  m_can_restore = can_restore;
  m_debug = debug;
}

const char *env_manager::getenv(const char *name) {
  const char *value = std::getenv(name);
  if (m_debug)
    std::fprintf(stderr, "env_manager::getenv (%s) -> %s\n", name, value ? value : "(null)");
  return value;
}

void env_manager::xput(char *entry) {
  if (m_debug)
    std::fprintf(stderr, "env_manager::xput (%s)\n", entry);
  if (verbose_flag)
    print_notice(stderr, "%s\n", entry);
  if (m_can_restore) {
    const char *equals = std::strchr(entry, '=');
    wox_assert(equals);
    char *name = strndup_or_die(entry, size_t(equals - entry));
    const char *old_value = std::getenv(name);
    if (m_debug)
      std::fprintf(stderr, "saving old value: %s\n", old_value ? old_value : "(null)");
    if (m_saved.allocated() == 0)
      m_saved.reserve(4, true);
    m_saved.safe_push({name, old_value ? strdup_or_die(old_value) : nullptr, entry});
  } else {
    exported_entries.safe_push(entry);
  }
  putenv(entry);
}

void env_manager::restore() {
  wox_assert(m_can_restore);
  // Only the oldest pair of a name holds the value from before the run;
  // the later ones hold values the run exported itself, which the oldest
  // overwrites anyway.  Setting those too would only make the C library
  // keep a copy of each for the rest of the process.  A run exports a
  // handful of names, so a list of them is searched.
  std::vector<const char *> names;
  std::vector<bool> oldest(m_saved.length());
  for (unsigned i = 0; i < m_saved.length(); i++) {
    const char *name = m_saved[i].name;
    auto equal = [name](const char *other) { return !std::strcmp(name, other); };
    if (std::find_if(names.begin(), names.end(), equal) == names.end()) {
      names.push_back(name);
      oldest[i] = true;
    }
  }
  for (unsigned i = m_saved.length(); i-- > 0;) {
    saved_pair &pair = m_saved[i];
    if (m_debug)
      std::printf("restoring saved key: %s value: %s\n", pair.name,
                  pair.old_value ? pair.old_value : "(null)");
    if (!oldest[i])
      continue;
    if (pair.old_value)
      setenv(pair.name, pair.old_value, 1);
    else
      unsetenv(pair.name);
  }
  // No entry is in the environment any more.
  for (saved_pair &pair : m_saved) {
    std::free(pair.name);
    std::free(pair.old_value);
    std::free(pair.entry);
  }
  m_saved.free_storage();
}

void export_driver_path(const char *argv0) {
  export_copy(std::string("AMASS_WOX=") + argv0);
}

const char *escape_blanks_and_tabs(const char *text) {
  if (!std::strpbrk(text, " \t"))
    return text;
  std::string escaped;
  for (const char *p = text; *p; p++) {
    if (*p == ' ' || *p == '\t')
      escaped += '\\';
    escaped += *p;
  }
  return strdup_or_die(escaped.c_str());
}

void export_lto_runner_path() {
  char *path = locate_program("lto-runner");
  if (!path)
    return;
  const char *escaped = escape_blanks_and_tabs(path);
  if (escaped != path)
    std::free(path);
  set_static_spec(builtin_specs::spec_lto_runner, escaped, true);
  export_copy(std::string("AMASS_LTO_RUNNER=") + escaped);
}

void export_offload_targets() {
  if (offload_targets && *offload_targets)
    export_copy(std::string("OFFLOAD_TARGET_NAMES=") + offload_targets);
  std::free(offload_targets);
  offload_targets = nullptr;
}

std::string amass_as_options_entry(const vec<char *> &options) {
  std::string entry = "AMASS_AS_OPTIONS=";
  for (unsigned i = 0; i < options.length(); i++) {
    if (i)
      entry += ' ';
    entry += '\'';
    append_quoted(entry, options[i]);
    entry += '\'';
  }
  return entry;
}

void export_assembler_options() {
  export_copy(amass_as_options_entry(assembler_options));
}

std::string amass_wox_options_entry(const driver_switch *list, int count,
                                    const char *dump_directory) {
  std::string entry = "AMASS_WOX_OPTIONS=";
  for (int i = 0; i < count; i++) {
    if (i)
      entry += ' ';
    unsigned flags = list[i].live_flags;
    if ((flags & SWITCH_SUPPRESSED) && !(flags & SWITCH_KEEP_FOR_ENVIRONMENT))
      continue;
    entry += "'-";
    append_quoted(entry, list[i].name);
    entry += '\'';
    for (const char *const *argument = list[i].arguments; argument && *argument; argument++) {
      entry += " '";
      append_quoted(entry, *argument);
      entry += '\'';
    }
  }
  if (dump_directory) {
    if (count)
      entry += ' ';
    entry += "'-dumpdir' '";
    append_quoted(entry, dump_directory);
    entry += '\'';
  }
  return entry;
}

void xsetenv_amass_wox_options() {
  std::string entry = amass_wox_options_entry(switches, n_switches, dumpdir);
  if (entry.size() <= amass_wox_options_limit) {
    export_copy(entry);
    return;
  }
  char *name = write_options_response_file(entry.c_str() + std::strlen("AMASS_WOX_OPTIONS="));
  export_copy(std::string("AMASS_WOX_OPTIONS=@") + name);
  std::free(name);
}

void export_search_paths() {
  env.xput(build_path_env_value(&exec_prefixes, "COMPILER_PATH", true, false));
  env.xput(build_path_env_value(&startfile_prefixes, "LIBRARY_PATH", true, true));
}
