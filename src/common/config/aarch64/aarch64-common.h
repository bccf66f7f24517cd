// The AArch64 target's common option code: parsing and validation of
// -march=, -mcpu= and -mtune= values, the extension-modifier text for a
// feature set, and the rewriting of -march=/-mcpu= values into the
// architecture text the assembler is given.
#pragma once

#include "config/aarch64/aarch64-isa-tables.h"
#include "maybe-owned-text.h"

#include <string>
#include <string_view>

enum class aarch64_parse_result {
  ok = 0,
  missing_arg = 1,
  invalid_feature = 2, // the offending extension name is returned too
  invalid_arg = 3,
};

// TEXT is empty or starts with '+': a sequence of "+NAME" and "+noNAME"
// modifiers applied to FLAGS in order. FLAGS is changed as far as parsing
// got; INVALID receives the unknown name on invalid_feature.
aarch64_parse_result aarch64_parse_extension(std::string_view text, aarch64_feature_set *flags,
                                             std::string_view *invalid);

// ARCH[+EXT...] and CPU[+EXT...]; the out values are written only on
// success, except INVALID.
aarch64_parse_result aarch64_parse_arch(std::string_view value, int *arch_id,
                                        aarch64_feature_set *flags, std::string_view *invalid);
aarch64_parse_result aarch64_parse_cpu(std::string_view value, int *core_id,
                                       aarch64_feature_set *flags, std::string_view *invalid);
// A core name alone.
aarch64_parse_result aarch64_parse_tune(std::string_view value, int *core_id);

// Parse VALUE and on failure report an error and the suggestion notes. The
// out values are written only on success.
bool aarch64_validate_march(const char *value, int *arch_id, aarch64_feature_set *flags);
bool aarch64_validate_mcpu(const char *value, int *core_id, aarch64_feature_set *flags);
bool aarch64_validate_mtune(const char *value, int *core_id);

// The shortest run of "+NAME" and "+noNAME" modifiers that turns DEFAULTS
// into WANTED: additions first, then removals, each in table order.
std::string aarch64_get_extension_string_for_isa_flags(aarch64_feature_set wanted,
                                                       aarch64_feature_set defaults);

// The spec functions "rewrite_march" and "rewrite_mcpu": the last word
// validated and written as the architecture name and its modifiers. After a
// failed validation (already reported) the text is empty.
maybe_owned_text aarch64_rewrite_march(int argc, const char *const *argv);
maybe_owned_text aarch64_rewrite_mcpu(int argc, const char *const *argv);
