#include "wox-end-additions.h"

#include "wox.h"

#include <algorithm>
#include <vector>

namespace {

// An option read in its place (not among the language driver's additions
// at the end), and where the inputs it gave sit, FIRST to END - 1.  READ is
// the array it came in (0 for the command line, then one per self spec's
// words read through the language driver), OPTION its index there, ORIGIN
// the option of the user's it came from (wox.h), 0 when unknown or made.
struct placed_option {
  unsigned id;
  unsigned read;
  unsigned option;
  unsigned origin;
  int first;
  int end;
};
// In the order of their inputs; an option that leaves its place leaves it.
std::vector<placed_option> places;
unsigned next_id;
// The arrays read so far; the next one read is numbered so.
unsigned reads;
// The read of an option put back in its place from the end.
constexpr unsigned put_back = ~0u;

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
  unsigned language_id = 0;
  int made_libraries = 0;
  std::vector<moved_option> moved;
};
end_additions_effect end_effect;

// The id of the placed -x option in force, 0 for none: an input put in or
// taken out before it changes the count of inputs that came before it.
unsigned language_id;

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
      n_infiles,   n_infiles, n_switches, n_switches, spec_language, last_language_input_count,
      language_id, 0,         {}};
}

// COUNT inputs came in (or went, when negative) with the placed option at
// index AT: those of the options after it, and the inputs before a later
// -x, move on.
void shift_after(size_t at, int count) {
  bool language_after = false;
  for (size_t k = at + 1; k < places.size(); k++) {
    places[k].first += count;
    places[k].end += count;
    language_after |= places[k].id == language_id;
  }
  if (language_after && last_language_input_count >= 0)
    last_language_input_count += count;
}

// Where an option of the user's from ORIGIN goes back in its place: after
// the nearest earlier option of the user's still in its place.
size_t place_of(unsigned origin) {
  for (size_t k = places.size(); k-- > 0;)
    if (places[k].origin && places[k].origin < origin)
      return k + 1;
  return 0;
}

// The placed option at index K leaves its place, and its inputs go.
void leave_place(size_t k) {
  placed_option &p = places[k];
  remove_inputs(p.first, p.end);
  shift_after(k, p.first - p.end);
  places.erase(places.begin() + std::ptrdiff_t(k));
}

} // namespace

void forget_language_driver_places() {
  places.clear();
  next_id = 0;
  reads = 0;
  following.clear();
  end_effect = {};
  language_id = 0;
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
    } else {
      places.push_back({++next_id, reads, i, origin, before, n_infiles});
      if (decoded[i].code == OPT_x)
        language_id = next_id;
    }
  }
  reads++;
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
  language_id = end_effect.language_id;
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
  for (unsigned i = 1; i < count; i++)
    if (origins[i])
      for (size_t k = 0; k < places.size(); k++)
        if (places[k].origin == origins[i]) {
          leave_place(k);
          break;
        }
  // One taken back from the end that the rewrite no longer moves returns.
  for (const taken_back_option &t : taken_back) {
    bool still_moved = false;
    for (unsigned i = 1; i < count && !still_moved; i++)
      still_moved = origins[i] == t.origin;
    if (still_moved)
      continue;
    size_t k = place_of(t.origin);
    int at = k ? places[k - 1].end : 0;
    int n = int(t.inputs.size());
    insert_inputs(at, t.inputs.data(), n);
    places.insert(places.begin() + std::ptrdiff_t(k),
                  {++next_id, put_back, 0, t.origin, at, at + n});
    shift_after(k, n);
  }
  taken_back.clear();
}

void drop_inputs_of_read_option(unsigned read, unsigned option) {
  for (size_t k = 0; k < places.size(); k++)
    if (places[k].read == read && places[k].option == option) {
      leave_place(k);
      return;
    }
}
