// Merge sort with the calling convention of the C library's qsort, followed
// by a check that the comparator is consistent on the sorted output.
#pragma once

#include <cstddef>

using sort_comparator = int (*)(const void *, const void *);
using sort_data_comparator = int (*)(const void *, const void *, void *);

// Sorts N elements of SIZE bytes at BASE. Equivalent elements may end up in
// any order.
void sort_array(void *base, size_t n, size_t size, sort_comparator cmp);
void sort_array_with_data(void *base, size_t n, size_t size, sort_data_comparator cmp, void *data);

// As above, but equivalent elements keep their input order.
void stable_sort_array(void *base, size_t n, size_t size, sort_comparator cmp);
void stable_sort_array_with_data(void *base, size_t n, size_t size, sort_data_comparator cmp,
                                 void *data);

// Checks that CMP orders the sorted array at BASE consistently (anti-symmetry,
// transitivity within runs of equivalent elements and against the elements
// after them, with about n log n comparisons). An inconsistency is reported
// as an internal error.
void qsort_check(void *base, size_t n, size_t size, sort_data_comparator cmp, void *data);

// Reports the elements that showed an inconsistency. P3 is null when P1 and
// P2 alone show it; P1 == P2 means P1 did not order before P3.
[[noreturn]] void report_qsort_check_failure(const void *p1, const void *p2, const void *p3,
                                             sort_data_comparator cmp, void *data);
