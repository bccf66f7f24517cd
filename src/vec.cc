#include "vec.h"

uint32_t calculate_allocation_1(uint32_t allocated, uint32_t desired) {
  wox_assert(allocated < desired);
  uint32_t count;
  if (allocated == 0)
    count = 4;
  else if (allocated <= 15)
    count = allocated * 2;
  else
    count = allocated * 3 / 2; // 32-bit arithmetic; a wrapped value is raised below
  return count < desired ? desired : count;
}
