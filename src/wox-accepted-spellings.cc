// Which option spellings the driver takes as typed: a hint or a completion
// must never name one that the driver then reports as unrecognised. The
// answer comes from the same decoding and the same spec marking that decide
// it for the command line itself.
#include "opts-common.h"
#include "portability/alloc-or-die.h"
#include "wox.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What becomes of one spelling on the command line.
enum class fate { accepted, refused, named_by_specs, known_to_user_specs };

// The argument given to a spelling whose option needs one after it: any
// word will do, since only the switch's name is matched against the specs.
constexpr char placeholder_argument[] = "x";

fate fate_of(const decoded_option &decoded, const char *typed) {
  if (decoded.code == SPECIAL_UNKNOWN) {
    // A "-Wno-" form nobody knows goes to the compilers as it is.
    if (!std::strncmp(typed, "-Wno-", 5) && !(decoded.errors & ERROR_NEGATIVE_REJECTED))
      return fate::named_by_specs;
    return fate::known_to_user_specs;
  }
  if (decoded.code == SPECIAL_REMOVED || decoded.code == SPECIAL_INPUT_FILE)
    return fate::refused;
  if (decoded.code >= OPTION_COUNT)
    return fate::accepted;
  const option_descriptor &row = option_table[decoded.code];
  // The other errors are about the argument, which the user is still to
  // choose: the spelling is judged as if it had a good one.
  if (decoded.errors & ERROR_DISABLED)
    return fate::refused;
  if (decoded.errors & ERROR_WRONG_LANGUAGE)
    return row.reject_driver ? fate::refused : fate::named_by_specs;
  if (!(row.flags & OPTION_DRIVER))
    return fate::accepted;
  switch (driver_switch_storage(decoded.code)) {
  case switch_storage::validated:
  case switch_storage::none:
    return fate::accepted;
  default:
    return fate::named_by_specs;
  }
}

} // namespace

void find_accepted_spellings(const char *const *spellings, size_t count, bool *accepted) {
  // Spellings that only the specs can accept become switches for the
  // length of one marking pass, then go again.
  const int first_trial = n_switches;
  std::vector<size_t> trial_of;
  // The switches point into these until they go.
  std::vector<std::string> texts(count), seconds(count);
  for (size_t i = 0; i < count; ++i) {
    std::string &text = texts[i], &second = seconds[i];
    text = std::string("-") + spellings[i];
    size_t blank = text.find(' ');
    second = blank == std::string::npos ? placeholder_argument : text.substr(blank + 1);
    if (blank != std::string::npos)
      text.resize(blank);
    const char *elements[] = {text.c_str(), second.c_str(), nullptr};
    decoded_option decoded{};
    size_t used = decode_cmdline_option(elements, OPTION_DRIVER, &decoded);
    // A joined option spelled without its argument is judged with one: the
    // completion is there to have one typed after it, and a hint must not
    // send back to the option just refused, less its argument.
    bool joined_bare = decoded.code < OPTION_COUNT &&
                       (option_table[decoded.code].flags & OPTION_JOINED) && decoded.argument &&
                       !*decoded.argument;
    if ((joined_bare || (decoded.errors & ERROR_MISSING_ARGUMENT)) && blank == std::string::npos) {
      text += placeholder_argument;
      elements[0] = text.c_str();
      decoded = decoded_option{};
      used = decode_cmdline_option(elements, OPTION_DRIVER, &decoded);
    }
    // A second word that the option does not take would be an input.
    fate f = blank != std::string::npos && used < 2 ? fate::refused : fate_of(decoded, elements[0]);
    accepted[i] = f == fate::accepted;
    if (f == fate::named_by_specs || f == fate::known_to_user_specs) {
      append_switch(decoded.canonical[0], decoded.canonical_count - 1, decoded.canonical + 1, false,
                    f == fate::named_by_specs);
      trial_of.push_back(i);
    }
  }
  if (trial_of.empty())
    return;
  terminate_switches_and_inputs();
  mark_switches_named_in_specs();
  for (size_t k = 0; k < trial_of.size(); ++k)
    accepted[trial_of[k]] = switches[first_trial + int(k)].validated;
  for (int i = first_trial; i < n_switches; ++i)
    std::free(switches[i].arguments);
  n_switches = first_trial;
  terminate_switches_and_inputs();
  forget_switch_index();
}
