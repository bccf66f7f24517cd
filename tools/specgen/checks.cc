/*
 * Validates the definitions gathered from all input files, checking list sizes first and then
 * duplicate names and references between records. Each check prints its own messages and returns a
 * bool, and none of them changes the definitions. The results are combined with &=, which has no
 * short circuit, so one run reports the problems of all checks before it returns false.
 */
#include "checks.h"

#include <cstdio>
#include <set>

namespace specgen {

namespace {

bool check_count(const char *what, size_t count, size_t expected) {
  if (count == expected)
    return true;
  std::fprintf(stderr, "wox-specgen: %zu %s, expected %zu\n", count, what, expected);
  return false;
}

bool check_statics(const definitions &defs) {
  bool ok = true;
  std::set<std::string> names;
  // Built-in and runtime specs share one set of names; the report points at the later duplicate.
  for (const static_spec_record &spec : defs.statics)
    if (!names.insert(spec.name).second) {
      report(spec.where, "spec '" + spec.name + "' is defined twice");
      ok = false;
    }
  return ok;
}

// A language row's spec is the language's own; a suffix row's spec "@LANG"
// must find a row "@LANG" (or be "@*", which sends the input nowhere).
bool check_compilers(const definitions &defs) {
  bool ok = true;
  std::set<std::string> languages;
  // The targets are collected before any row is checked, so a row may forward to one defined
  // further down.
  for (const compiler_record &row : defs.compilers)
    if (row.suffix.size() > 1 && row.suffix[0] == '@')
      languages.insert(row.suffix);
  bool have_cpp = false;
  for (const static_spec_record &spec : defs.statics)
    have_cpp |= spec.name == "cpp" && !spec.runtime;
  for (const compiler_record &row : defs.compilers) {
    if (row.spec.empty()) {
      report(row.where, "row '" + row.suffix + "' has no spec");
      ok = false;
    }
    // A blank makes the spec ordinary text: "@c" forwards, while "@c %i" does not and is not
    // looked up.
    bool forward = row.spec.size() > 1 && row.spec[0] == '@' &&
                   row.spec.find_first_of(" \t\n") == std::string::npos;
    if (forward && row.spec != "@*" && !languages.count(row.spec)) {
      report(row.where,
             "row '" + row.suffix + "' sends its inputs to the missing row '" + row.spec + "'");
      ok = false;
    }
    if (row.uses_cpp && !have_cpp) {
      report(row.where, "row '" + row.suffix + "' uses the cpp spec, which is not defined");
      ok = false;
    }
  }
  return ok;
}

} // namespace

bool check_definitions(const definitions &defs) {
  bool ok = check_count("static specs", defs.statics.size(), expected_static_specs);
  ok &= check_count("self specs", defs.self_specs.size(), expected_self_specs);
  ok &= check_count("asm_cpu_spec texts", defs.asm_cpu_specs.size(), 1);
  ok &= check_count("link command texts", defs.link_commands.size(), 1);
  ok &= check_count("compilers rows", defs.compilers.size(), expected_compilers);
  ok &= check_statics(defs);
  ok &= check_compilers(defs);
  return ok;
}

} // namespace specgen
