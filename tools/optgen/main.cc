// wox-optgen: builds the option tables from the option definition files.
//
//   wox-optgen [--urls URLS] HEADER SOURCE IMPLICATIONS DEFINITION-FILE...
//
// Reads every definition file, derives and checks the table, and writes the
// header, the source and the implied-option code, and with --urls the option
// documentation table.  Any problem is reported as "FILE:LINE: message"
// and ends the generator with status 1, which fails the build.
#include "checks.h"
#include "emit.h"
#include "urls.h"

#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  const char *urls = nullptr;
  if (argc > 2 && std::strcmp(argv[1], "--urls") == 0) {
    urls = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc < 5) {
    std::fprintf(stderr, "usage: wox-optgen [--urls URLS] HEADER SOURCE IMPLICATIONS "
                         "DEFINITION-FILE...\n");
    return 2;
  }
  optgen::definitions defs;
  for (int i = 4; i < argc; i++)
    if (!optgen::read_definitions(argv[i], defs))
      return 1;
  if (!optgen::order_enumerations(defs))
    return 1;
  optgen::option_table table;
  if (!optgen::build_table(defs, table) || !optgen::check_table(table)) {
    std::fprintf(stderr, "wox-optgen: the option definitions are inconsistent\n");
    return 1;
  }
  if (!optgen::write_header(table, argv[1]) || !optgen::write_source(table, argv[2]) ||
      !optgen::write_implications(table, argv[3]) || (urls && !optgen::write_urls(table, urls)))
    return 1;
  return 0;
}
