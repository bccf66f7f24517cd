#include "wox-end-additions.h"

#include "wox.h"

#include <algorithm>
#include <vector>

namespace {

// Where the inputs an option of the user's gave sit, FIRST to END - 1,
// while it is read in its place; an option read elsewhere (moved to the
// end) or never read has no place.
struct place {
  int first = -1;
  int end = -1;
};
// Indexed by the option's origin (wox.h).
std::vector<place> places;

struct moved_option {
  unsigned origin;
  int first;
  int end;
};

// What the language driver's additions at the end did: the inputs and
// switches they added, the options of the user's among them, the -x
// language in force before them, and how many libraries it made there.
struct end_additions_effect {
  int first_input = 0;
  int end_input = 0;
  int first_switch = 0;
  int end_switch = 0;
  const char *language = nullptr;
  int language_input_count = -1;
  unsigned language_origin = 0;
  int made_libraries = 0;
  std::vector<moved_option> moved;
};
end_additions_effect end_effect;

// The origin of the option that set the -x language in force: an input
// put back before it counts towards the inputs that came before it.
unsigned language_origin;

// The options of the user's taken back from the end, with their inputs.
struct taken_back_option {
  unsigned origin;
  std::vector<input_file_entry> inputs;
};
std::vector<taken_back_option> taken_back;

// The inputs that followed the additions (the hardening's words to the
// linker, a built-in self spec's): they follow the words too.
std::vector<input_file_entry> following;

unsigned language_end_additions() {
  auto count = active_language_driver->end_additions;
  return count ? count() : 0;
}

const unsigned *language_origins() {
  auto origins = active_language_driver->option_origins;
  return origins ? origins() : nullptr;
}

void note_end_additions_start() {
  end_effect = {
      n_infiles,       n_infiles, n_switches, n_switches, spec_language, last_language_input_count,
      language_origin, 0,         {}};
}

// Where the inputs of the option ORIGIN go in its place: after those of
// the nearest earlier option read in its place.
int place_of(unsigned origin) {
  for (unsigned o = std::min<size_t>(origin, places.size()); o-- > 1;)
    if (places[o].first >= 0)
      return places[o].end;
  return 0;
}

// COUNT inputs came in (or went, when negative) at the place of ORIGIN:
// the places of later options, and the inputs before a later -x, move on.
void shift_after(unsigned origin, int count) {
  for (size_t o = origin + 1; o < places.size(); o++)
    if (places[o].first >= 0) {
      places[o].first += count;
      places[o].end += count;
    }
  if (language_origin > origin && last_language_input_count >= 0)
    last_language_input_count += count;
}

} // namespace

void forget_language_driver_places() {
  places.clear();
  following.clear();
  end_effect = {};
  language_origin = 0;
  taken_back.clear();
}

void read_language_driver_options(unsigned count, decoded_option *decoded,
                                  void (*read_other)(decoded_option &), bool self_spec) {
  const unsigned *origins = language_origins();
  unsigned end_start = count - std::min(count - 1, language_end_additions());
  for (unsigned i = 1; i < count; i++) {
    if (i == end_start)
      note_end_additions_start();
    int before = n_infiles;
    if (decoded[i].code == SPECIAL_INPUT_FILE)
      append_input(decoded[i].argument, spec_language, decoded[i].mask & OPTION_DRIVER);
    else
      read_other(decoded[i]);
    unsigned origin = origins ? origins[i] : 0;
    if (i >= end_start) {
      if (origin)
        end_effect.moved.push_back({origin, before, n_infiles});
      else if (decoded[i].code == OPT_l && origins)
        end_effect.made_libraries++;
    } else if (origin) {
      if (places.size() <= origin)
        places.resize(origin + 1);
      places[origin] = {before, n_infiles};
      if (decoded[i].code == OPT_x)
        language_origin = origin;
    }
  }
  if (end_start >= count)
    note_end_additions_start();
  end_effect.end_input = n_infiles;
  end_effect.end_switch = n_switches;
  if (self_spec) {
    // The command line's were counted as the language driver made them.
    added_libraries += end_effect.made_libraries;
    insert_inputs(n_infiles, following.data(), int(following.size()));
    following.clear();
  }
}

void take_back_end_additions() {
  taken_back.clear();
  for (const moved_option &m : end_effect.moved)
    taken_back.push_back({m.origin, {infiles + m.first, infiles + m.end}});
  following.assign(infiles + end_effect.end_input, infiles + n_infiles);
  remove_inputs(end_effect.first_input, n_infiles);
  remove_switches(end_effect.first_switch, end_effect.end_switch);
  spec_language = end_effect.language;
  last_language_input_count = end_effect.language_input_count;
  language_origin = end_effect.language_origin;
  if (language_origins())
    added_libraries -= end_effect.made_libraries;
  end_effect = {};
}

void place_moved_options(unsigned count) {
  const unsigned *origins = language_origins();
  if (!origins)
    return;
  // An earlier option read in its place that the rewrite now moves to the
  // end leaves its place.
  for (unsigned i = 1; i < count; i++) {
    unsigned origin = origins[i];
    if (origin && origin < places.size() && places[origin].first >= 0) {
      place &p = places[origin];
      remove_inputs(p.first, p.end);
      shift_after(origin, p.first - p.end);
      p = {};
    }
  }
  // One taken back from the end that the rewrite no longer moves returns.
  for (const taken_back_option &t : taken_back) {
    bool still_moved = false;
    for (unsigned i = 1; i < count && !still_moved; i++)
      still_moved = origins[i] == t.origin;
    if (still_moved)
      continue;
    int at = place_of(t.origin);
    int n = int(t.inputs.size());
    insert_inputs(at, t.inputs.data(), n);
    if (places.size() <= t.origin)
      places.resize(t.origin + 1);
    shift_after(t.origin, n);
    places[t.origin] = {at, at + n};
  }
  taken_back.clear();
}
