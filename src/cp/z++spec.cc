#include "cp/z++spec.h"

#include "opts-common.h"
#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace cplus {

namespace {

// Marks of the first pass, one set per option.
constexpr int WRAP_IN_LANGUAGE = 2;
constexpr int MATH_LIBRARY = 4;
constexpr int C_LIBRARY = 8;
constexpr int DROP = 16;

// -1 adds no runtime, 0 only when some input needs it, 1 adds it, 2 adds it
// linked statically.
struct decisions {
  int library = 0;
  bool need_experimental = false;
  bool need_math = true;
  int saw_profile = 0;
  bool static_link = false;
  bool shared_libwox = true;
  int runtime = 1; // 1 libcpprt, 2 libc++
  bool language_given = false;
  bool std_modules = false;
  int extra_slots = 0;
};

bool ends_with(const char *name, size_t length, const char *ending, size_t minimum) {
  size_t n = std::strlen(ending);
  return length >= minimum && !std::strcmp(name + length - n, ending);
}

// Inputs that are headers do not need the runtime.
bool header_name(const char *name, size_t length) {
  return ends_with(name, length, ".H", 3) || ends_with(name, length, ".h", 3) ||
         ends_with(name, length, ".hp", 4) || ends_with(name, length, ".hh", 4) ||
         ends_with(name, length, ".hpp", 5) || ends_with(name, length, ".hxx", 5) ||
         ends_with(name, length, ".h++", 5) || ends_with(name, length, ".HPP", 5) ||
         ends_with(name, length, ".tcc", 5);
}

bool cplus_language(const char *language) {
  for (const char *name : {"c++", "c++-cpp-output", "objective-c++", "objective-c++-cpp-output"})
    if (!std::strcmp(language, name))
      return true;
  return false;
}

void examine_input(const char *name, int &mark, decisions &d) {
  size_t length = std::strlen(name);
  if (length <= 1)
    return;
  if (d.language_given) {
    d.language_given = false;
    return;
  }
  if (length > 2 && name[length - 2] == '.' && std::strchr("cih", name[length - 1])) {
    mark |= WRAP_IN_LANGUAGE;
    d.extra_slots += 2;
  }
  if (d.library == 0 && !header_name(name, length))
    d.library = 1;
}

void first_pass(const decoded_option *options, unsigned count, std::vector<int> &marks,
                decisions &d) {
  for (unsigned i = 1; i < count; i++) {
    const decoded_option &o = options[i];
    if (o.errors & ERROR_MISSING_ARGUMENT)
      continue;
    const char *arg = o.argument;
    switch (o.code) {
    case OPT_nostdlib:
    case OPT_nodefaultlibs:
    case OPT_r:
    case OPT_c:
    case OPT_S:
    case OPT_E:
    case OPT_M:
    case OPT_MM:
    case OPT_fsyntax_only:
      d.library = -1;
      break;
    case OPT_nostdlibxx:
      d.library = -1;
      marks[i] |= DROP;
      break;
    case OPT_l:
      if (!std::strcmp(arg, "m")) {
        marks[i] |= MATH_LIBRARY;
        d.need_math = false;
      } else if (!std::strcmp(arg, "c")) {
        marks[i] |= C_LIBRARY;
      } else if (d.library == 0) {
        d.library = 1;
      }
      break;
    case OPT_Xlinker:
    case OPT_Wl_:
      if (d.library == 0)
        d.library = 1;
      break;
    case OPT_p:
    case OPT_pg:
      d.saw_profile++;
      break;
    case OPT_x:
      d.language_given = true;
      if (d.library == 0 && cplus_language(arg))
        d.library = 1;
      break;
    case OPT_static:
      d.static_link = true;
      break;
    case OPT_static_libwox:
      d.shared_libwox = false;
      break;
    case OPT_static_libcpprt:
      if (d.library != -1)
        d.library = 2;
      marks[i] |= DROP;
      break;
    case OPT_stdlib_:
      d.runtime = int(o.value);
      break;
    case OPT_fcontracts:
      d.need_experimental = true;
      break;
    case OPT__compile_std_module:
      d.std_modules = true;
      break;
    case SPECIAL_INPUT_FILE:
      examine_input(arg, marks[i], d);
      break;
    default:
      break;
    }
  }
}

// The rewrite of all the options the language driver was given: the
// array the driver reads, with the origin of each option (wox.h), where
// the part from the options given last begins, and where the additions at
// the end begin.
struct rewrite {
  std::vector<decoded_option> options;
  std::vector<unsigned> origins;
  size_t newest = 1;
  size_t end = 1;
  int added_libraries = 0;

  void push(const decoded_option &option, unsigned origin) {
    options.push_back(option);
    origins.push_back(origin);
  }
  void option(size_t code, const char *argument) {
    decoded_option made{};
    generate_option(code, argument, 1, OPTION_DRIVER, &made);
    push(made, 0);
  }
  void input(const char *name) {
    decoded_option made{};
    generate_input_file_option(name, &made);
    // Inputs the language driver adds do not count against -o.
    made.mask = OPTION_DRIVER;
    push(made, 0);
  }
};

const char *wrap_language(const char *name) {
  switch (name[std::strlen(name) - 1]) {
  case 'c':
    return "c++";
  case 'i':
    return "c++-cpp-output";
  case 'h':
    return "c++-header";
  }
  wox_unreachable();
}

void insert_module_sources(rewrite &out) {
  out.option(OPT_x, "c++-system-header");
  out.input("bits/cpprt.h");
  out.option(OPT_x, "c++-system-module");
  out.input("bits/std.cc");
  out.input("bits/std.compat.cc");
  out.option(OPT_x, "none");
}

void append_libraries(const decisions &d, const decoded_option *held_math, unsigned math_origin,
                      rewrite &out) {
  if (d.need_experimental && d.runtime == 1) {
    out.option(OPT_l, "cpprtexp");
    out.added_libraries++;
  }
  bool bracket = d.library == 2 && !d.static_link;
  if (bracket)
    out.option(OPT_Wl_, "-Bstatic");
  if (d.runtime == 2) {
    out.option(OPT_l, "c++");
    out.option(OPT_l, "cxxrt");
    out.added_libraries += 2;
  } else {
    out.option(OPT_l, "cpprt");
    out.added_libraries++;
  }
  if (bracket)
    out.option(OPT_Wl_, "-Bdynamic");
  if (held_math) {
    out.push(*held_math, math_origin);
  } else if (d.need_math) {
    out.option(OPT_l, d.saw_profile ? "m_p" : "m");
    out.added_libraries++;
  }
}

// Rewrites options 1 to COUNT - 1 of OPTIONS (element 0 the program's
// name); the part from option NEWEST on is noted.
rewrite rewrite_options(const decoded_option *options, unsigned count, unsigned newest) {
  std::vector<int> marks(count, 0);
  decisions d;
  first_pass(options, count, marks, d);

  rewrite out;
  out.options.reserve(size_t(count) + size_t(d.extra_slots) + 6 + 7);
  out.push(options[0], 0);
  const decoded_option *held_math = nullptr;
  const decoded_option *held_c = nullptr;
  unsigned math_origin = 0;
  unsigned c_origin = 0;
  bool modules_inserted = false;
  for (unsigned i = 1; i < count; i++) {
    if (i == newest)
      out.newest = out.options.size();
    const decoded_option &o = options[i];
    if (d.std_modules && !modules_inserted &&
        (o.code == SPECIAL_INPUT_FILE || o.code == OPT_x || o.code == OPT__compile_std_module)) {
      insert_module_sources(out);
      modules_inserted = true;
    }
    if (o.code == OPT__compile_std_module || (marks[i] & DROP))
      continue;
    if (d.library > 0 && (marks[i] & MATH_LIBRARY) && !held_math) {
      held_math = &o;
      math_origin = i;
      continue;
    }
    if (d.library > 0 && (marks[i] & C_LIBRARY) && !held_c) {
      held_c = &o;
      c_origin = i;
      continue;
    }
    if (marks[i] & WRAP_IN_LANGUAGE) {
      out.option(OPT_x, wrap_language(o.argument));
      out.push(o, i);
      out.option(OPT_x, "none");
      continue;
    }
    out.push(o, i);
  }
  if (newest >= count)
    out.newest = out.options.size();
  out.end = out.options.size();

  if (d.library > 0)
    append_libraries(d, held_math, math_origin, out);
  if (held_c)
    out.push(*held_c, c_origin);
  if (d.shared_libwox && !d.static_link)
    out.option(OPT_shared_libwox, nullptr);
  return out;
}

// Every option the language driver was given (element 0 the program's
// name): the command line's, then each self spec's words, which come after
// it.
std::vector<decoded_option> given;
// The origins of the options last handed back, and how many of them were
// added at the end.
std::vector<unsigned> handed_back_origins;
unsigned handed_back_end_additions;

// Hands back the part of REWRITTEN from its newest options on (after the
// program's name) as a fresh array in *OPTIONS.
void hand_back(const rewrite &rewritten, decoded_option **options, unsigned *count) {
  size_t n = 1 + rewritten.options.size() - rewritten.newest;
  auto *fresh = static_cast<decoded_option *>(malloc_or_die(sizeof(decoded_option) * n));
  fresh[0] = rewritten.options[0];
  std::copy(rewritten.options.begin() + std::ptrdiff_t(rewritten.newest), rewritten.options.end(),
            fresh + 1);
  handed_back_origins.assign(1, 0);
  handed_back_origins.insert(handed_back_origins.end(),
                             rewritten.origins.begin() + std::ptrdiff_t(rewritten.newest),
                             rewritten.origins.end());
  handed_back_end_additions = unsigned(rewritten.options.size() - rewritten.end);
  std::free(*options);
  *options = fresh;
  *count = unsigned(n);
}

} // namespace

void lang_specific_driver(decoded_option **in_options, unsigned *in_count, int *added_libraries) {
  given.assign(*in_options, *in_options + *in_count);
  rewrite rewritten = rewrite_options(given.data(), *in_count, 1);
  *added_libraries += rewritten.added_libraries;
  hand_back(rewritten, in_options, in_count);
}

void lang_self_spec_options(decoded_option **options, unsigned *count) {
  // The held libraries, the runtime and its bracketing follow what the
  // whole now asks for; the driver has read all but the additions at the
  // end already, and moves the libraries held or no longer held.
  unsigned newest = unsigned(given.size());
  given.insert(given.end(), *options + 1, *options + *count);
  rewrite rewritten = rewrite_options(given.data(), unsigned(given.size()), newest);
  hand_back(rewritten, options, count);
}

unsigned lang_end_additions() {
  return handed_back_end_additions;
}

const unsigned *lang_option_origins() {
  return handed_back_origins.data();
}

int lang_pre_link() {
  return 0;
}

} // namespace cplus
