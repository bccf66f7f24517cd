// The environment the driver reads and the variables it exports to the
// programs it starts.  Children inherit the environment as it is when they
// start, so every export holds for every later child.
#pragma once

#include "vec.h"

#include <string>

struct driver_switch;

class env_manager {
public:
  void init(bool can_restore, bool debug);
  const char *getenv(const char *name);
  // Puts ENTRY ("NAME=VALUE", heap-owned, taken over) into the
  // environment, which keeps the pointer.  Under -v the entry is echoed on
  // standard error.  An entry that restore can take back out is freed
  // then; any other stays until the process ends.
  void xput(char *entry);
  // Puts back what every xput replaced, the last first, and frees the
  // entries so taken out of the environment.
  void restore();
  bool can_restore() const { return m_can_restore; }

private:
  struct saved_pair {
    char *name;
    char *old_value; // null: the variable was unset
    char *entry;     // what replaced it
  };
  bool m_can_restore = false;
  bool m_debug = false;
  vec<saved_pair> m_saved;
};

extern env_manager env;

void export_driver_path(const char *argv0);
void export_offload_targets();
// AMASS_AS_OPTIONS from the assembler option vector.
void export_assembler_options();
void export_lto_runner_path();
// COMPILER_PATH and LIBRARY_PATH, before linking.
void export_search_paths();
// Exports AMASS_WOX_OPTIONS for the command about to run.
void xsetenv_amass_wox_options();

// The AMASS_WOX_OPTIONS entry for the COUNT switches at SWITCHES and the
// dump directory DUMP_DIRECTORY (or null).
std::string amass_wox_options_entry(const driver_switch *switches, int count,
                                    const char *dump_directory);
// The AMASS_AS_OPTIONS entry for OPTIONS.
std::string amass_as_options_entry(const vec<char *> &options);
// TEXT with a backslash before every blank and tab; TEXT itself (not a
// copy) when it has none.
const char *escape_blanks_and_tabs(const char *text);
