// Test cases that carry a name print as that name: the test list, and so
// the CTest names made from it, then shows the name after "GetParam() = "
// rather than the case's bytes, pointers included, which differ from one
// build to the next.  A file brings the printer into the namespace of its
// cases with "using named_cases::PrintTo;".
#pragma once

#include <ostream>

namespace named_cases {

template <class test_case>
requires requires(const test_case &c, std::ostream &os) {
  os << c.name;
}
void PrintTo(const test_case &c, std::ostream *os) {
  *os << c.name;
}

} // namespace named_cases
