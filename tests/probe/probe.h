// Subcommand registry of wox-probe.
#pragma once

#include <span>
#include <string_view>

namespace probe {

// A subcommand gets the words after its name and returns the exit status.
using command_fn = int (*)(std::span<char *const> args);

struct command {
  std::string_view name;
  std::string_view usage;
  command_fn run;
};

// Registers a subcommand; used through PROBE_COMMAND from static objects, so
// the registry must not depend on the order of static construction.
bool add_command(const command &cmd);

// Prints "wox-probe: usage: wox-probe NAME USAGE" on standard error and
// returns the status a misused subcommand exits with.
int usage_error(std::string_view name);

} // namespace probe

#define PROBE_CONCAT_INNER(a, b) a##b
#define PROBE_CONCAT(a, b) PROBE_CONCAT_INNER(a, b)

// PROBE_COMMAND(split, "FILE") { ...body using args...; return 0; }
#define PROBE_COMMAND(NAME, USAGE)                                                                 \
  static int probe_##NAME(std::span<char *const> args);                                            \
  [[maybe_unused]] static const bool PROBE_CONCAT(probe_registered_, NAME) =                       \
      probe::add_command({#NAME, USAGE, probe_##NAME});                                            \
  static int probe_##NAME([[maybe_unused]] std::span<char *const> args)

// The same for a subcommand whose name is not an identifier:
// PROBE_NAMED_COMMAND(pp_hash, "pp-hash", "TEXT") { ... }
#define PROBE_NAMED_COMMAND(ID, NAME, USAGE)                                                       \
  static int probe_##ID(std::span<char *const> args);                                              \
  [[maybe_unused]] static const bool PROBE_CONCAT(probe_registered_, ID) =                         \
      probe::add_command({NAME, USAGE, probe_##ID});                                               \
  static int probe_##ID([[maybe_unused]] std::span<char *const> args)
