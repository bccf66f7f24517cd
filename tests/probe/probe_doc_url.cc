// The driver's doc-url and outputs-equal subcommands.
// Words and output: docs/probe.md, section "Driver".
#include "probe.h"

#include "wox-crash-report.h"
#include "wox-doc-urls.h"

#include <cstdio>
#include <cstring>

PROBE_NAMED_COMMAND(doc_url, "doc-url", "TEXT") {
  if (args.size() != 1)
    return probe::usage_error("doc-url");
  maybe_owned_text suffix = get_url_suffix_for_quoted_text(args[0], std::strlen(args[0]));
  // A null suffix prints "(none)", while an empty one would print an empty line.
  std::printf("%s\n", suffix.get() ? suffix.get() : "(none)");
  return 0;
}

// The answer is in the printed word; the exit status is 0 for "different" as well as for "equal".
PROBE_NAMED_COMMAND(outputs_equal, "outputs-equal", "A B") {
  if (args.size() != 2)
    return probe::usage_error("outputs-equal");
  std::printf("%s\n", outputs_equal_ignoring_addresses(args[0], args[1]) ? "equal" : "different");
  return 0;
}
