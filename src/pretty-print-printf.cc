// The variadic formatting entry points.
#include "pretty-print.h"

#include "wox-assert.h"

#include <cerrno>

// Each entry point reads errno before anything else can change it, so that
// %m prints the caller's error.

static void format_and_print(text_printer *pp, const urlifier *url, const char *format, va_list *ap,
                             int err_no) {
  // The va_list is passed by address, so formatting advances the entry point's own list.
  format_call_info info = {format, ap, err_no, nullptr, nullptr};
  pp_format(pp, &info);
  pp_output_formatted_text(pp, url);
}

void pp_printf(text_printer *pp, const char *format, ...) {
  const int err_no = errno;
  va_list ap;
  va_start(ap, format);
  format_and_print(pp, nullptr, format, &ap, err_no);
  va_end(ap);
}

void pp_printf_urlified(text_printer *pp, const urlifier *url, const char *format, ...) {
  const int err_no = errno;
  va_list ap;
  va_start(ap, format);
  format_and_print(pp, url, format, &ap, err_no);
  va_end(ap);
}

// The count only selects the format. To appear in the message it must be passed again among the
// variadic arguments, which start after PLURAL.
void pp_printf_plural(text_printer *pp, uint64_t count, const char *singular, const char *plural,
                      ...) {
  const char *format = ngettext_fallback(singular, plural, count);
  const int err_no = errno;
  va_list ap;
  va_start(ap, plural);
  format_and_print(pp, nullptr, format, &ap, err_no);
  va_end(ap);
}

// Formatting switches wrapping and prefixes off for itself but restores what it found, so they are
// switched off here around both steps to cover the printing as well. The caller keeps ownership of
// the va_list in INFO and ends it.
void pp_format_unwrapped(text_printer *pp, format_call_info *info) {
  wox_assert(info);
  const prefixing_rule saved_rule = pp->m_prefixing_rule;
  const int32_t saved_cutoff = pp->m_line_cutoff;
  pp->m_prefixing_rule = prefixing_rule::never;
  pp->m_line_cutoff = 0;
  pp_format(pp, info);
  pp_output_formatted_text(pp);
  pp->m_prefixing_rule = saved_rule;
  pp->m_line_cutoff = saved_cutoff;
}

void pp_print_verbatim(text_printer *pp, const char *format, ...) {
  const int err_no = errno;
  va_list ap;
  va_start(ap, format);
  format_call_info info = {format, &ap, err_no, nullptr, nullptr};
  // Runs before va_end because the arguments are read through the pointer in the call info.
  pp_format_unwrapped(pp, &info);
  va_end(ap);
}
