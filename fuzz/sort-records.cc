// The record sort on any keys in any order: the result must be sorted and
// hold the same records as before. Each record is a one-byte key (few
// values, so that ties abound) and its position, which tells equal keys
// apart; the key's bits may also be masked down to make longer runs.
#include "backtrace/sort-records.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct record {
  uint8_t key;
  uint32_t position;
};

int compare_keys(const void *a, const void *b) {
  const uint8_t left = static_cast<const record *>(a)->key;
  const uint8_t right = static_cast<const record *>(b)->key;
  return left < right ? -1 : left > right;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  const uint8_t mask = data[0];
  std::vector<record> records;
  for (size_t i = 1; i < size; ++i)
    records.push_back({uint8_t(data[i] & mask), uint32_t(i)});
  std::vector<record> expected = records;
  framewalk::sort_records(records.data(), records.size(), sizeof(record), compare_keys);
  std::stable_sort(expected.begin(), expected.end(),
                   [](const record &a, const record &b) { return a.key < b.key; });
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].key != expected[i].key)
      std::abort();
  // The same records: sorted by position, both lists agree.
  auto by_position = [](const record &a, const record &b) { return a.position < b.position; };
  std::sort(records.begin(), records.end(), by_position);
  std::sort(expected.begin(), expected.end(), by_position);
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].position != expected[i].position || records[i].key != expected[i].key)
      std::abort();
  return 0;
}
