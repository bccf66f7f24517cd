#include "spellcheck.h"

#include "portability/alloc-or-die.h"
#include "portability/char-classes.h"
#include "wox-assert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

edit_distance_t edit_distance_within(const char *s, size_t length_s, const char *t, size_t length_t,
                                     edit_distance_t cap) {
  if (length_s == 0)
    return edit_distance_t(2 * length_t);
  if (length_t == 0)
    return edit_distance_t(2 * length_s);

  // Three rows over s: two back (for transpositions), previous and current.
  // Option names are short: their rows fit on the stack.
  const size_t width = length_s + 1;
  edit_distance_t local[3 * 128];
  edit_distance_t *rows =
      3 * width <= std::size(local)
          ? local
          : static_cast<edit_distance_t *>(malloc_or_die(3 * width * sizeof(edit_distance_t)));
  edit_distance_t *two_back = rows, *previous = rows + width, *current = rows + 2 * width;
  for (size_t j = 0; j < width; j++)
    previous[j] = edit_distance_t(2 * j);
  edit_distance_t previous_least = 0;

  bool past_cap = false;
  for (size_t i = 0; i < length_t; i++) {
    const unsigned char ti = t[i];
    current[0] = edit_distance_t(2 * (i + 1));
    edit_distance_t least = current[0];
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
      least = std::min(least, best);
    }
    // Every later cell comes from cells of the two rows before it, plus
    // nothing negative: past the cap, the distance cannot come back.
    if (std::min(least, previous_least) > cap) {
      past_cap = true;
      break;
    }
    previous_least = least;
    // Rotate: the oldest row is reused as the next current one.
    edit_distance_t *oldest = two_back;
    two_back = previous;
    previous = current;
    current = oldest;
  }
  const edit_distance_t result = past_cap ? cap + 1 : previous[length_s];
  if (rows != local)
    std::free(rows);
  return result;
}

edit_distance_t edit_distance(const char *s, size_t length_s, const char *t, size_t length_t) {
  return edit_distance_within(s, length_s, t, length_t, UINT32_MAX - 1);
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

size_t length_difference(size_t a, size_t b) {
  return a > b ? a - b : b - a;
}

// How many bytes of the goal, letters taken without their case, a text has
// in common with it, whatever their order: every byte of either beyond
// those needs an edit of its own, whatever else the edits do (changing a
// letter's case and swapping two bytes change none of them).
class byte_counts {
public:
  explicit byte_counts(const char *goal, size_t length) {
    for (size_t i = 0; i < length; i++)
      m_goal[char_to_lower(static_cast<unsigned char>(goal[i]))]++;
  }
  size_t common_with(const char *text, size_t length) {
    size_t common = 0;
    for (size_t i = 0; i < length; i++)
      if (m_goal[char_to_lower(static_cast<unsigned char>(text[i]))]-- > 0)
        common++;
    for (size_t i = 0; i < length; i++)
      m_goal[char_to_lower(static_cast<unsigned char>(text[i]))]++;
    return common;
  }

private:
  int m_goal[256] = {};
};

// Whether one edit, with every byte compared exactly, makes T of S
// (lengths within one of each other): a substitution, an insertion, a
// deletion or a swap of two adjacent bytes.  Their distance is then at most
// 2, a bound that lets the search skip all but the nearest candidates.
bool one_edit_apart(const char *s, size_t length_s, const char *t, size_t length_t) {
  if (length_s > length_t)
    return one_edit_apart(t, length_t, s, length_s);
  size_t i = 0;
  while (i < length_s && s[i] == t[i])
    i++;
  if (length_s < length_t) // T has one byte more, at I
    return std::memcmp(s + i, t + i + 1, length_s - i) == 0;
  if (i == length_s)
    return true;
  const size_t rest = length_s - i - 1;
  if (std::memcmp(s + i + 1, t + i + 1, rest) == 0)
    return true;
  return rest > 0 && s[i] == t[i + 1] && s[i + 1] == t[i] &&
         std::memcmp(s + i + 2, t + i + 2, rest - 1) == 0;
}

// Reused from one search to the next.
std::vector<size_t> &candidate_lengths() {
  static auto &s_lengths = *new std::vector<size_t>;
  return s_lengths;
}

} // namespace

const char *find_closest_string(const char *target, const vec<const char *> *candidates) {
  wox_assert(target != nullptr);
  wox_assert(candidates != nullptr);
  const size_t target_length = std::strlen(target);
  const bool target_ends_with_equals = ends_with_equals(target, target_length);

  // A candidate whose distance passes every cutoff a candidate within its
  // own cutoff could have never comes before such a one; were it the
  // closest of all, the answer would be none either way.  So no distance
  // past the greatest of those cutoffs needs measuring exactly.
  // And the closest candidate is no farther than any other: a candidate
  // one edit away (a typo of a real option, most often) bounds every
  // distance worth measuring by 2 from the start, however late it comes.
  std::vector<size_t> &lengths = candidate_lengths();
  lengths.clear();
  edit_distance_t greatest_cutoff = 0;
  edit_distance_t bound = UINT32_MAX;
  for (const char *candidate : *candidates) {
    wox_assert(candidate != nullptr);
    const size_t length = std::strlen(candidate);
    lengths.push_back(length);
    const size_t difference = length_difference(length, target_length);
    const edit_distance_t cutoff = get_edit_distance_cutoff(target_length, length);
    if (2 * difference <= cutoff)
      greatest_cutoff = std::max(greatest_cutoff, cutoff);
    if (bound > 2 && difference <= 1 && one_edit_apart(target, target_length, candidate, length))
      bound = 2;
  }

  byte_counts goal_bytes(target, target_length);
  const char *best = nullptr;
  edit_distance_t best_distance = UINT32_MAX;
  size_t best_length = 0;
  for (unsigned i = 0; i < candidates->length(); i++) {
    const char *candidate = (*candidates)[i];
    const size_t length = lengths[i];
    const bool wins_ties = !target_ends_with_equals && ends_with_equals(candidate, length);
    // The farthest this candidate may be and still be the closest so far.
    edit_distance_t cap = std::min({greatest_cutoff, bound, best_distance - (wins_ties ? 0 : 1)});
    if (best_distance == 0 && !wins_ties)
      continue;
    // Each byte of difference in length costs a whole edit, and so does
    // each byte either has beyond those they share.
    if (2 * length_difference(length, target_length) > cap)
      continue;
    const size_t common = goal_bytes.common_with(candidate, length);
    if (2 * (std::max(length, target_length) - common) > cap)
      continue;
    const edit_distance_t distance =
        edit_distance_within(target, target_length, candidate, length, cap);
    if (distance > cap)
      continue;
    const bool better = distance < best_distance || (distance == best_distance && wins_ties);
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
