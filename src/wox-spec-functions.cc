#include "wox-spec-functions.h"

#include "diagnostic-core.h"
#include "opts-common.h"
#include "portability/alloc-or-die.h"

#include <cstdlib>

bool check_offload_targets(const char *name, size_t length) {
  // No offload target is configured: only the empty name passes.
  if (length == 0)
    return true;
  char *target = strndup_or_die(name, length);
  error("WOX is not configured to support %qs as %<-foffload=%> argument", target);
  auto_vec<const char *> candidates;
  candidates.safe_push("default");
  candidates.safe_push("disable");
  char *list = nullptr;
  const char *hint = candidates_list_and_hint(target, &list, candidates);
  if (hint)
    inform(location_t(0), "valid %<-foffload=%> arguments are: %s; did you mean %qs?", list, hint);
  else
    inform(location_t(0), "valid %<-foffload=%> arguments are: %s", list);
  std::free(list);
  std::free(target);
  return false;
}
