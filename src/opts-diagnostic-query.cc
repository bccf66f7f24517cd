// The option query of the diagnostics engine and option documentation
// suffixes.
#include "option-urls.h"
#include "opts-common.h"
#include "opts-diagnostic.h"

#include "build-config.h"
#include "diagnostics/context.h"
#include "portability/join-strings.h"

#include <cstdlib>

namespace {

// A pedwarn counts as a warning here, so one that was raised to an error gets the same option name
// as any other raised warning.
bool warning_kind_p(diagnostics::kind k) {
  return k == diagnostics::kind::warning || k == diagnostics::kind::pedwarn;
}

} // namespace

// Tries the URL table for the given languages first and falls back on the flags in the option's
// own row. An empty result means that no page is known.
maybe_owned_text get_option_url_suffix(size_t code, unsigned lang_mask) {
  if (const char *suffix = option_url_suffix(code, lang_mask))
    return maybe_owned_text::borrowed(suffix);
  // Keeps a code past the end of the table from reading a row that does not exist.
  if (code >= OPTION_COUNT)
    return {};
  // Fortran's own options all sit in one index of the Fortran manual.
  const uint32_t flags = option_table[code].flags;
  // An option shared with C or C++ fails this test and gets no suffix.
  if ((flags & LANG_FORTRAN) && !(flags & (LANG_C | LANG_CXX)))
    return maybe_owned_text::owned(join_strings("zfortran/Error-and-Warning-Options.html", "#index",
                                                option_table[code].option_text, nullptr));
  return {};
}

bool compiler_option_query::enabled_p(option_id option) const {
  return option_is_enabled(size_t(option), m_lang_mask, &m_opts) != 0;
}

maybe_owned_text compiler_option_query::option_name(option_id option, diagnostics::kind orig_kind,
                                                    diagnostics::kind final_kind) const {
  if (option) {
    const char *text = option_table[option].option_text;
    // The + 2 drops the leading "-W", so "-Wunused" raised to an error is named "-Werror=unused".
    if (warning_kind_p(orig_kind) && final_kind == diagnostics::kind::error)
      return maybe_owned_text::owned(
          join_strings(option_table[OPT_Werror_].option_text, text + 2, nullptr));
    return maybe_owned_text::owned(join_strings(text, nullptr));
  }
  // With no option to name, the diagnostic can still be put down to plain -Werror, provided that
  // was requested.
  if ((warning_kind_p(orig_kind) || final_kind == diagnostics::kind::warning) &&
      m_dc.m_warning_as_error_requested)
    return maybe_owned_text::borrowed(option_table[OPT_Werror].option_text);
  return {};
}

maybe_owned_text compiler_option_query::option_url(option_id option) const {
  if (!option)
    return {};
  // Kept in a local because it may own the text that the join below reads.
  maybe_owned_text suffix = get_option_url_suffix(size_t(option), m_lang_mask);
  // Without this test an undocumented option would link to the bare base URL.
  if (!suffix.get())
    return {};
  return maybe_owned_text::owned(join_strings(WOX_DOCUMENTATION_URL, suffix.get(), nullptr));
}
