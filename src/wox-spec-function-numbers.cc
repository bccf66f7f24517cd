// Spec functions that compare numbers and versions, name dump files and
// set up the compare-debug compilations.
#include "diagnostic-core.h"
#include "diagnostics/location-text.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "portability/regex.h"
#include "wox-dump-names.h"
#include "wox-spec-function-impls.h"
#include "wox-spec-functions.h"
#include "wox.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Answers spec conditions by comparing numbers or dotted versions, and builds the option text for
// dump names and for the compare-debug compilation. A condition that holds yields a text, which
// may be empty, and one that fails yields none, so an empty text and no text must not be confused.
// Versions pass a syntax check before they are ordered, and plain numbers are read as decimal. The
// dump and compare-debug handlers take their input mostly from driver globals such as dumpbase,
// outbase and compare_debug, so these must be settled before a spec calls them.
maybe_owned_text none() {
  return maybe_owned_text();
}
maybe_owned_text empty_text() {
  return maybe_owned_text::borrowed("");
}

// The decimal number in WORD; a word without digits is a fault of the spec.
long read_number(const char *word) {
  char *end = nullptr;
  long value = std::strtol(word, &end, 10);
  // strtol leaves END at WORD when it converts nothing. Text after the digits is ignored, so
  // "12abc" reads as 12.
  wox_assert(end != word);
  return value;
}

bool is_version(const char *text) {
  static regex::regex_program program;
  // The initializer of this static runs once, on the first call, and fills the program that later
  // calls reuse.
  static bool compiled = [] {
    // Accepts "0", "11" and "4.0.10" but not "4.", "4.01" or an empty text. Leading zeros have to
    // be refused because strverscmp orders digits after a leading zero as a fraction.
    int code = regex::regcomp(&program, "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$",
                              regex::REG_EXTENDED | regex::REG_NOSUB);
    wox_assert(code == 0);
    return true;
  }();
  (void)compiled;
  return regex::regexec(&program, text, 0, nullptr, 0) == 0;
}

// strverscmp promises only the sign of its result; this reduces it to -1, 0 or 1.
int sign(int value) {
  return (value > 0) - (value < 0);
}

} // namespace

int compare_version_strings(const char *a, const char *b) {
  if (!is_version(a))
    fatal_error(0, "invalid version number %qs", a);
  if (!is_version(b))
    fatal_error(0, "invalid version number %qs", b);
  return sign(strverscmp(a, b));
}

// The words are an operator, one or two versions, a switch prefix and the text to return when the
// comparison holds.
maybe_owned_text version_compare_spec_function(int argc, const char *const *argv) {
  if (argc < 3)
    fatal_error(0, "too few arguments to %%:version-compare");
  const char *op = argv[0];
  wox_assert(op[0]);
  // Only "><" and "<>" take two versions. The test on "!" keeps "!<" and "!>" at one, and for a
  // one-character operator op[1] is the terminating NUL. With the operator, prefix and result text
  // that makes 4 or 5 words in all.
  int versions = (op[1] == '<' || op[1] == '>') && op[0] != '!' ? 2 : 1;
  if (argc != versions + 3)
    fatal_error(0, "too many arguments to %%:version-compare");
  const char *prefix = argv[1 + versions];
  size_t prefix_length = std::strlen(prefix);
  const char *version = nullptr;
  // The loop does not stop at a match, so the last live switch with the prefix supplies the
  // version.
  for (int i = 0; i < n_switches; i++)
    if (!std::strncmp(switches[i].name, prefix, prefix_length) && switch_is_live(i, prefix_length))
      version = switches[i].name + prefix_length;
  // Without a matching switch both results stay -1, so "<" and "<>" hold while ">=" and "><" fail.
  // With a switch value of 10.7, "><" against 10.5 and 10.9 gives c1 = 1 and c2 = -1 and holds.
  int c1 = version ? compare_version_strings(version, argv[1]) : -1;
  int c2 = version && versions == 2 ? compare_version_strings(version, argv[2]) : -1;
  bool absent = !version;
  bool result;
  std::string name = op;
  if (name == ">=")
    result = c1 >= 0;
  else if (name == "!<")
    result = c1 >= 0 || absent;
  else if (name == "<")
    result = c1 < 0;
  else if (name == "!>")
    result = c1 < 0 || absent;
  else if (name == "><")
    result = c1 >= 0 && c2 < 0;
  else if (name == "<>")
    result = c1 < 0 || c2 >= 0;
  else
    fatal_error(0, "unknown operator %qs in %%:version-compare", op);
  return result ? maybe_owned_text::owned(strdup_or_die(argv[argc - 1])) : none();
}

// Compares the last two words and ignores those before them: "3 5 2" tests 5 > 2 and holds. A
// single word has nothing to be compared with and yields none.
maybe_owned_text greater_than_spec_func(int argc, const char *const *argv) {
  wox_assert(argc > 0);
  if (argc == 1)
    return none();
  return read_number(argv[argc - 2]) > read_number(argv[argc - 1]) ? empty_text() : none();
}

maybe_owned_text debug_level_greater_than_spec_func(int argc, const char *const *argv) {
  if (argc != 1)
    fatal_error(0, "wrong number of arguments to %%:debug-level-gt");
  return global_options.debug_info_level > read_number(argv[0]) ? empty_text() : none();
}

maybe_owned_text dwarf_version_greater_than_spec_func(int argc, const char *const *argv) {
  if (argc != 1)
    fatal_error(0, "wrong number of arguments to %%:dwarf-version-gt");
  return global_options.debug_dwarf > read_number(argv[0]) ? empty_text() : none();
}

maybe_owned_text dumps_spec_func(int argc, const char *const *argv) {
  if (argc > 1)
    fatal_error(0, "too many arguments for %%:dumps");
  std::string extension;
  // The first source that applies wins: the explicit extension, none at all when a dump base is
  // set, the argument, then the suffix of the input. For "foo.c" with lengths 3 and 5 the last one
  // gives ".c".
  if (dumpbase_ext)
    extension = dumpbase_ext;
  else if (dumpbase && *dumpbase)
    extension.clear();
  else if (argc == 1)
    extension = argv[0];
  else if (current_input_basename)
    extension.assign(current_input_basename + current_input_basename_length,
                     current_input_suffixed_length - current_input_basename_length);
  // A negative compare_debug puts ".zk" before the extension, which keeps these dump names apart
  // from the plain ones.
  const char *zk = compare_debug < 0 ? ".zk" : "";
  std::string base;
  if (dumpbase && *dumpbase) {
    base = dumpbase;
    if (compare_debug < 0 && outbase)
      base = std::string(outbase, outbase_length) + zk + extension;
  } else if (outbase && outbase_length) {
    base = std::string(outbase, outbase_length) + zk + extension;
  } else {
    std::string name(current_input_basename, current_input_suffixed_length);
    std::string suffix = name.substr(current_input_basename_length);
    // An extension other than the input's own replaces it: "foo.c" with ".x" becomes "foo.x". With
    // the ".zk" mark and ".c" the result is "foo.zk.c".
    if (suffix == extension && !*zk)
      base = name;
    else
      base = name.substr(0, current_input_basename_length) + zk + extension;
  }
  std::string out;
  // The returned text is evaluated as a spec again, so each value is quoted to stay one word even
  // with blanks or "%" in it.
  auto add = [&](const char *option, const std::string &value) {
    char *quoted = quote_spec_argument(value.c_str());
    out += option;
    out += quoted;
    std::free(quoted);
  };
  if (dumpdir)
    add(" -dumpdir ", std::string(dumpdir));
  add(" -dumpbase ", base);
  if (!extension.empty())
    add(" -dumpbase-ext ", extension);
  return maybe_owned_text::owned(strdup_or_die(out.c_str()));
}

maybe_owned_text compare_debug_self_opt_spec_function(int argc, const char *const *) {
  if (argc != 0)
    fatal_error(0, "too many arguments to %%:compare-debug-self-opt");
  if (compare_debug >= 0)
    return none();
  // The doubled percent signs come out single, so the result is itself spec text. Its last
  // condition adds -fcompare-debug-second only when that switch is not already present.
  return maybe_owned_text::owned(asprintf_or_die(
      "%%<o %%<MD %%<MMD %%<MF* %%<MG %%<MP %%<MQ* %%<MT* %%<fdump-final-insns=* -w -S -o %%j "
      "%%{!fcompare-debug-second:-fcompare-debug-second} %s",
      compare_debug_opt ? compare_debug_opt : ""));
}
