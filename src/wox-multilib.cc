// Reading the multilib texts: the option matches and defaults, the
// selection of the library subdirectories and the -print-multi-lib table.
#include "wox-multilib.h"
#include "diagnostic-core.h"
#include "portability/alloc-or-die.h"
#include "portability/char-classes.h"
#include "vec.h"
#include "wox-prefix.h"
#include "wox-specs.h"
#include "wox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using builtin_specs::static_spec_id;

namespace {

// The words of the defaults text, filled by split_defaults each time a selection is made.
std::vector<std::string> default_switches;
// What the multilib arguments are tested against: the replacements for the user's live switches,
// then the defaults that no switch overrides. It is built at the first query and kept until
// reset_multilib_state, so switches changed in between go unseen.
std::vector<std::string> matched_switches;
bool matched_switches_built;

std::string_view spec_text(static_spec_id id) {
  const char *text = static_spec_text(id);
  return text ? std::string_view(text) : std::string_view();
}

// One entry of a select, reuse or exclusions text.
struct multilib_entry {
  // The views point into the text being walked; whatever must outlive that text has to go through
  // copy_of.
  std::string_view path; // empty for exclusions
  std::vector<std::string_view> args;
};

// Reads the entry at TEXT[AT]; WITH_PATH reads a PATH and its blank first.
// False when the text ends inside the entry (or a PATH lacks its blank).
bool read_entry(std::string_view text, size_t &at, bool with_path, multilib_entry &entry) {
  entry = {};
  if (with_path) {
    size_t start = at;
    while (at < text.size() && text[at] != ' ') {
      // A semicolon before the blank means the entry has no argument part, which makes it
      // malformed; an entry without arguments still needs its blank, as in ". ;".
      if (text[at] == ';')
        return false;
      at++;
    }
    if (at == text.size())
      return false;
    entry.path = text.substr(start, at - start);
  }
  for (;;) {
    while (at < text.size() && text[at] == ' ')
      at++;
    // Every entry must be closed by a semicolon, the last one too.
    if (at == text.size())
      return false;
    if (text[at] == ';') {
      at++;
      return true;
    }
    size_t start = at;
    while (at < text.size() && text[at] != ' ' && text[at] != ';')
      at++;
    entry.args.push_back(text.substr(start, at - start));
  }
}

// Calls VISIT with each entry of TEXT; false at the first malformed one.
template <typename Visit> bool for_each_entry(std::string_view text, bool with_path, Visit visit) {
  size_t at = 0;
  multilib_entry entry;
  for (;;) {
    // With a path, blanks are not skipped here: a blank ends the path, so a leading one reads as
    // an empty path.
    while (at < text.size() && (text[at] == '\n' || (!with_path && text[at] == ' ')))
      at++;
    if (at == text.size())
      return true;
    if (!read_entry(text, at, with_path, entry))
      return false;
    // A visitor that stops the walk makes it count as well formed; the text after that entry is
    // not checked.
    if (!visit(entry))
      return true;
  }
}

bool in_list(const std::vector<std::string> &list, std::string_view text) {
  for (const std::string &item : list)
    if (item == text)
      return true;
  return false;
}

// The words of TEXT, separated by blanks and tabs.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_blank_char(text[at]))
      at++;
    size_t start = at;
    while (at < text.size() && !is_blank_char(text[at]))
      at++;
    if (at > start)
      words.push_back(text.substr(start, at - start));
  }
  return words;
}

void split_defaults() {
  default_switches.clear();
  for (std::string_view word : words_of(spec_text(builtin_specs::spec_multilib_defaults)))
    default_switches.emplace_back(word);
}

// The group of the options text that holds OPTION as an alternative.
std::vector<std::string_view> option_group_of(std::string_view option) {
  // Words of the options text are groups of alternatives separated by slashes: for "m32/m64 mfoo",
  // the option m64 yields the group m32, m64. An option found in no group yields an empty one.
  for (std::string_view words : words_of(spec_text(builtin_specs::spec_multilib_options))) {
    std::vector<std::string_view> group;
    for (size_t from = 0;;) {
      size_t slash = words.find('/', from);
      group.push_back(words.substr(from, slash == std::string_view::npos ? slash : slash - from));
      if (slash == std::string_view::npos)
        break;
      from = slash + 1;
    }
    for (std::string_view alternative : group)
      if (!alternative.empty() && alternative == option)
        return group;
  }
  return {};
}

using match_pairs = std::vector<std::pair<std::string_view, std::string_view>>;

// Reads the (TEXT, REPLACEMENT) pairs of the matches text; false when it is
// malformed.
bool parse_matches(std::string_view matches, match_pairs &pairs) {
  for (size_t at = 0; at < matches.size();) {
    if (matches[at] == '\n') {
      at++;
      continue;
    }
    size_t blank = matches.find(' ', at);
    if (blank == std::string_view::npos)
      return false;
    size_t end = matches.find(';', blank + 1);
    // The semicolon may be missing after the last pair, unlike in the entry texts.
    if (end == std::string_view::npos)
      end = matches.size();
    // For "mfoo mbar;" the text is mfoo and the replacement mbar. A further blank before the
    // semicolon makes the whole text malformed.
    std::string_view replacement = matches.substr(blank + 1, end - blank - 1);
    if (replacement.find(' ') != std::string_view::npos)
      return false;
    pairs.emplace_back(matches.substr(at, blank - at), replacement);
    at = end < matches.size() ? end + 1 : end;
  }
  return true;
}

// Needs default_switches filled first, so split_defaults has to run before the first call of
// multilib_option_used.
void build_matched_switches() {
  std::string_view matches = spec_text(builtin_specs::spec_multilib_matches);
  match_pairs pairs;
  if (!parse_matches(matches, pairs))
    fatal_error(0, "multilib spec %qs is invalid", std::string(matches).c_str());
  for (int i = 0; i < n_switches; i++) {
    if (switches[i].live_flags & SWITCH_SUPPRESSED)
      continue;
    for (const auto &[text, replacement] : pairs)
      if (text == switches[i].name) {
        matched_switches.emplace_back(replacement);
        // The first pair that matches wins, so a switch adds at most one replacement.
        break;
      }
  }
  for (const std::string &option : default_switches) {
    std::vector<std::string_view> group = option_group_of(option);
    bool overridden = false;
    // The group includes the default itself, so a default the user also gave is not added twice.
    // With the group m32/m64 and the default m64, a matched m32 keeps m64 out.
    for (std::string_view alternative : group)
      if (in_list(matched_switches, alternative)) {
        overridden = true;
        break;
      }
    // A default that belongs to no group of the options text is left out, and then does not count
    // as used.
    if (!group.empty() && !overridden)
      matched_switches.push_back(option);
  }
}

// Whether the ARG of a select or exclusions entry holds (a '!' negates).
bool arg_holds(std::string_view arg) {
  if (!arg.empty() && arg[0] == '!')
    return !multilib_option_used(arg.data() + 1, arg.size() - 1);
  return multilib_option_used(arg.data(), arg.size());
}

bool default_arg(std::string_view arg) {
  return multilib_default_option(arg.data(), arg.size());
}

// The parts of PATH: DIR, then OSDIR and MULTIARCH when present.
struct path_parts {
  std::string_view dir;
  bool has_os = false;
  std::string_view os;
  bool has_multiarch = false;
  std::string_view multiarch;
};

// "32:../lib32:abc" splits into the directory 32, the OS directory ../lib32 and the multiarch part
// abc. In "32::abc" the OS part is present but empty.
path_parts split_path(std::string_view path) {
  path_parts parts;
  size_t colon = path.find(':');
  parts.dir = path.substr(0, colon);
  if (colon == std::string_view::npos)
    return parts;
  parts.has_os = true;
  std::string_view rest = path.substr(colon + 1);
  size_t second = rest.find(':');
  parts.os = rest.substr(0, second);
  if (second != std::string_view::npos) {
    parts.has_multiarch = true;
    parts.multiarch = rest.substr(second + 1);
  }
  return parts;
}

// The multilib strings live for the whole run: every copy stays on this
// list, so that a selection made again only adds to it, until the driver
// state is reset.
vec<char *> multilib_strings;

const char *copy_of(std::string_view text) {
  char *copy = strndup_or_die(text.data(), text.size());
  multilib_strings.safe_push(copy);
  return copy;
}

void take_os_parts(const path_parts &parts) {
  // An empty OS part stands for the directory itself. The literal "." is not on multilib_strings
  // and so is never freed.
  multilib_os_subdir = parts.os.empty() ? "." : copy_of(parts.os);
  // Without a multiarch part, an earlier multiarch_subdir stays as it was.
  if (parts.has_multiarch)
    multiarch_subdir = copy_of(parts.multiarch);
}

// True when an exclusions entry excludes every multilib.
bool excluded() {
  std::string_view exclusions = spec_text(builtin_specs::spec_multilib_exclusions);
  bool all_excluded = false;
  bool well_formed = for_each_entry(exclusions, false, [&](const multilib_entry &entry) {
    // One argument that fails rules out this entry only, and the walk goes on to the next. An
    // entry with no arguments excludes everything.
    for (std::string_view arg : entry.args)
      if (!arg_holds(arg))
        return true;
    all_excluded = true;
    return false;
  });
  if (!well_formed)
    fatal_error(0, "multilib exclusions %qs is invalid", std::string(exclusions).c_str());
  return all_excluded;
}

} // namespace

// Sets the texts so that, until something replaces them, the selection has a single entry with the
// path "." and no arguments. Only the defaults text is built on the heap, which is why it alone
// passes true as the last argument.
void build_multilib_option_strings() {
  using namespace builtin_specs;
  set_static_spec(spec_multilib, ". ;", false);
  set_static_spec(spec_multilib_matches, "", false);
  set_static_spec(spec_multilib_exclusions, "", false);
  set_static_spec(spec_multilib_reuse, "", false);
  // The built-in default words, joined by single blanks.
  static const char *const builtin_defaults[] = {"mabi=lp64"};
  std::string defaults;
  for (const char *word : builtin_defaults) {
    if (!defaults.empty())
      defaults += ' ';
    defaults += word;
  }
  set_static_spec(spec_multilib_defaults, strdup_or_die(defaults.c_str()), true);
}

void reset_multilib_state() {
  default_switches.clear();
  matched_switches.clear();
  matched_switches_built = false;
  // A driver run again must select afresh, and must not keep every
  // selection's copies.
  multilib_subdir = multilib_os_subdir = multiarch_subdir = nullptr;
  // Freed through the list, not through the three pointers: multilib_os_subdir can share the copy
  // of multilib_subdir, and a copy replaced by a later selection is reachable only from here.
  for (char *copy : multilib_strings)
    std::free(copy);
  multilib_strings.free_storage();
}

bool multilib_option_used(const char *text, size_t length) {
  if (!matched_switches_built) {
    matched_switches_built = true;
    build_matched_switches();
  }
  return in_list(matched_switches, std::string_view(text, length));
}

bool multilib_default_option(const char *text, size_t length) {
  return in_list(default_switches, std::string_view(text, length));
}

// Makes the checks of the selection without its fatal errors, and leaves the selection and the
// matched switches untouched.
bool multilib_texts_well_formed() {
  match_pairs pairs;
  auto go_on = [](const multilib_entry &) { return true; };
  // The two texts are checked joined, as the selection walks them, and the select text also alone,
  // because an entry left open at its end could be closed by the start of the reuse text.
  std::string walk = std::string(spec_text(builtin_specs::spec_multilib)) +
                     std::string(spec_text(builtin_specs::spec_multilib_reuse));
  return parse_matches(spec_text(builtin_specs::spec_multilib_matches), pairs) &&
         for_each_entry(spec_text(builtin_specs::spec_multilib_exclusions), false, go_on) &&
         for_each_entry(spec_text(builtin_specs::spec_multilib), true, go_on) &&
         for_each_entry(walk, true, go_on);
}

// Walks the select and reuse entries once for two answers that may come from different entries:
// the first acceptable one decides multilib_subdir, and the first one whose arguments all truly
// hold and that has an OS part decides multilib_os_subdir and ends the walk.
void select_multilib_directories() {
  split_defaults();
  // An excluded combination leaves the three directories as they were.
  if (excluded())
    return;
  std::string_view select = spec_text(builtin_specs::spec_multilib);
  std::string walk =
      std::string(select) + std::string(spec_text(builtin_specs::spec_multilib_reuse));
  bool subdir_decided = false;
  bool well_formed = for_each_entry(walk, true, [&](const multilib_entry &entry) {
    bool all_hold = true;
    bool default_free = true;
    for (std::string_view arg : entry.args) {
      bool holds = arg_holds(arg);
      if (!holds)
        default_free = false;
      // The first character can be read because read_entry stores no empty argument.
      std::string_view name = arg[0] == '!' ? arg.substr(1) : arg;
      // A failing argument is forgiven for the subdirectory when it names a default, negated or
      // not. With the default mabi=lp64 in use, "!mabi=lp64" fails and clears default_free but
      // leaves all_hold true.
      if (!holds && !default_arg(name))
        all_hold = false;
    }
    path_parts parts = split_path(entry.path);
    if (all_hold && !subdir_decided) {
      // Set even for the path ".", which decides that there is no subdirectory, so a later entry
      // cannot supply one.
      subdir_decided = true;
      if (entry.path != ".")
        multilib_subdir = copy_of(parts.dir);
    }
    if (default_free && parts.has_os) {
      take_os_parts(parts);
      return false;
    }
    return true;
  });
  if (!well_formed)
    fatal_error(0, "multilib select %qs %qs is invalid", std::string(select).c_str(),
                std::string(spec_text(builtin_specs::spec_multilib_reuse)).c_str());

  // With no subdirectory, an OS directory of "." says nothing more, so both end up null.
  if (!multilib_subdir && multilib_os_subdir && !std::strcmp(multilib_os_subdir, "."))
    multilib_os_subdir = nullptr;
  else if (multilib_subdir && !multilib_os_subdir) {
    bool found = false;
    // The entry that gave the subdirectory did not settle the OS directory, so the select entries
    // are searched again for one with the same directory and an OS part, this time whatever their
    // arguments are.
    for_each_entry(select, true, [&](const multilib_entry &entry) {
      path_parts parts = split_path(entry.path);
      if (entry.path == "." || parts.dir != multilib_subdir || !parts.has_os)
        return true;
      take_os_parts(parts);
      found = true;
      return false;
    });
    // Both names then share one string.
    if (!found)
      multilib_os_subdir = multilib_subdir;
  }
}

// Prints one line for each select entry that is not excluded, repeated or reached by defaults
// alone. The default tests read default_switches, which select_multilib_directories fills, so that
// has to run first.
void print_multilib_info() {
  std::string_view select = spec_text(builtin_specs::spec_multilib);
  std::string_view exclusions = spec_text(builtin_specs::spec_multilib_exclusions);
  std::vector<multilib_entry> exclusion_entries;
  if (!for_each_entry(exclusions, false, [&](const multilib_entry &entry) {
        exclusion_entries.push_back(entry);
        return true;
      }))
    fatal_error(0, "multilib exclusion %qs is invalid", std::string(exclusions).c_str());
  // The extra words go at the end of every printed line, each with an @ before it.
  std::string extra;
  for (std::string_view word : words_of(spec_text(builtin_specs::spec_multilib_extra)))
    extra += "@" + std::string(word);
  std::string_view last_path;
  bool have_last = false;
  // An exclusion applies when each of its arguments is a default or appears in the entry with the
  // same text, so "!m32" matches only "!m32". The user's switches play no part here.
  auto excluded_by = [&](const multilib_entry &entry, const multilib_entry &exclusion) {
    for (std::string_view arg : exclusion.args) {
      bool matched = default_arg(arg);
      for (std::string_view own : entry.args)
        matched = matched || own == arg;
      if (!matched)
        return false;
    }
    return true;
  };
  bool well_formed = for_each_entry(select, true, [&](const multilib_entry &entry) {
    std::string_view path = entry.path;
    // Skips a path such as ".:../lib", the top directory with an OS part, but keeps "." and
    // ".::abc".
    if (path.size() > 2 && path[0] == '.' && path[1] == ':' && path[2] != ':')
      return true;
    if (!entry.args.empty())
      for (const multilib_entry &exclusion : exclusion_entries)
        if (excluded_by(entry, exclusion))
          return true;
    // Only neighbouring entries are compared, and excluded ones do not count as neighbours. The
    // view kept in last_path stays valid because it points into the select text, not into the
    // entry.
    bool duplicate = have_last && path == last_path;
    last_path = path;
    have_last = true;
    if (duplicate)
      return true;
    // Ends up true when the entry asks for at least one default and for no other option. With the
    // default mabi=lp64, an entry with just "mabi=lp64" is skipped, while adding "m32" or using
    // "!mabi=lp64" gets it printed.
    bool needs_only_defaults = false;
    for (std::string_view arg : entry.args) {
      bool negated = arg[0] == '!';
      if (default_arg(negated ? arg.substr(1) : arg)) {
        if (negated) {
          needs_only_defaults = false;
          break;
        }
        needs_only_defaults = true;
      } else if (!negated) {
        needs_only_defaults = false;
        break;
      }
    }
    if (needs_only_defaults)
      return true;
    // The path "32:../lib32" with the arguments "!m64 m32" gives "32;@m32": the OS part and the
    // negated arguments are dropped.
    std::string line(split_path(path).dir);
    line += ';';
    for (std::string_view arg : entry.args)
      if (arg[0] != '!')
        line += "@" + std::string(arg);
    line += extra;
    line += '\n';
    std::fputs(line.c_str(), stdout);
    return true;
  });
  if (!well_formed)
    fatal_error(0, "multilib select %qs is invalid", std::string(select).c_str());
}
