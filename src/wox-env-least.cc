// Least form of the environment manager until the exports land: it reads
// variables and puts entries into the environment, without the echo that
// -v asks for and without restoring; only the driver path and the offload
// targets are exported.
#include "portability/alloc-or-die.h"
#include "wox-env.h"
#include "wox.h"

#include <cstdlib>

env_manager env;

void env_manager::init(bool can_restore, bool debug) {
  m_can_restore = can_restore;
  m_debug = debug;
}

const char *env_manager::get(const char *name) {
  return std::getenv(name);
}

void env_manager::xput(const char *string) {
  putenv(const_cast<char *>(string));
}

void export_driver_path(const char *argv0) {
  env.xput(asprintf_or_die("AMASS_WOX=%s", argv0));
}

void export_offload_targets() {
  if (offload_targets && *offload_targets)
    env.xput(asprintf_or_die("OFFLOAD_TARGET_NAMES=%s", offload_targets));
}

void export_assembler_options() {}
void export_lto_runner_path() {}
void export_search_paths() {}
void xsetenv_amass_wox_options() {}
