// Dependency records: the files a preprocessed output depends on, its
// targets and the C++ modules it provides and requires, written as make
// rules or as a P1689 module-dependency description.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "libpreproc/include/cpp-options.h"

struct cpp_preprocessor;

struct cpp_deps {
  // The first targets_not_quoted targets were added unquoted and are
  // written as they are; the rest are quoted.
  std::vector<std::string> targets;
  std::vector<std::string> dependencies;
  // The names in dependencies, so a file reached twice is listed once.
  std::unordered_set<std::string> dependency_names;
  std::string primary_output;
  bool has_primary_output = false;
  std::vector<std::string> outputs;
  // Directory prefixes stripped from names, tried from the last added.
  std::vector<std::string> vpath;
  std::vector<std::string> required_modules;
  std::string module_name;
  bool has_module_name = false;
  std::string module_file_name;
  bool has_module_file_name = false;
  bool header_unit = false;
  bool exported = false;
  std::uint16_t targets_not_quoted = 0;
  // The source itself, at index 0, gets no phony rule unless it is
  // standard input.
  std::uint32_t first_phony_dependency = 1;
  // Reused by every quoting so writing a long list allocates once.
  std::string quote_buffer;
};

// The reader's dependency record, made on first request when a dependency
// style is set; null otherwise.
cpp_deps *cpp_dependency_state(cpp_preprocessor *reader);

cpp_deps *deps_create();
void deps_destroy(cpp_deps *deps);

void deps_add_target_name(cpp_deps *deps, const char *name, bool quote);
void deps_add_fallback_target(cpp_deps *deps, const char *source_name);
void deps_add_dependency(cpp_deps *deps, const char *name);
void deps_add_vpath_list(cpp_deps *deps, const char *path_list);
void deps_add_output(cpp_deps *deps, const char *name, bool primary);
void deps_add_module_target(cpp_deps *deps, const char *module_name, const char *module_file_name,
                            bool header_unit, bool exported);
void deps_add_required_module(cpp_deps *deps, const char *module_name);

// The make-quoted form of NAME followed by TRAILER (may be null); valid
// until the next quoting through DEPS.
const char *make_quote_name(cpp_deps *deps, const char *name, const char *trailer);

// Make rules for DEPS under the dependency settings OPTIONS; MAIN_DIRECTORY
// is the main file's directory name, which a header unit's module name
// starts with. A maximum column of 0 writes every rule on one line.
void deps_make_write(cpp_deps *deps, const cpp_deps_options &options, const char *main_directory,
                     std::FILE *stream, unsigned maximum_column);
void p1689_write(const cpp_deps *deps, std::FILE *stream);

// Saving the dependency list with a precompiled header and reading it back;
// both return 0 or -1. OWN_NAME null only skips the saved list.
int deps_write_list(const cpp_deps *deps, std::FILE *stream);
int deps_read_list(cpp_deps *deps, std::FILE *stream, const char *own_name);
