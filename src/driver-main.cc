// z++: the compiler driver with the C++ language driver.
#include "cp/z++spec.h"
#include "wox-driver.h"

int main(int argc, char **argv) {
  compiler_driver driver(cplus::binding, false, false);
  return driver.run(argc, const_cast<const char **>(argv));
}
