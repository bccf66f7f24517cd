// The built-in macros' state a client may look at: the time stamp every
// date and time macro of a reader uses, and the value of __COUNTER__ (kept
// with the rest of a saved state).
#pragma once

#include <cstdint>
#include <ctime>

struct cpp_preprocessor;

// How the reader's time stamp was obtained.
enum cpp_time_kind : int {
  CPP_TIME_FIXED = -1,   // from the client's source_date_epoch callback
  CPP_TIME_DYNAMIC = -2, // from the clock
  CPP_TIME_UNKNOWN = -3, // the clock failed: errno tells why
};

// The reader's time stamp in *STAMP, obtained once and reused; the result
// is one of cpp_time_kind.
int cpp_get_time(cpp_preprocessor *reader, std::time_t *stamp);

std::uint32_t cpp_counter_value(const cpp_preprocessor *reader);
void cpp_set_counter_value(cpp_preprocessor *reader, std::uint32_t value);
