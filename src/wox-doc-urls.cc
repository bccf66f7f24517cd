// Finds the page of the online manuals for a quoted option or pragma, so
// that messages can turn the quoted text into a hyperlink.
#include "wox-doc-urls.h"

#include "build-config.h"
#include "option-urls.h"
#include "options/option-table.h"
#include "opts-common.h"
#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

// Sorted in strictly ascending byte order: the lookup is a binary search.
constexpr quoted_text_url quoted_text_urls[] = {
    {"#pragma WOX diagnostic", "wox/Diagnostic-Pragmas.html"},
    {"#pragma WOX diagnostic ignored_attributes", "wox/Diagnostic-Pragmas.html"},
    {"#pragma WOX ivdep", "wox/Loop-Specific-Pragmas.html#index-pragma-WOX-ivdep"},
    {"#pragma WOX novector", "wox/Loop-Specific-Pragmas.html#index-pragma-WOX-novector"},
    {"#pragma WOX optimize", "wox/Function-Specific-Option-Pragmas.html#index-pragma-WOX-optimize"},
    {"#pragma WOX pop_options", "wox/Push_002fPop-Macro-Pragmas.html"},
    {"#pragma WOX push_options", "wox/Push_002fPop-Macro-Pragmas.html"},
    {"#pragma WOX reset_options",
     "wox/Function-Specific-Option-Pragmas.html#index-pragma-WOX-reset_005foptions"},
    {"#pragma WOX target", "wox/Function-Specific-Option-Pragmas.html#index-pragma-WOX-target"},
    {"#pragma WOX unroll", "wox/Loop-Specific-Pragmas.html#index-pragma-WOX-unroll-n"},
    {"#pragma WOX visibility", "wox/Visibility-Pragmas.html"},
    {"#pragma WOX visibility pop", "wox/Visibility-Pragmas.html"},
    {"#pragma message", "wox/Diagnostic-Pragmas.html"},
    {"#pragma pack", "wox/Structure-Layout-Pragmas.html"},
    {"#pragma redefine_extname", "wox/Symbol-Renaming-Pragmas.html"},
    {"#pragma scalar_storage_order", "wox/Structure-Layout-Pragmas.html"},
    {"#pragma weak", "wox/Weak-Pragmas.html"},
};

namespace {

// Fails the build on a misplaced or duplicate row, since each text must sort before the next. A
// text that begins another one counts as the smaller, and the search below relies on that.
constexpr bool strictly_ascending() {
  for (size_t i = 1; i < std::size(quoted_text_urls); i++)
    if (!(std::string_view(quoted_text_urls[i - 1].quoted_text) <
          std::string_view(quoted_text_urls[i].quoted_text)))
      return false;
  return true;
}
static_assert(strictly_ascending(), "the quoted-text table must be sorted");

} // namespace

// The header declares the array without a bound, so code elsewhere needs this count to walk the
// rows.
const size_t quoted_text_url_count = std::size(quoted_text_urls);

// Null means there is no page; otherwise the result is a newly allocated string. The suffix stays
// in a local because its text is still read while the URL is put together.
char *doc_urlifier::url_for_quoted_text(const char *text, size_t length) const {
  maybe_owned_text suffix = get_url_suffix_for_quoted_text(text, length, m_lang_mask);
  if (!suffix.get())
    return nullptr;
  return asprintf_or_die("%s%s", WOX_DOCUMENTATION_URL, suffix.get());
}

std::unique_ptr<doc_urlifier> make_doc_urlifier(unsigned lang_mask) {
  return std::make_unique<doc_urlifier>(lang_mask);
}

maybe_owned_text get_url_suffix_for_quoted_text(const char *text, size_t length,
                                                unsigned lang_mask) {
  // Comes first because an empty text has no first character to read.
  if (length == 0)
    return maybe_owned_text();
  // An option that yields no suffix still goes on to the table search.
  if (text[0] == '-') {
    maybe_owned_text suffix = get_url_suffix_for_option(text, length, lang_mask);
    if (suffix.get())
      return suffix;
  }
  std::string_view wanted(text, length);
  size_t low = 0;
  size_t high = std::size(quoted_text_urls);
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    wox_assert(middle < std::size(quoted_text_urls));
    std::string_view row(quoted_text_urls[middle].quoted_text);
    int order = wanted.compare(0, length, row.substr(0, length));
    if (order == 0 && row.size() == length)
      return maybe_owned_text::borrowed(quoted_text_urls[middle].url_suffix);
    if (order <= 0)
      high = middle;
    else
      low = middle + 1;
  }
  return maybe_owned_text();
}

// TEXT must begin with '-' and need not end with a null character, as only LENGTH characters are
// used.
maybe_owned_text get_url_suffix_for_option(const char *text, size_t length, unsigned lang_mask) {
  const char *new_prefix = nullptr;
  std::string option;
  // Only the old prefix is exchanged: with 5 of 12 characters in it, the other 7 follow the new
  // prefix.
  if (const char *old_prefix = find_option_prefix_remapping(text, length, &new_prefix)) {
    size_t old_length = std::strlen(old_prefix);
    wox_assert(old_prefix[0] == '-' && new_prefix[0] == '-' && length >= old_length);
    option = std::string(new_prefix) + std::string(text + old_length, length - old_length);
  } else {
    wox_assert(text[0] == '-');
    option.assign(text, length);
  }
  // The lookup takes the name without its '-', which the assertions above guarantee is there to
  // skip.
  size_t code = find_option_index(option.c_str() + 1, lang_mask);
  if (code >= OPTION_COUNT)
    return maybe_owned_text();
  return get_option_url_suffix(code, lang_mask);
}
