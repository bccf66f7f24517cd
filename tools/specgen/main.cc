// wox-specgen: builds the driver's built-in specs and compilers table from
// the spec definition files.
//
//   wox-specgen HEADER SOURCE DEFINITION-FILE...
//
// Problems are reported as "FILE:LINE: message" and end the generator with
// status 1, which fails the build.
#include "checks.h"
#include "emit.h"

#include <cstdio>

int main(int argc, char **argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: wox-specgen HEADER SOURCE DEFINITION-FILE...\n");
    return 2;
  }
  specgen::definitions defs;
  for (int i = 3; i < argc; i++)
    if (!specgen::read_definitions(argv[i], defs))
      return 1;
  if (!specgen::check_definitions(defs))
    return 1;
  return specgen::write_header(defs, argv[1]) && specgen::write_source(defs, argv[2]) ? 0 : 1;
}
