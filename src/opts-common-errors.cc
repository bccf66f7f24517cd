// Reports of the errors that decoding records in a decoded option.
#include "opts-common.h"

#include "diagnostic-core.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "spellcheck.h"
#include "wox-assert.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// An element of a comma-separated list.
struct list_element {
  // Points into the option's argument, so no NUL marks the element's end: in "a,b" the first
  // element has this text and length 1.
  const char *text;
  size_t length;
};

const char *element_copy(const list_element &e) {
  return static_cast<const char *>(obstack_copy_terminated(&opts_obstack, e.text, e.length));
}

// Scans an enumerated list again to find what made it bad: an empty or
// unknown element (stored in *BAD, true returned with *DUPLICATE false), or
// the two elements of one exclusive set (true, *DUPLICATE true).  False
// when the list is fine after all.
bool find_bad_enum_element(const option_descriptor &option, const char *argument,
                           unsigned lang_mask, list_element *bad, bool *duplicate,
                           list_element *first, list_element *second) {
  const enum_value *values = enum_table[option.enum_index].values;
  // Walks the list with USED as the sets already taken. Returns 0 when it reaches the end without
  // trouble, 1 with the offending element in OUT_BAD, or 2 with the element whose set was already
  // taken in MEETS.
  auto scan = [&](uint64_t used, list_element *out_bad, list_element *meets) {
    for (const char *p = argument;;) {
      const char *comma = std::strchr(p, ',');
      list_element e{p, comma ? size_t(comma - p) : std::strlen(p)};
      int value;
      // Length 0 would make lookup_enum_value read up to the NUL, so an empty element, as in
      // "a,,b", is declared bad without a lookup.
      int index = e.length ? lookup_enum_value(values, e.text, e.length, &value, lang_mask) : -1;
      if (index < 0) {
        *out_bad = e;
        return 1;
      }
      unsigned set = values[index].flags >> ENUM_SET_SHIFT;
      // Sets count from 1, so set 3 uses bit 1 << 2; the range test keeps the shift defined.
      if (option.variable_value == 1 && set >= 1 && set <= 64) {
        uint64_t bit = uint64_t(1) << (set - 1);
        if (used & bit) {
          *meets = e;
          return 2;
        }
        used |= bit;
      }
      if (!comma)
        return 0;
      p = comma + 1;
    }
  };
  *duplicate = false;
  int found = scan(0, bad, second);
  if (found != 2)
    return found == 1;
  // Start again with only the repeated set marked: the first element that
  // meets it is the set's first occurrence.
  int value;
  int index = lookup_enum_value(values, second->text, second->length, &value, lang_mask);
  unsigned set = values[index].flags >> ENUM_SET_SHIFT;
  // For "a,b,c" with a and c in one set, the first scan stops at c. This one starts with that set
  // marked and stops at a.
  scan(uint64_t(1) << (set - 1), bad, first);
  *duplicate = true;
  return true;
}

void report_bad_enum(location_t loc, const option_descriptor &option, const char *opt,
                     const char *argument, unsigned lang_mask) {
  const enum_descriptor &e = enum_table[option.enum_index];
  group_scope group;
  if (e.unknown_value_message)
    error_at(loc, e.unknown_value_message, argument);
  else
    error_at(loc, "unrecognized argument in option %qs", opt);
  auto_vec<const char *> candidates;
  // Driver values are skipped under the same test that lookup_enum_value applies, so the hint does
  // not suggest a value that would be refused again.
  for (const enum_value *v = e.values; v->value_text; v++)
    if (!(v->flags & ENUM_DRIVER_ONLY) || (lang_mask & OPTION_DRIVER))
      candidates.safe_push(v->value_text);
  char *list;
  const char *hint = candidates_list_and_hint(argument, &list, candidates);
  if (hint)
    inform(loc, "valid arguments to %qs are: %s; did you mean %qs?", option.option_text, list,
           hint);
  else
    inform(loc, "valid arguments to %qs are: %s", option.option_text, list);
  std::free(list);
}

} // namespace

const char *candidates_list_and_hint(const char *argument, char **list,
                                     const vec<const char *> &candidates) {
  // Without candidates the buffer would have no bytes and p[-1] below would write before it.
  wox_assert(!candidates.is_empty());
  size_t length = 0;
  // Counts one blank per candidate, the last of which becomes the NUL: "on" and "off" take 3 + 4 =
  // 7 bytes and give "on off".
  for (const char *c : candidates)
    length += std::strlen(c) + 1;
  char *text = static_cast<char *>(malloc_or_die(length));
  char *p = text;
  for (const char *c : candidates) {
    size_t n = std::strlen(c);
    std::memcpy(p, c, n);
    p += n;
    *p++ = ' ';
  }
  p[-1] = '\0';
  *list = text;
  return find_closest_string(argument, &candidates);
}

// Reports one error even if ERRORS has several bits; the order of the tests decides which. False
// means nothing was reported, as for ERROR_WRONG_LANGUAGE alone, and leaves the rest to the
// caller.
bool cmdline_handle_error(location_t loc, const option_descriptor *option, const char *opt,
                          const char *argument, int errors, unsigned lang_mask) {
  if (errors & ERROR_DISABLED) {
    error_at(loc, "command-line option %qs is not supported by this configuration", opt);
    return true;
  }
  if (errors & ERROR_MISSING_ARGUMENT) {
    if (option->missing_argument_message)
      error_at(loc, option->missing_argument_message, opt);
    else
      error_at(loc, "missing argument to %qs", opt);
    return true;
  }
  if (errors & ERROR_BAD_INTEGER) {
    if (option->byte_size)
      error_at(loc,
               "argument to %qs should be a non-negative integer optionally followed by a size "
               "unit",
               option->option_text);
    else
      error_at(loc, "argument to %qs should be a non-negative integer", option->option_text);
    return true;
  }
  if (errors & ERROR_OUT_OF_RANGE) {
    error_at(loc, "argument to %qs is not between %d and %d", option->option_text,
             option->range_min, option->range_max);
    return true;
  }
  if (errors & ERROR_BAD_ENUM_SET) {
    list_element bad{}, first{}, second{};
    bool duplicate;
    // The list error becomes either the duplicate report below or a plain ERROR_BAD_ENUM about the
    // single bad element, which the last test then reports with the valid arguments.
    errors &= ~ERROR_BAD_ENUM_SET;
    if (find_bad_enum_element(*option, argument, lang_mask, &bad, &duplicate, &first, &second)) {
      if (!duplicate) {
        errors |= ERROR_BAD_ENUM;
        argument = element_copy(bad);
      } else {
        group_scope group;
        error_at(loc, "invalid argument in option %qs", opt);
        // Equal texts are one value given twice, as in "a,a"; different texts are two values of
        // one set.
        if (first.length == second.length && !std::strncmp(first.text, second.text, first.length))
          inform(loc, "%qs specified multiple times in the same option", element_copy(first));
        else
          inform(loc, "%qs is mutually exclusive with %qs and cannot be specified together",
                 element_copy(first), element_copy(second));
        return true;
      }
    }
  }
  if (errors & ERROR_BAD_ENUM) {
    report_bad_enum(loc, *option, opt, argument, lang_mask);
    return true;
  }
  return false;
}
