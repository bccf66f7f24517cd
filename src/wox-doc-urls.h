// Documentation URLs for text that the driver's messages quote: option
// names through the option table, pragmas through a fixed table.
#pragma once

#include "maybe-owned-text.h"
#include "urlifier.h"

#include <cstddef>
#include <memory>

class doc_urlifier : public urlifier {
public:
  explicit doc_urlifier(unsigned lang_mask) : m_lang_mask(lang_mask) {}
  char *url_for_quoted_text(const char *text, size_t length) const override;

private:
  unsigned m_lang_mask;
};

std::unique_ptr<doc_urlifier> make_doc_urlifier(unsigned lang_mask);

// The URL suffix, relative to the manuals' root, of the LENGTH characters
// at TEXT for the languages of LANG_MASK; an empty value when there is none.
maybe_owned_text get_url_suffix_for_quoted_text(const char *text, size_t length,
                                                unsigned lang_mask = 0);
maybe_owned_text get_url_suffix_for_option(const char *text, size_t length, unsigned lang_mask = 0);

// The rows of the quoted-text table, for its consistency test.
struct quoted_text_url {
  const char *quoted_text;
  const char *url_suffix;
};
extern const quoted_text_url quoted_text_urls[];
extern const size_t quoted_text_url_count;
