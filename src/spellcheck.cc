#include "spellcheck.h"

#include "portability/alloc-or-die.h"
#include "portability/char-classes.h"
#include "wox-assert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

edit_distance_t edit_distance(const char *s, size_t length_s, const char *t, size_t length_t) {
  if (length_s == 0)
    return edit_distance_t(2 * length_t);
  if (length_t == 0)
    return edit_distance_t(2 * length_s);

  // Three rows over s: two back (for transpositions), previous and current.
  const size_t width = length_s + 1;
  auto *rows = static_cast<edit_distance_t *>(calloc_or_die(3 * width, sizeof(edit_distance_t)));
  edit_distance_t *two_back = rows, *previous = rows + width, *current = rows + 2 * width;
  for (size_t j = 0; j < width; j++)
    previous[j] = edit_distance_t(2 * j);

  for (size_t i = 0; i < length_t; i++) {
    const unsigned char ti = t[i];
    current[0] = edit_distance_t(2 * (i + 1));
    for (size_t j = 0; j < length_s; j++) {
      const unsigned char sj = s[j];
      edit_distance_t cost = 2;
      if (sj == ti)
        cost = 0;
      else if (char_to_lower(sj) == char_to_lower(ti))
        cost = 1;
      edit_distance_t best = std::min({current[j] + 2, previous[j + 1] + 2, previous[j] + cost});
      if (i > 0 && j > 0 && sj == (unsigned char)t[i - 1] && (unsigned char)s[j - 1] == ti)
        best = std::min(best, two_back[j - 1] + 2);
      current[j + 1] = best;
    }
    // Rotate: the oldest row is reused as the next current one.
    edit_distance_t *oldest = two_back;
    two_back = previous;
    previous = current;
    current = oldest;
  }
  const edit_distance_t result = previous[length_s];
  std::free(rows);
  return result;
}

edit_distance_t edit_distance(const char *s, const char *t) {
  return edit_distance(s, std::strlen(s), t, std::strlen(t));
}

edit_distance_t get_edit_distance_cutoff(size_t goal_length, size_t candidate_length) {
  const size_t longer = std::max(goal_length, candidate_length);
  const size_t shorter = std::min(goal_length, candidate_length);
  if (longer <= 1)
    return 0;
  if (longer - shorter >= 2)
    return edit_distance_t((2 * (longer + 2)) / 3);
  if (longer == 2)
    return 2;
  return edit_distance_t(2 * (longer / 3));
}

namespace {

bool ends_with_equals(const char *text, size_t length) {
  return length > 0 && text[length - 1] == '=';
}

} // namespace

const char *find_closest_string(const char *target, const vec<const char *> *candidates) {
  wox_assert(target != nullptr);
  wox_assert(candidates != nullptr);
  const size_t target_length = std::strlen(target);
  const bool target_ends_with_equals = ends_with_equals(target, target_length);

  const char *best = nullptr;
  edit_distance_t best_distance = UINT32_MAX;
  size_t best_length = 0;
  for (const char *candidate : *candidates) {
    wox_assert(candidate != nullptr);
    const size_t length = std::strlen(candidate);
    const size_t length_difference =
        length > target_length ? length - target_length : target_length - length;
    // Candidates that cannot come closer than the best are not measured.
    if (length_difference >= best_distance ||
        length_difference > get_edit_distance_cutoff(target_length, length))
      continue;
    const edit_distance_t distance = edit_distance(target, target_length, candidate, length);
    const bool better =
        distance < best_distance || (distance == best_distance && !target_ends_with_equals &&
                                     ends_with_equals(candidate, length));
    if (better) {
      best = candidate;
      best_distance = distance;
      best_length = length;
    }
  }
  if (best && best_distance > get_edit_distance_cutoff(target_length, best_length))
    return nullptr;
  if (best_distance == 0)
    return nullptr;
  return best;
}
