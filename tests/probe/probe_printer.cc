// Subcommands for the text printer, colours and hyperlink formats.
#include "probe.h"

#include "diagnostics/color.h"

#include <cstdio>
#include <cstring>

using namespace diagnostics;

// colors [never|always|auto]: the colour and hyperlink decisions for the
// current environment, taken as if standard error were a terminal (the rule
// defaults to auto). Prints "color=on" or "color=off", then one NAME=SGR line
// per colour with the SGR parameters of its start sequence, then
// "url-format=N" (0 none, 1 ST, 2 BEL).
PROBE_COMMAND(colors, "[never|always|auto]") {
  if (args.size() > 1)
    return probe::usage_error("colors");
  int rule = 2;
  if (args.size() == 1) {
    if (strcmp(args[0], "never") == 0)
      rule = 0;
    else if (strcmp(args[0], "always") == 0)
      rule = 1;
    else if (strcmp(args[0], "auto") != 0)
      return probe::usage_error("colors");
  }

  const bool color = colorize_init(static_cast<color_rule>(rule), true);
  const url_format urls = determine_url_format(static_cast<url_rule>(rule), true);
  printf("color=%s\n", color ? "on" : "off");
  const color_dict &dict = *get_color_dict();
  const size_t prefix = strlen(SGR_START), suffix = strlen(SGR_END);
  for (size_t i = 0; i < dict.size(); i++) {
    const char *start = dict[i].start;
    printf("%s=%.*s\n", dict[i].name, static_cast<int>(strlen(start) - prefix - suffix),
           start + prefix);
  }
  printf("url-format=%d\n", static_cast<int>(urls));
  return 0;
}
