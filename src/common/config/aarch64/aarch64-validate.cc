// Validation of -march=, -mcpu= and -mtune= values with the messages and
// suggestion notes for values that do not parse.
#include "common/config/aarch64/aarch64-common.h"

#include "diagnostic-core.h"
#include "opts-common.h"
#include "vec.h"

#include <cstdlib>
#include <span>

namespace {

constexpr location_t no_location = 0;

// Shows the whole list of names, and the closest one too when there is a hint. The list is
// allocated for the caller, so it is freed after either message has used it.
void suggestion_note(const char *arg, std::span<const char *const> names) {
  auto_vec<const char *> candidates;
  // The room is reserved up front because quick_push does not grow the vector.
  candidates.reserve(unsigned(names.size()), true);
  for (const char *name : names)
    candidates.quick_push(name);
  char *list;
  if (const char *hint = candidates_list_and_hint(arg, &list, candidates))
    inform(no_location, "valid arguments are: %s; did you mean %qs?", list, hint);
  else
    inform(no_location, "valid arguments are: %s", list);
  std::free(list);
}

void extension_note(std::string_view invalid) {
  const char *names[aarch64_extension_count];
  for (size_t i = 0; i < aarch64_extension_count; i++)
    names[i] = aarch64_extensions[i].name;
  // INVALID is a view without a terminating null, so a string copy is made; the temporary lasts
  // until the call returns.
  suggestion_note(std::string(invalid).c_str(), names);
}

void arch_note(const char *value) {
  // The extra slot is for "native", which is added by hand after the table's names.
  const char *names[aarch64_arch_count + 1];
  for (size_t i = 0; i < aarch64_arch_count; i++)
    names[i] = aarch64_arches[i].name;
  names[aarch64_arch_count] = "native";
  suggestion_note(value, names);
}

void core_note(const char *value) {
  suggestion_note(value, aarch64_core_candidates);
}

} // namespace

namespace {

using value_parser = aarch64_parse_result (*)(std::string_view value, int *id,
                                              aarch64_feature_set *flags,
                                              std::string_view *invalid);

// What differs between -march= and -mcpu=: the tables the value is parsed
// against, the messages, and the option the value may have been meant for.
struct value_option {
  value_parser parse;
  // Tried only after an unknown name, to see whether the value would suit the other option.
  value_parser other_parse;
  void (*candidates_note)(const char *value);
  const char *missing;
  // Takes two strings, the modifier and then the full value; the other messages take the value
  // alone.
  const char *invalid_feature;
  const char *unknown;
  const char *meant_other;
};

const value_option march_option = {
    aarch64_parse_arch,
    aarch64_parse_cpu,
    arch_note,
    "missing arch name in %<-march=%s%>",
    "invalid feature modifier %qs in %<-march=%s%>",
    "unknown value %qs for %<-march%>",
    "did you mean %<-mcpu=%s%>?",
};

const value_option mcpu_option = {
    aarch64_parse_cpu,
    aarch64_parse_arch,
    core_note,
    "missing cpu name in %<-mcpu=%s%>",
    "invalid feature modifier %qs in %<-mcpu=%s%>",
    "unknown value %qs for %<-mcpu%>",
    "did you mean %<-march=%s%>?",
};

// Parses into locals and copies them out only on success, so the caller's variables stay unset
// after an error. Each failure reports one error, followed by notes where there are names to
// suggest.
bool validate(const value_option &option, const char *value, int *id_out,
              aarch64_feature_set *flags_out) {
  std::string_view invalid;
  int id;
  aarch64_feature_set parsed;
  switch (option.parse(value, &id, &parsed, &invalid)) {
  case aarch64_parse_result::ok:
    *id_out = id;
    *flags_out = parsed;
    return true;
  case aarch64_parse_result::missing_arg:
    error(option.missing, value);
    break;
  case aarch64_parse_result::invalid_feature:
    // The view points into VALUE and may be followed by more text: for "+foo+crc" the copy ends
    // the name at "foo". With "+nofoo" the name reported is also "foo", without the "no".
    error(option.invalid_feature, std::string(invalid).c_str(), value);
    extension_note(invalid);
    break;
  case aarch64_parse_result::invalid_arg:
    error(option.unknown, value);
    option.candidates_note(value);
    // A core name given to -march= earns a note about -mcpu=, and the reverse. The other parser
    // must accept the modifiers as well, so the suggested option is one that parses. It may
    // overwrite the locals, as they are not copied out on this path.
    if (option.other_parse(value, &id, &parsed, &invalid) == aarch64_parse_result::ok)
      inform(no_location, option.meant_other, value);
    break;
  }
  return false;
}

} // namespace

bool aarch64_validate_march(const char *value, int *arch_id, aarch64_feature_set *flags) {
  return validate(march_option, value, arch_id, flags);
}

bool aarch64_validate_mcpu(const char *value, int *core_id, aarch64_feature_set *flags) {
  return validate(mcpu_option, value, core_id, flags);
}

// Has its own path because a tuning value carries no modifiers and yields no feature flags, so the
// only failure to report is an unknown name.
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
