// The handlers of the common and the target option classes, and the pieces
// of their work that other parts of option processing reuse.
#pragma once

#include "opts-common.h"

#include <cstddef>
#include <cstdint>

// Texts given to --help=, in order.
extern vec<const char *> help_option_arguments;
// Set by -fcanon-prefix-map.
extern bool flag_canon_prefix_map;

bool common_handle_option(option_values *opts, option_values *opts_set,
                          const decoded_option *decoded, unsigned lang_mask, diagnostics::kind kind,
                          location_t loc, const option_handlers *handlers, diagnostics::context *dc,
                          void (*target_option_override_hook)());
bool target_handle_option(option_values *opts, option_values *opts_set,
                          const decoded_option *decoded, unsigned lang_mask, diagnostics::kind kind,
                          location_t loc, const option_handlers *handlers, diagnostics::context *dc,
                          void (*target_option_override_hook)());

// Debug formats: bits of option_values::write_symbols.
inline constexpr uint32_t DWARF2_DEBUG = 0x2;
inline constexpr uint32_t VMS_DEBUG = 0x4;
inline constexpr uint32_t CTF_DEBUG = 0x8;
inline constexpr uint32_t BTF_DEBUG = 0x10;
inline constexpr uint32_t CODEVIEW_DEBUG = 0x20;
inline constexpr uint32_t BTF_WITH_CORE_DEBUG = 0x40;

void set_debug_level(uint32_t format, const char *level, option_values *opts,
                     option_values *opts_set, location_t loc);
// The format number of a set of at most one format (0 for none).
unsigned debug_set_to_format(uint32_t formats);
unsigned count_debug_formats(uint32_t formats);
// "none", or the names of the formats separated by blanks; the text lives
// in a buffer that the next call overwrites.
const char *debug_format_names_text(uint32_t formats);
bool btf_debuginfo_p();
bool btf_with_core_debuginfo_p();
bool ctf_debuginfo_p();
bool codeview_debuginfo_p();
bool ctf_or_btf_or_codeview_debuginfo_p();
bool dwarf_debuginfo_p(const option_values *opts);

// The value of the -fzero-call-used-regs= choice TEXT, or 0 after an error.
unsigned parse_zero_call_used_regs(const char *text, location_t loc);

// The ':'-separated values of a -falign-KIND= argument into RESULT; false
// after reporting (when REPORT) a bad argument.
bool parse_alignment_values(const char *argument, const char *kind, vec<unsigned> &result,
                            bool report, location_t loc);
void apply_alignment_argument(location_t loc, const char *argument, const char *kind, int *flag,
                              const char **text);
// "N" or "N,M"; false after reporting (when REPORT) numbers out of range.
bool parse_patch_area(const char *argument, bool report, int64_t *entries, int64_t *before,
                      location_t loc = 0);
// Appends the comma-separated items of TEXT ("\\," stands for a comma) to
// *ITEMS, creating the vector when missing.
void push_comma_separated(vec<const char *> **items, const char *text);
void parse_struct_debug_detailed(option_values *opts, location_t loc, const char *spec);

void check_option_consistency(option_values *opts, option_values *opts_set, location_t loc);
bool fast_math_in_effect(const option_values *opts);
