#include "fortran/zfortranspec.h"

#include "build-config.h"
#include "diagnostic-core.h"
#include "opts-common.h"
#include "portability/alloc-or-die.h"
#include "wox-spec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace fortran {

namespace {

// The value of -fcoarray= that asks for the shared-memory coarray runtime.
constexpr int64_t COARRAY_SHARED = 3;
constexpr int64_t COARRAY_LIB = 2;

// The array the driver passed in, and the one handed back. The output stays
// the driver's own array for as long as it is an unchanged prefix of it, so a
// command line that needs nothing added costs no copy.
decoded_option *input_options;
unsigned input_count;
decoded_option *output_options;
unsigned output_count;
uint64_t output_capacity;

constexpr const char *fortran_runtime = "zfortran";

// The runtime's name while it is to be linked, else null; lang_pre_link
// reads it.
const char *runtime_library;

// While a self spec's words are rewritten, what they become goes here
// rather than into the array handed back.
std::vector<decoded_option> *self_spec_output;

bool same_text(const char *a, const char *b) {
  return a == b || (a && b && !std::strcmp(a, b));
}

bool same_option(const decoded_option &a, const decoded_option &b) {
  if (a.code != b.code || a.canonical_count != b.canonical_count || a.value != b.value ||
      a.errors != b.errors || !same_text(a.argument, b.argument) ||
      !same_text(a.command_line_text, b.command_line_text))
    return false;
  for (size_t i = 0; i < 4; i++)
    if (!same_text(a.canonical[i], b.canonical[i]))
      return false;
  return true;
}

void append_output_arg(const decoded_option &option) {
  if (self_spec_output) {
    self_spec_output->push_back(option);
    return;
  }
  if (output_options == input_options) {
    if (output_count < input_count && same_option(option, input_options[output_count])) {
      output_count++;
      return;
    }
    // Four entries per input bound what the rewriting can produce from
    // one option, and the room at the end holds what it adds there.
    output_capacity = 4 * uint64_t(input_count) + 20;
    auto *fresh =
        static_cast<decoded_option *>(malloc_or_die(output_capacity * sizeof(decoded_option)));
    if (output_count)
      std::memcpy(fresh, input_options, output_count * sizeof(decoded_option));
    output_options = fresh;
  }
  if (output_count == output_capacity)
    fatal_error(0, "overflowed output argument list for %qs", option.command_line_text);
  output_options[output_count++] = option;
}

// An option added in the middle of the command line, for the runtime: by
// the read that handed it to the driver (0 for the command line, then one
// per self spec) and its place there, and its place in SHOWN.
struct placed_addition {
  unsigned read;
  unsigned option;
  size_t shown;
};
std::vector<placed_addition> &placed_additions = *new std::vector<placed_addition>;
// The reads handed to the driver so far; the one being rewritten is the
// next.
unsigned reads;
// The options being added are added in place for the runtime, and go when
// a later self spec's words ask not to link it.
bool adding_in_place;
// Where the array being rewritten starts in SHOWN (its element 0, the
// program name, not counted).
size_t shown_base;

size_t options_written();

void append_option(size_t code, const char *argument, int64_t value = 1) {
  decoded_option option{};
  generate_option(code, argument, value, OPTION_DRIVER, &option);
  if (adding_in_place) {
    size_t at = options_written();
    placed_additions.push_back({reads, unsigned(at), shown_base + at});
  }
  append_output_arg(option);
}

void append_fortran_runtime(bool static_link) {
  if (static_link)
    append_option(OPT_Wl_, "-Bstatic");
  append_option(OPT_l, fortran_runtime);
  if (static_link)
    append_option(OPT_Wl_, "-Bdynamic");
}

void append_math_library() {
  append_option(OPT_l, "m");
}

[[noreturn]] void print_version_banner() {
  std::printf("ZEB Fortran %s%s\n", WOX_PACKAGE_VERSION, WOX_VERSION_STRING);
  std::printf("%s\n", WOX_VERSION_NOTICE);
  std::printf("%s\n", WOX_WARRANTY_NOTICE);
  std::exit(0);
}

// What the first scan learns of the whole command line.
struct command_line_facts {
  unsigned outputs = 0;
  unsigned inputs = 0; // input files and -l options
  bool static_flag = false;
  bool static_runtime = false;
  bool verbose = false;
  bool coarray_shared = false;
};

// Learns what options 1 to COUNT - 1 of OPTIONS tell; false when the
// driver is to keep its array as it is (--help).
bool scan_command_line(const decoded_option *options, unsigned count, command_line_facts &facts) {
  for (unsigned i = 1; i < count; i++) {
    const decoded_option &o = options[i];
    if (o.errors & ERROR_MISSING_ARGUMENT)
      continue;
    switch (o.code) {
    case OPT__help:
      return false;
    case OPT__version:
      print_version_banner();
    case OPT_o:
      facts.outputs++;
      break;
    case SPECIAL_INPUT_FILE:
    case OPT_l:
      facts.inputs++;
      break;
    case OPT_c:
    case OPT_S:
    case OPT_E:
    case OPT_fsyntax_only:
    case OPT_nodefaultlibs:
    case OPT_nostdlib:
    case OPT_r:
      runtime_library = nullptr;
      break;
    case OPT_static:
      facts.static_flag = true;
      break;
    case OPT_static_libzfortran:
      facts.static_runtime = true;
      break;
    case OPT_v:
      facts.verbose = true;
      break;
    case OPT_fcoarray_:
      if (o.value == COARRAY_SHARED)
        facts.coarray_shared = true;
      break;
    default:
      break;
    }
  }
  return true;
}

// The second pass's state: LIBRARY is 0 with nothing pending, 1 right after
// the runtime replaced an explicit -lzfortran (so -lm is due), 2 once -lm
// followed it.
struct rewrite_state {
  int library = 0;
  bool language_forced = false;
  bool static_link = false;
};

void math_library_if_due(const rewrite_state &s) {
  if (s.library == 1)
    append_math_library();
}

void rewrite_library(const decoded_option &o, rewrite_state &s) {
  // While a language is forced the -l words are that language's business;
  // without the runtime nothing is added anywhere, so every -l stays as
  // given.
  if (s.language_forced || !runtime_library) {
    append_output_arg(o);
    s.library = 0;
  } else if (!std::strcmp(o.argument, "m")) {
    if (s.library == 1) {
      append_output_arg(o);
      s.library = 2;
    } else {
      append_fortran_runtime(s.static_link);
      append_output_arg(o);
    }
  } else if (!std::strcmp(o.argument, fortran_runtime)) {
    // The runtime takes the user's -lzfortran's place: without the runtime
    // that stays, and only the words around it go.
    if (s.static_link)
      append_option(OPT_Wl_, "-Bstatic");
    adding_in_place = false;
    append_option(OPT_l, fortran_runtime);
    adding_in_place = true;
    if (s.static_link)
      append_option(OPT_Wl_, "-Bdynamic");
    s.library = 1;
  } else {
    math_library_if_due(s);
    append_output_arg(o);
    s.library = 0;
  }
}

void rewrite_option(const decoded_option &o, rewrite_state &s) {
  if (o.errors & ERROR_MISSING_ARGUMENT) {
    append_output_arg(o);
    return;
  }
  switch (o.code) {
  case SPECIAL_INPUT_FILE:
    if (!*o.argument) {
      append_output_arg(o);
      return;
    }
    if (!std::strcmp(o.argument, "-") || !s.language_forced)
      math_library_if_due(s);
    append_output_arg(o);
    s.library = 0;
    return;
  case OPT_l:
    rewrite_library(o, s);
    return;
  default:
    break;
  }
  math_library_if_due(s);
  if (o.code == OPT_x) {
    s.language_forced = std::strcmp(o.argument, "none") != 0;
    append_output_arg(o);
  } else if (o.code == OPT_fcoarray_ && o.value == COARRAY_SHARED) {
    adding_in_place = false;
    append_option(OPT_fcoarray_, "lib", COARRAY_LIB);
    adding_in_place = true;
  } else {
    append_output_arg(o);
  }
  s.library = 0;
}

void append_libraries(const rewrite_state &s, const command_line_facts &facts) {
  if (s.language_forced)
    append_option(OPT_x, "none");
  if (s.library == 0) {
    append_fortran_runtime(s.static_link);
    append_math_library();
  } else if (s.library == 1) {
    append_math_library();
  }
  if (facts.coarray_shared) {
    append_option(OPT_l, "ruvex");
    append_option(OPT_l, "pthread");
  }
}

// The options added at the end of the array handed back: what a self
// spec's words, which come after the command line, take the place of.
unsigned end_additions_count;
// What the last rewrite knew, up to the options it added at the end.
command_line_facts known_facts;
rewrite_state state_before_end;
bool rewritten;
// The options as given (the command line, then each self spec's words)
// and as the driver goes on with them, for the "Driving:" line.
std::vector<decoded_option> &given = *new std::vector<decoded_option>;
std::vector<decoded_option> &shown = *new std::vector<decoded_option>;

bool driving_line_waits;

// With -v, when the options the driver goes on with are not those given.
void print_driving_line_if_changed() {
  if (!rewritten || !known_facts.verbose)
    return;
  bool changed = shown.size() != given.size();
  for (size_t i = 0; !changed && i < shown.size(); i++)
    changed = !same_option(shown[i], given[i]);
  if (!changed)
    return;
  std::fputs("Driving:", stderr);
  for (const decoded_option &option : shown)
    std::fprintf(stderr, " %s", option.command_line_text);
  std::fputc('\n', stderr);
}

// Drops from OPTIONS those that one of WORDS (1 to COUNT - 1) cancels.
// The places of the additions made in place move with them.
void drop_cancelled_options(std::vector<decoded_option> &options, const decoded_option *words,
                            unsigned count) {
  for (size_t i = options.size(); i-- > 1;) {
    bool cancelled = false;
    for (unsigned j = 1; j < count && !cancelled; j++)
      cancelled = !(words[j].errors & ~ERROR_WRONG_LANGUAGE) &&
                  option_cancels(words[j].code, options[i].code);
    if (!cancelled)
      continue;
    options.erase(options.begin() + std::ptrdiff_t(i));
    if (&options == &shown)
      for (placed_addition &addition : placed_additions)
        if (addition.shown > i)
          addition.shown--;
  }
}

// A self spec's words ask not to link the runtime: the options added for
// it in the middle of the command line go, as they would had the words
// been on it.
void take_back_placed_additions() {
  for (auto addition = placed_additions.rbegin(); addition != placed_additions.rend(); ++addition) {
    drop_inputs_of_read_option(addition->read, addition->option);
    shown.erase(shown.begin() + std::ptrdiff_t(addition->shown));
  }
  placed_additions.clear();
}

size_t options_written() {
  return self_spec_output ? self_spec_output->size() : output_count;
}

// Rewrites options 1 to COUNT - 1 of OPTIONS from STATE on, then appends
// what the end of the command line gets, and counts that in *END_COUNT;
// gives back the state before that end.
rewrite_state rewrite_to_end(const decoded_option *options, unsigned count, rewrite_state state,
                             const command_line_facts &facts, unsigned *end_count) {
  adding_in_place = runtime_library != nullptr;
  for (unsigned i = 1; i < count; i++)
    rewrite_option(options[i], state);
  adding_in_place = false;
  size_t before_end = options_written();
  if (runtime_library)
    append_libraries(state, facts);
  *end_count = unsigned(options_written() - before_end);
  return state;
}

} // namespace

// The driver's count of added libraries stays as the driver set it: the
// libraries come only after an input or -l option of the user's, so its
// "no input files" check never needs to discount them.
void lang_specific_driver(decoded_option **options, unsigned *count, int *) {
  input_options = *options;
  input_count = *count;
  output_options = input_options;
  output_count = 0;
  output_capacity = 0;
  runtime_library = fortran_runtime;
  end_additions_count = 0;
  rewritten = false;
  known_facts = {};
  placed_additions.clear();
  reads = 0;
  shown_base = 0;
  given.clear();
  shown.clear();

  if (input_count <= 1) {
    runtime_library = nullptr;
    output_count = input_count;
    return;
  }

  command_line_facts facts;
  if (!scan_command_line(input_options, input_count, facts))
    return;
  if (facts.outputs && !facts.inputs)
    fatal_error(0, "no input files; unwilling to write output files");
  if (!facts.inputs)
    runtime_library = nullptr;

  append_output_arg(input_options[0]);
  rewrite_state state;
  state.static_link = facts.static_runtime && !facts.static_flag;
  state_before_end = rewrite_to_end(input_options, input_count, state, facts, &end_additions_count);
  known_facts = facts;
  rewritten = true;
  reads = 1;
  given.assign(input_options, input_options + input_count);
  shown.assign(output_options, output_options + output_count);
  // A specs file's self spec may add words to the command line: the line
  // waits for them when there is one.
  driving_line_waits = false;
  for (unsigned i = 1; i < input_count; i++)
    driving_line_waits |= input_options[i].code == OPT_specs_;
  if (!driving_line_waits)
    print_driving_line_if_changed();
  *options = output_options;
  *count = output_count;
}

void lang_self_spec_options(decoded_option **options, unsigned *count) {
  // Without a rewrite of the command line (none to make, or --help) the
  // words are the driver's as they are.
  if (!rewritten) {
    reads++;
    return;
  }
  command_line_facts facts = known_facts;
  bool had_runtime = runtime_library != nullptr;
  if (!scan_command_line(*options, *count, facts)) {
    reads++;
    return;
  }
  if (facts.outputs && !facts.inputs)
    fatal_error(0, "no input files; unwilling to write output files");
  if (had_runtime && !runtime_library)
    take_back_placed_additions();
  // The words come after the command line: the options it ended with are
  // made again after them, by what the whole now asks for, and an option
  // they cancel goes, as the driver drops it.
  shown.resize(shown.size() - end_additions_count);
  drop_cancelled_options(given, *options, *count);
  drop_cancelled_options(shown, *options, *count);
  given.insert(given.end(), *options + 1, *options + *count);
  shown_base = shown.size() - 1;
  std::vector<decoded_option> rewrite{(*options)[0]};
  self_spec_output = &rewrite;
  rewrite_state state = state_before_end;
  state.static_link = facts.static_runtime && !facts.static_flag;
  unsigned end_count;
  rewrite_state before_end = rewrite_to_end(*options, *count, state, facts, &end_count);
  self_spec_output = nullptr;
  reads++;
  shown.insert(shown.end(), rewrite.begin() + 1, rewrite.end());
  state_before_end = before_end;
  known_facts = facts;
  end_additions_count = end_count;
  auto *fresh =
      static_cast<decoded_option *>(malloc_or_die(rewrite.size() * sizeof(decoded_option)));
  std::memcpy(fresh, rewrite.data(), rewrite.size() * sizeof(decoded_option));
  std::free(*options);
  *options = fresh;
  *count = unsigned(rewrite.size());
}

void lang_self_specs_done() {
  if (driving_line_waits)
    print_driving_line_if_changed();
}

unsigned lang_end_additions() {
  return end_additions_count;
}

int lang_pre_link() {
  // The runtime's own specs file may add to the link; whether it could be
  // used is the specs reader's business, not a failure of this hook.
  if (runtime_library)
    evaluate_and_execute_spec("%:include(libzfortran.spec)");
  return 0;
}

} // namespace fortran
