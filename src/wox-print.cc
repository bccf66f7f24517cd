// Answers the print queries, prints the driver's own --help text and
// --version banner, and the configuration details of -v.
#include "wox-print.h"
#include "build-config.h"
#include "diagnostic-core.h"
#include "diagnostics/location-text.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "wox-multilib.h"
#include "wox-prefix.h"
#include "wox-specs.h"
#include "wox-usage.h"
#include "wox.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The queries in the order they are answered.
enum print_query : unsigned {
  // Single bits, so that queries_given can hold several queries at once.
  query_search_dirs = 1u << 0,
  query_autofdo_zcov_version = 1u << 1,
  query_multi_lib = 1u << 2,
  query_multi_directory = 1u << 3,
  query_multiarch = 1u << 4,
  query_sysroot = 1u << 5,
  query_multi_os_directory = 1u << 6,
  query_sysroot_headers_suffix = 1u << 7,
};

// Filled by record_print_query and read through given. The file name and program name queries are
// not kept here, because they carry an argument of their own.
unsigned queries_given;

bool given(print_query query) {
  return queries_given & query;
}

void print_search_dirs() {
  if (exec_prefix)
    std::printf("install: %s%s\n", exec_prefix, "");
  else
    std::printf("install: %s%s\n", WOX_STANDARD_EXEC_PREFIX, target_version_dir);
  // The empty name still yields the '=', so the line reads "programs: =/a/:/b/". Directories that
  // do not exist are listed as well, and multilib variants appear only for the libraries.
  char *programs = build_path_env_value(&exec_prefixes, "", false, false);
  std::printf("programs: %s\n", programs);
  std::free(programs);
  char *libraries = build_path_env_value(&startfile_prefixes, "", false, true);
  std::printf("libraries: %s\n", libraries);
  std::free(libraries);
}

// Takes ownership of FOUND, which may be null; NAME is then printed unchanged, so the query always
// gives a line of output.
void print_found_or_name(char *found, const char *name) {
  std::printf("%s\n", found ? found : name);
  std::free(found);
}

void print_prog_name(const char *name) {
  std::string adjusted;
  // With a suffix ".x", "ld" becomes "ld.x": first the configured linker's path plus ".x" is
  // tried, then "ld.x" goes to locate_program. That name no longer equals "ld", so the unsuffixed
  // default linker cannot be picked.
  if (linker_suffix && !std::strcmp(name, "ld")) {
    std::string candidate = std::string(WOX_DEFAULT_LINKER) + linker_suffix;
    if (access(candidate.c_str(), X_OK) == 0) {
      std::printf("%s\n", candidate.c_str());
      return;
    }
    // The string is declared at function level because name points into it until the final call.
    adjusted = std::string("ld") + linker_suffix;
    name = adjusted.c_str();
  }
  print_found_or_name(locate_program(name), name);
}

void print_help() {
  print_usage(stdout, progname, verbose_flag);
  if (verbose_flag) {
    std::putchar('\n');
    // More output may follow on stderr, which is not buffered with stdout, so the help text is
    // pushed out first to keep the order.
    std::fflush(stdout);
    return;
  }
  std::printf("\nFor bug reporting instructions, please see:\n");
  std::printf("%s.\n", WOX_BUG_REPORT_URL);
}

void print_version_banner() {
  std::printf("%s %s%s\n", progname, WOX_PACKAGE_VERSION, WOX_VERSION_STRING);
  std::printf("%s\n", WOX_VERSION_NOTICE);
  std::printf("%s\n", WOX_WARRANTY_NOTICE);
}

// --help, --version and -v, which can each print and go on; true when the
// driver must stop.
bool answer_help_and_version() {
  // Without -v, help wins over the version banner and stops the driver. With -v, whatever was
  // asked for is printed in turn.
  if (print_help_list) {
    print_help();
    if (!verbose_flag)
      return true;
  }
  if (print_version) {
    print_version_banner();
    if (!verbose_flag)
      return true;
    std::putchar('\n');
    std::fflush(stdout);
  }
  if (verbose_flag) {
    print_version_details(stderr);
    // With -v the driver goes on only if there are input files to work on.
    return n_infiles == 0;
  }
  return false;
}

} // namespace

void forget_print_queries() {
  queries_given = 0;
}

// Repeating an option changes nothing and the order of options is lost; handle_print_requests
// decides which query is answered. Other codes are ignored.
void record_print_query(unsigned code) {
  switch (code) {
  case OPT_print_search_dirs:
    queries_given |= query_search_dirs;
    break;
  case OPT_print_autofdo_zcov_version:
    queries_given |= query_autofdo_zcov_version;
    break;
  case OPT_print_multi_lib:
    queries_given |= query_multi_lib;
    break;
  case OPT_print_multi_directory:
    queries_given |= query_multi_directory;
    break;
  case OPT_print_multiarch:
    queries_given |= query_multiarch;
    break;
  case OPT_print_sysroot:
    queries_given |= query_sysroot;
    break;
  case OPT_print_multi_os_directory:
    queries_given |= query_multi_os_directory;
    break;
  case OPT_print_sysroot_headers_suffix:
    queries_given |= query_sysroot_headers_suffix;
    break;
  default:
    break;
  }
}

void print_usage(FILE *stream, const char *program, bool verbose) {
  for (size_t i = 0; i < driver_usage_item_count; i++) {
    const driver_usage_item &item = driver_usage_items[i];
    // Texts without "%s" are fine in the call below, since fprintf ignores surplus arguments.
    if (item.only_without_verbose && verbose)
      continue;
    // Each item has at most one "%s", the program name.
    std::fprintf(stream, item.text, program);
  }
}

void print_version_details(FILE *stream) {
  std::fprintf(stream, "Target: %s\n", WOX_TARGET_MACHINE);
  std::fprintf(stream, "Configured with: %s\n", WOX_CONFIGURE_COMMAND);
  std::fprintf(stream, "Thread model: %s\n", "posix");
  std::fprintf(stream, "Supported LTO compression algorithms: zlib");
  std::fprintf(stream, "\n");
  const char *version = WOX_VERSION_STRING;
  // Compares only the part before the first space: for "1.2.0 beta" the length is 5, so "1.2.0"
  // matches. The test for the terminator rejects longer versions such as "1.2.01", and a null
  // compiler_version takes the other form with an empty version.
  size_t length = std::strcspn(version, " ");
  if (compiler_version && !std::strncmp(compiler_version, version, length) &&
      compiler_version[length] == '\0')
    std::fprintf(stream, "wox version %s %s\n", version, WOX_PACKAGE_VERSION);
  else
    std::fprintf(stream, "wox driver version %s %sexecuting wox version %s\n", version,
                 WOX_PACKAGE_VERSION, compiler_version ? compiler_version : "");
}

// Answers one query, the first in this chain, and returns true to stop the driver; with both
// search directories and multiarch asked for, only the former is printed. Help and version are
// considered only when no query was given.
bool handle_print_requests() {
  // The override, when set, replaces the name given by the option.
  const char *file_name =
      print_file_name_override ? print_file_name_override : global_options.opt_print_file_name;
  if (given(query_search_dirs)) {
    print_search_dirs();
  } else if (given(query_autofdo_zcov_version)) {
    std::printf("%d\n", 3);
  } else if (file_name) {
    print_found_or_name(find_file_in_prefixes(&startfile_prefixes, file_name, true), file_name);
  } else if (global_options.opt_print_prog_name) {
    print_prog_name(global_options.opt_print_prog_name);
  } else if (given(query_multi_lib)) {
    print_multilib_info();
  } else if (given(query_multi_directory)) {
    std::printf("%s\n", multilib_subdir ? multilib_subdir : ".");
  } else if (given(query_multiarch)) {
    std::printf("%s\n", multiarch_subdir ? multiarch_subdir : "");
  } else if (given(query_sysroot)) {
    // Without a sysroot nothing is printed, not even an empty line, yet the query counts as
    // answered.
    if (target_system_root)
      std::printf("%s%s\n", target_system_root, target_sysroot_suffix ? target_sysroot_suffix : "");
  } else if (given(query_multi_os_directory)) {
    std::printf("%s\n", multilib_os_subdir ? multilib_os_subdir : ".");
  } else if (given(query_sysroot_headers_suffix)) {
    const char *spec = static_spec_text(builtin_specs::spec_sysroot_hdrs_suffix_spec);
    // An empty spec means that this configuration has no headers suffix at all, which is an error;
    // a spec that yields no suffix just prints an empty line.
    if (!spec || !*spec)
      fatal_error(0, "not configured with sysroot headers suffix");
    std::printf("%s\n", target_sysroot_hdrs_suffix ? target_sysroot_hdrs_suffix : "");
  } else {
    return answer_help_and_version();
  }
  return true;
}
