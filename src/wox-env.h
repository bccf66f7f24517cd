// The environment the driver reads and the variables it exports to the
// programs it starts.
#pragma once

class env_manager {
public:
  void init(bool can_restore, bool debug);
  const char *get(const char *name);
  // Puts STRING ("NAME=VALUE", kept by the environment) into the
  // environment.
  void xput(const char *string);

private:
  bool m_can_restore = false;
  bool m_debug = false;
};

extern env_manager env;

void export_driver_path(const char *argv0);
void export_offload_targets();
void export_assembler_options();
void export_lto_runner_path();
void export_search_paths();
// Exports AMASS_WOX_OPTIONS for the command about to run.
void xsetenv_amass_wox_options();
