// wox-aarch64-isagen: builds the AArch64 architecture, extension and core
// tables, for the target's option code and for the driver's host
// detection, from the one definition file.
//
//   wox-aarch64-isagen HEADER SOURCE DEFINITION-FILE
//
// Any problem is reported as "FILE:LINE: message" and ends the generator
// with status 1, which fails the build.
#include "emit.h"

#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: wox-aarch64-isagen HEADER SOURCE DEFINITION-FILE\n");
    return 2;
  }
  isagen::definitions defs;
  isagen::model m;
  if (!isagen::read_definitions(argv[3], defs) || !isagen::build_model(defs, m)) {
    std::fprintf(stderr, "wox-aarch64-isagen: the definitions are inconsistent\n");
    return 1;
  }
  if (!isagen::write_header(m, argv[1]) || !isagen::write_source(m, argv[2]))
    return 1;
  return 0;
}
