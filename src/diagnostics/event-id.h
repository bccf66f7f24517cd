// The index of an event on an execution path, shown one-based as "(N)".
#pragma once

#include <cstdint>

namespace diagnostics {

class event_id {
public:
  static constexpr int32_t none = -1;

  constexpr event_id() : m_index(none) {}
  constexpr explicit event_id(int32_t index) : m_index(index) {}

  constexpr bool known_p() const { return m_index != none; }
  constexpr int32_t zero_based() const { return m_index; }
  constexpr int32_t one_based() const { return m_index + 1; }

  friend constexpr bool operator==(event_id a, event_id b) { return a.m_index == b.m_index; }

private:
  int32_t m_index;
};

} // namespace diagnostics
