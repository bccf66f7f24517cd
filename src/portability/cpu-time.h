// CPU time used by the process itself.
#pragma once

#include <cstdint>

// User plus system time, in microseconds.
int64_t cpu_time_microseconds();
