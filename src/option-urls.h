// Where the online manuals document each option.
#pragma once

#include "maybe-owned-text.h"

#include <cstddef>

// The documentation page of option CODE for the languages of LANG_MASK,
// relative to WOX_DOCUMENTATION_URL, or null.  Generated from the option
// definitions.
const char *option_url_suffix(size_t code, unsigned lang_mask);

// option_url_suffix, falling back for options of Fortran alone (not of C or
// C++) to an owned suffix on the Fortran warning page.
maybe_owned_text get_option_url_suffix(size_t code, unsigned lang_mask);
