// The compare-debug machinery of the specs: the dump option and the random
// seed that both compilations share, so that their dumps can be compared
// byte for byte.
#include "wox-compare-debug.h"
#include "diagnostic-core.h"
#include "portability/alloc-or-die.h"
#include "wox-assert.h"
#include "wox-dump-names.h"
#include "wox-spec-function-impls.h"
#include "wox-spec-functions.h"
#include "wox-spec.h"
#include "wox-specs.h"
#include "wox.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/time.h>
#include <unistd.h>

namespace {

// Entry 0 is the first compilation's name and entry 1 the second's. Each is null or a heap string
// owned here, freed when it is replaced or forgotten.
char *dump_names[2];

// "%#lx" of a 64-bit value: at most 18 characters.
char random_seed[19];

// Zero doubles as the sign of failure: a failed open, a short read or a drawn zero all fall back
// to the time in milliseconds mixed with the process id.
uint64_t draw_seed() {
  uint64_t value = 0;
  int fd = open("/dev/urandom", O_RDONLY);
  if (fd >= 0) {
    if (read(fd, &value, sizeof value) != ssize_t(sizeof value))
      value = 0;
    close(fd);
  }
  if (value == 0) {
    timeval now;
    gettimeofday(&now, nullptr);
    value = uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_usec) / 1000;
    value ^= uint64_t(getpid());
  }
  return value;
}

// The last word that evaluating SPEC and then " " gives, or null when it
// gives none.
char *last_word_of(const char *spec) {
  if (evaluate_spec(spec, nullptr) < 0 || do_spec_1(" ", false, nullptr) < 0)
    return nullptr;
  if (spec_argument_vector.empty())
    return nullptr;
  // A copy, because the words last only until the next evaluation; the caller frees it.
  return strdup_or_die(spec_argument_vector.back());
}

} // namespace

void forget_compare_debug_dumps() {
  for (char *&name : dump_names) {
    std::free(name);
    name = nullptr;
  }
}

const char *compare_debug_dump_name(int which) {
  return dump_names[which];
}

const char *compare_debug_random_seed() {
  return random_seed;
}

maybe_owned_text compare_debug_dump_opt_spec_function(int argc, const char *const *) {
  if (argc != 0)
    fatal_error(0, "too many arguments to %%:compare-debug-dump-opt");
  char *user_name = last_word_of("%{fdump-final-insns=*:%*}");
  char *name;
  std::string result;
  // A name other than "." is kept as given and adds no dump option to the result. For "." or no
  // option, a name is made below and passed on quoted.
  if (user_name && std::strcmp(user_name, ".")) {
    if (compare_debug == 0) {
      std::free(user_name);
      return maybe_owned_text();
    }
    name = user_name;
  } else {
    const char *spec;
    if (user_name)
      spec = "%B.zkd";
    else if (compare_debug == 0)
      return maybe_owned_text();
    else
      spec = "%{!save-temps*:%g.zkd}%{save-temps*:%B.zkd}";
    std::free(user_name);
    name = last_word_of(spec);
    wox_assert(name);
    char *quoted = quote_spec_argument(name);
    result = std::string("-fdump-final-insns=") + quoted;
    std::free(quoted);
  }
  // A negative compare_debug marks the second compilation, which reuses the stored seed instead of
  // drawing one.
  int which = compare_debug >= 0 ? 0 : 1;
  std::free(dump_names[which]);
  dump_names[which] = name;
  if (compare_debug >= 0)
    std::snprintf(random_seed, sizeof random_seed, "%#" PRIx64, draw_seed());
  // A seed of 0x1f puts "%{!frandom-seed=*:-frandom-seed=0x1f} " before the dump option, so a seed
  // the user gave takes precedence.
  if (random_seed[0])
    result = std::string("%{!frandom-seed=*:-frandom-seed=") + random_seed + "} " + result;
  // Cleared only once the result holds the seed, which ends its use with the second compilation.
  if (compare_debug < 0)
    random_seed[0] = '\0';
  return maybe_owned_text::owned(strdup_or_die(result.c_str()));
}
