// wox-ar, wox-nm and wox-ranlib: run the system's archive tool with the
// link-time-optimisation plug-in, so that it can read objects that carry
// intermediate code. The build compiles this file once per tool, defining
//   WOX_WRAPPER_TOOL          the tool to run ("ar", "nm" or "ranlib"),
//   WOX_WRAPPER_PROGRAM       the wrapper's installed name,
//   WOX_WRAPPER_DASH_FIRST    1 when a dash-less first argument (ar's key
//                             letters) gets a "-" in front, else 0.
#include "archive-wrappers/search-path.h"
#include "archive-wrappers/tool-status.h"

#include "portability/alloc-or-die.h"
#include "portability/argv.h"
#include "portability/fatal-signals.h"
#include "portability/join-strings.h"
#include "portability/pex.h"
#include "portability/relocate.h"
#include "portability/response-files.h"
#include "portability/running-children.h"
#include "portability/temp-files.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#if !defined(WOX_WRAPPER_TOOL) || !defined(WOX_WRAPPER_PROGRAM) || !defined(WOX_WRAPPER_DASH_FIRST)
#error "the build defines the wrapper's personality"
#endif

namespace {

// Where the installation puts things, before relocation.
constexpr const char configured_bin_dir[] = "/usr/local/bin/";
constexpr const char configured_lib_dir[] = "/usr/local/lib/wox17/wox/";
constexpr const char configured_libexec_dir[] = "/usr/local/libexec/wox17/wox/";
constexpr const char target_triple[] = "aarch64-portbld-freebsd14.4";
constexpr const char version[] = "17.0.0";
// From lib/wox17/wox/TRIPLE/VERSION/ back up to the installation root.
constexpr const char version_dir_to_root[] = "../../../../../";
constexpr const char plugin_name[] = "libipo_plugin.so";

const char *library_dir;
const char *libexec_dir;
search_path tool_search_path;
search_path env_search_path;

// The directories relocation allocated. They live as long as the program
// and are released when it exits, so that a leak checker accounts for them
// however the optimiser kept the pointers above.
char *relocated_dirs[2];
size_t relocated_dir_count;

void release_relocated_dirs() {
  for (size_t i = 0; i < relocated_dir_count; ++i)
    free(relocated_dirs[i]);
  relocated_dir_count = 0;
}

const char *relocated(const char *program_path, const char *configured_dir) {
  if (char *dir = relocate_directory_prefix(program_path, configured_bin_dir, configured_dir)) {
    relocated_dirs[relocated_dir_count++] = dir;
    return dir;
  }
  return configured_dir;
}

void remove_argument(int *argc, char **argv, int index) {
  memmove(&argv[index], &argv[index + 1], (*argc - index) * sizeof(char *));
  --*argc;
}

[[noreturn]] void usage() {
  fputs("Usage: wox-ar [-B prefix] ar arguments ...\n", stderr);
  exit(1);
}

// Takes the first -B option and its directory out of the command line and
// puts the directory in front of both search lists.
void take_prefix_option(int *argc, char **argv) {
  int index = 0;
  while (index < *argc && strncmp(argv[index], "-B", 2) != 0)
    ++index;
  if (index == *argc)
    return;

  const char *dir = argv[index] + 2;
  remove_argument(argc, argv, index);
  if (*dir == '\0') {
    if (index == *argc)
      usage();
    dir = argv[index];
    remove_argument(argc, argv, index);
  }

  // A prefix is joined to a file name as it is, so a directory needs its
  // slash; the empty directory keeps meaning the current one.
  size_t length = strlen(dir);
  char *with_slash =
      length > 0 && dir[length - 1] != '/' ? join_strings(dir, "/", nullptr) : nullptr;
  const char *prefix = with_slash ? with_slash : dir;
  search_path_prepend(&env_search_path, prefix);
  search_path_prepend(&tool_search_path, prefix);
  free(with_slash);
}

// Writes the tool's arguments into RESPONSE_FILE; any failure ends the
// program, and the half-written file goes with it.
void write_response_file(const char *response_file, char **arguments) {
  const char *failure = nullptr;
  FILE *stream = fopen(response_file, "w");
  if (!stream)
    failure = "Cannot open temporary file %s\n";
  else if (write_argument_file(arguments, stream) != 0)
    failure = "Cannot write to temporary file %s\n";
  else if (fclose(stream) != 0)
    failure = "Cannot close temporary file %s\n";
  if (failure) {
    fprintf(stderr, failure, response_file);
    unlink(response_file);
    exit(1);
  }
}

// The response file while the tool runs, for the signal handler.
const char *volatile pending_response_file;

// A signal sent to the wrapper alone ends the tool too, as one sent to the
// whole group would, and takes the response file with it.  The wrapper
// then dies of the signal itself.
void on_fatal_signal(int signal_number) {
  signal(signal_number, SIG_DFL);
  end_running_children(signal_number);
  if (const char *name = pending_response_file)
    unlink(name);
  kill(getpid(), signal_number);
}

} // namespace

int main(int argc, char **argv) {
  // A program started with no arguments at all still needs a name for its
  // messages.
  char program_name[] = WOX_WRAPPER_PROGRAM;
  char *fallback_argv[] = {program_name, nullptr};
  if (argc < 1 || !argv[0]) {
    argc = 1;
    argv = fallback_argv;
  }

  const char *exec_prefix = getenv("WOX_EXEC_PREFIX");
  char *joined_program_path =
      exec_prefix ? join_strings(exec_prefix, WOX_WRAPPER_PROGRAM, nullptr) : nullptr;
  const char *program_path = exec_prefix ? joined_program_path : argv[0];

  atexit(release_relocated_dirs);
  library_dir = relocated(program_path, configured_lib_dir);
  libexec_dir = relocated(program_path, configured_libexec_dir);
  free(joined_program_path);

  char *tool_dir = join_strings(library_dir, target_triple, "/", version, "/", version_dir_to_root,
                                target_triple, "/", "bin", nullptr);
  search_path_from_string(tool_dir, &tool_search_path);
  free(tool_dir);
  char *versioned_libexec_dir =
      join_strings(libexec_dir, target_triple, "/", version, "/", nullptr);
  search_path_from_string(versioned_libexec_dir, &tool_search_path);
  free(versioned_libexec_dir);

  search_path_from_env("PATH", &env_search_path);

  take_prefix_option(&argc, argv);
  // The option is looked for from argument 0 on; when the program name was
  // the option's directory, nothing at all is left.
  if (argc == 0) {
    argc = 1;
    argv = fallback_argv;
  }

  char *plugin_path = search_path_find(&tool_search_path, plugin_name, R_OK);
  if (!plugin_path) {
    fprintf(stderr, "%s: Cannot find plugin '%s'\n", argv[0], plugin_name);
    exit(1);
  }

  char *tool_path = search_path_find(&tool_search_path, WOX_WRAPPER_TOOL, X_OK);
  if (!tool_path)
    tool_path = search_path_find(&env_search_path, WOX_WRAPPER_TOOL, X_OK);
  if (!tool_path) {
    fprintf(stderr, "%s: Cannot find binary '%s'\n", argv[0], WOX_WRAPPER_TOOL);
    exit(1);
  }

  char **original_argv = argv;
  expand_argument_files(&argc, &argv);
  // Expanded arguments reach the tool through a file of our own, so that
  // its command line stays as short as the user's was.
  install_fatal_signal_handler(on_fatal_signal);
  char *response_file = nullptr;
  if (argv != original_argv) {
    // Known to the handler from the moment it exists.
    asynchronous_signals_held held;
    response_file = create_temp_file("");
    pending_response_file = response_file;
  }

  auto **tool_argv = static_cast<char **>(calloc_or_die(argc + 3, sizeof(char *)));
  char plugin_option[] = "--plugin";
  tool_argv[0] = tool_path;
  tool_argv[1] = plugin_option;
  tool_argv[2] = plugin_path;
  memcpy(&tool_argv[3], &argv[1], (argc - 1) * sizeof(char *));

  // ar's key letters may come without their dash; the tool wants one.
  char *dashed_first = nullptr;
  if (WOX_WRAPPER_DASH_FIRST && argc > 1 && argv[1][0] != '-')
    tool_argv[3] = dashed_first = join_strings("-", argv[1], nullptr);

  char *response_argument = nullptr;
  if (response_file) {
    write_response_file(response_file, &tool_argv[1]);
    response_argument = join_strings("@", response_file, nullptr);
    tool_argv[1] = response_argument;
    tool_argv[2] = nullptr;
  }

  char *runner_name = join_strings("wox-", tool_path, nullptr);
  int wait_status = 0;
  int error_number = 0;
  const char *error =
      pex_run_one_program(PEX_FINAL_STAGE | PEX_PATH_LOOKUP, tool_path, tool_argv, runner_name,
                          nullptr, nullptr, &wait_status, &error_number);
  int result;
  if (error) {
    fprintf(stderr, "Error running %s: %s\n", tool_path, error);
    result = 1;
  } else {
    result = tool_exit_status(tool_path, wait_status);
  }

  if (response_file) {
    unlink(response_file);
    pending_response_file = nullptr;
    free(response_file);
    free(response_argument);
    free_argument_vector(argv);
  }
  free(runner_name);
  free(dashed_first);
  free(tool_argv);
  free(tool_path);
  free(plugin_path);
  return result;
}
