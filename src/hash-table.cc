/*
 * Holds what all hash_table instantiations share: prime size selection, the verification limit and
 * the fatal mismatch report.
 */
#include "hash-table.h"

#include <cstdio>

uint32_t hash_table_verification_limit = 0;

uint32_t hash_table_higher_prime_index(uint64_t n) {
  // expand asks for 2 * live, so resizing with more than 2147483645 live entries fails here.
  wox_assert(n <= hashtab_primes[hashtab_prime_count - 1].prime);
  return hashtab_prime_index(n);
}

void hashtab_chk_error() {
  std::fputs("hash table checking failed: equal operator returns true for a pair of values "
             "with a different hash value\n",
             stderr);
  report_assertion_failure(__FILE__, __LINE__, __func__);
}
