// Finds documentation URLs for quoted text of messages, such as option
// names, so that the printer can make them terminal hyperlinks.
#pragma once

#include <cstddef>

class urlifier {
public:
  virtual ~urlifier() {}
  // A heap URL (freed by the caller with free) for the LENGTH bytes at
  // TEXT, or null when the text has none.
  virtual char *url_for_quoted_text(const char *text, size_t length) const = 0;
};
