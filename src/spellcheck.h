// "Did you mean" suggestions: an edit distance in half units, where a change
// of letter case costs half an edit, a length-dependent cutoff, and the
// search for the closest candidate.
#pragma once

#include "vec.h"

#include <cstddef>
#include <cstdint>

// Distances count half edits: inserting, deleting or substituting a byte and
// swapping two adjacent bytes cost 2; changing only the case of a letter 1.
using edit_distance_t = uint32_t;

edit_distance_t edit_distance(const char *s, size_t length_s, const char *t, size_t length_t);
edit_distance_t edit_distance(const char *s, const char *t);
// The distance when it is at most CAP; otherwise some value above CAP,
// found without finishing the measure.
edit_distance_t edit_distance_within(const char *s, size_t length_s, const char *t, size_t length_t,
                                     edit_distance_t cap);

// The largest distance at which a candidate still counts as a suggestion.
edit_distance_t get_edit_distance_cutoff(size_t goal_length, size_t candidate_length);

// The candidate closest to TARGET within the cutoff, or null (also when
// TARGET itself is a candidate). Among equally close candidates, one that
// ends with "=" wins over the earlier one when TARGET does not end so.
const char *find_closest_string(const char *target, const vec<const char *> *candidates);
