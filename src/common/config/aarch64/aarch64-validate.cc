// Validation of -march=, -mcpu= and -mtune= values with the messages and
// suggestion notes for values that do not parse.
#include "common/config/aarch64/aarch64-common.h"

#include "diagnostic-core.h"
#include "spellcheck.h"
#include "vec.h"

#include <span>

namespace {

constexpr location_t no_location = 0;

// The candidates as one text separated by blanks, and the one closest to
// ARG or null. The option code's candidates_list_and_hint takes this place
// once it exists.
const char *list_and_hint(const char *arg, std::string &list, std::span<const char *const> names) {
  auto_vec<const char *> candidates;
  for (const char *name : names) {
    if (!list.empty())
      list += ' ';
    list += name;
    candidates.safe_push(name);
  }
  return find_closest_string(arg, &candidates);
}

void suggestion_note(const char *arg, std::span<const char *const> names) {
  std::string list;
  if (const char *hint = list_and_hint(arg, list, names))
    inform(no_location, "valid arguments are: %s; did you mean %qs?", list.c_str(), hint);
  else
    inform(no_location, "valid arguments are: %s", list.c_str());
}

void extension_note(std::string_view invalid) {
  const char *names[aarch64_extension_count];
  for (size_t i = 0; i < aarch64_extension_count; i++)
    names[i] = aarch64_extensions[i].name;
  suggestion_note(std::string(invalid).c_str(), names);
}

void arch_note(const char *value) {
  const char *names[aarch64_arch_count + 1];
  for (size_t i = 0; i < aarch64_arch_count; i++)
    names[i] = aarch64_arches[i].name;
  names[aarch64_arch_count] = "native";
  suggestion_note(value, names);
}

void core_note(const char *value) { suggestion_note(value, aarch64_core_candidates); }

} // namespace

bool aarch64_validate_march(const char *value, int *arch_id, aarch64_feature_set *flags) {
  std::string_view invalid;
  int id;
  aarch64_feature_set parsed;
  switch (aarch64_parse_arch(value, &id, &parsed, &invalid)) {
  case aarch64_parse_result::ok:
    *arch_id = id;
    *flags = parsed;
    return true;
  case aarch64_parse_result::missing_arg:
    error("missing arch name in %<-march=%s%>", value);
    break;
  case aarch64_parse_result::invalid_feature:
    error("invalid feature modifier %qs in %<-march=%s%>", std::string(invalid).c_str(), value);
    extension_note(invalid);
    break;
  case aarch64_parse_result::invalid_arg:
    error("unknown value %qs for %<-march%>", value);
    arch_note(value);
    if (aarch64_parse_cpu(value, &id, &parsed, &invalid) == aarch64_parse_result::ok)
      inform(no_location, "did you mean %<-mcpu=%s%>?", value);
    break;
  }
  return false;
}

bool aarch64_validate_mcpu(const char *value, int *core_id, aarch64_feature_set *flags) {
  std::string_view invalid;
  int id;
  aarch64_feature_set parsed;
  switch (aarch64_parse_cpu(value, &id, &parsed, &invalid)) {
  case aarch64_parse_result::ok:
    *core_id = id;
    *flags = parsed;
    return true;
  case aarch64_parse_result::missing_arg:
    error("missing cpu name in %<-mcpu=%s%>", value);
    break;
  case aarch64_parse_result::invalid_feature:
    error("invalid feature modifier %qs in %<-mcpu=%s%>", std::string(invalid).c_str(), value);
    extension_note(invalid);
    break;
  case aarch64_parse_result::invalid_arg:
    error("unknown value %qs for %<-mcpu%>", value);
    core_note(value);
    if (aarch64_parse_arch(value, &id, &parsed, &invalid) == aarch64_parse_result::ok)
      inform(no_location, "did you mean %<-march=%s%>?", value);
    break;
  }
  return false;
}

bool aarch64_validate_mtune(const char *value, int *core_id) {
  int id;
  if (aarch64_parse_tune(value, &id) == aarch64_parse_result::ok) {
    *core_id = id;
    return true;
  }
  error("unknown value %qs for %<-mtune%>", value);
  core_note(value);
  return false;
}
