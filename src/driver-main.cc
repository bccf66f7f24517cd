// The main of every driver program: the language library linked beside it
// supplies the hooks.
#include "wox-driver.h"

int main(int argc, char **argv) {
  compiler_driver driver(program_language_driver, false, false);
  return driver.run(argc, const_cast<const char **>(argv));
}
