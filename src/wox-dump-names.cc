/*
 * Turns the naming options, the output name and the inputs into the prefix and bases used for
 * naming auxiliary files. The setters store copies in a private record, and only the save-temps
 * state shows in the globals at once. choose_dump_names rebuilds all the globals from that record,
 * so it can run again when more options arrive; the output and input globals it reads must be set
 * by then. name_after_link_output later alters its result for the link step, and reset_dump_names
 * clears both the record and the globals.
 */
#include "wox-dump-names.h"

#include "portability/alloc-or-die.h"
#include "wox.h"

#include <cstdlib>
#include <cstring>

char *dumpdir;
// Equals the length of dumpdir until name_after_link_output, which leaves a final '.' uncounted.
size_t dumpdir_length;
bool dumpdir_trailing_dash_added;
char *dumpbase;
char *dumpbase_ext;
char *outbase;
size_t outbase_length;
int save_temps_flag;
bool save_temps_overrides_dumpdir;

namespace {

// What the options gave, kept apart from the names decided from them, so
// that options a self spec adds later are decided on as if they had been
// on the command line.
struct given_names {
  char *dumpdir = nullptr;
  char *dumpbase = nullptr;
  char *dumpbase_ext = nullptr;
  int save_temps = 0;
  bool save_temps_overrides_dumpdir = false;
};
given_names given;

// Takes ownership of TEXT and frees the old string, so TEXT must not point into it. Callers may
// build TEXT from the old string, since arguments are evaluated before the free.
void replace(char **slot, char *text) {
  std::free(*slot);
  *slot = text;
}

bool discarding_output(const char *name) {
  return !std::strcmp(name, "-") || !std::strcmp(name, "/dev/null");
}

// The text after the last '/'.
const char *base_name(const char *name) {
  const char *slash = std::strrchr(name, '/');
  return slash ? slash + 1 : name;
}

bool ends_with(const char *text, size_t length, const char *ending) {
  size_t ending_length = std::strlen(ending);
  return ending_length <= length &&
         !std::memcmp(text + length - ending_length, ending, ending_length);
}

// The length of BASE without its last suffix; a '.' that starts the name
// starts no suffix.
size_t length_without_suffix(const char *base) {
  // "a.tar.gz" gives 5, while ".profile" gives its whole length.
  const char *dot = std::strrchr(base, '.');
  return dot && dot != base ? size_t(dot - base) : std::strlen(base);
}

// The output's base name shortened for naming the link's auxiliary files:
// less the dump base extension when it is a proper ending, less ".exe" or
// the suffix of "a.out", else whole.
char *link_output_stem(const char *output) {
  const char *base = base_name(output);
  size_t length = std::strlen(base);
  // The ending must be shorter than the name, so the stem cannot become empty. "prog.exe" gives
  // "prog" and "a.out" gives "a", but "lib.so" stays whole unless ".so" is the dump base
  // extension.
  if (dumpbase_ext && std::strlen(dumpbase_ext) < length && ends_with(base, length, dumpbase_ext))
    length -= std::strlen(dumpbase_ext);
  else {
    size_t stem = length_without_suffix(base);
    if (stem < length && (!std::strcmp(base + stem, ".exe") || !std::strcmp(base, "a.out")))
      length = stem;
  }
  return strndup_or_die(base, length);
}

// The output base of a compile-only run: the output's base name up to its
// last '.'.
char *compile_output_stem() {
  if (!output_file || discarding_output(output_file))
    return nullptr;
  const char *base = base_name(output_file);
  return strndup_or_die(base, length_without_suffix(base));
}

int count_real_inputs() {
  int count = 0;
  for (int i = 0; i < n_infiles; i++) {
    // An input without a language counts; one whose language starts with '*' does not, nor does an
    // "lto" one in WPA mode.
    const char *language = infiles[i].language;
    if (!language || (language[0] != '*' && !(flag_wpa_mode && !std::strcmp(language, "lto"))))
      count++;
  }
  return count;
}

// The dump directory becomes the old one followed by STEM and "-".
void append_stem_to_dumpdir(const char *stem, size_t length) {
  replace(&dumpdir, asprintf_or_die("%s%.*s-", dumpdir ? dumpdir : "", int(length), stem));
  dumpdir_trailing_dash_added = true;
}

// With an output file, "out/prog" gives "out/" and a plain "prog" gives null, unless a given
// directory holds, the output is discarded or the mode is "cwd". The mode must be tested before
// the end, where every nonzero mode becomes 2; the record keeps the original for another round.
void choose_dump_directory(bool dumpdir_given) {
  if (have_o) {
    if (dumpdir_given && !save_temps_overrides_dumpdir) {
    } else if (discarding_output(output_file)) {
    } else if (save_temps_flag == 1) {
      replace(&dumpdir, nullptr);
    } else {
      const char *slash = std::strrchr(output_file, '/');
      replace(&dumpdir,
              slash ? strndup_or_die(output_file, size_t(slash - output_file) + 1) : nullptr);
    }
  } else if (save_temps_overrides_dumpdir) {
    replace(&dumpdir, nullptr);
  }
  // Kept temporary files are named like dump files.
  if (save_temps_flag)
    save_temps_flag = 2;
}

} // namespace

// The later option wins: this cancels the override of an earlier -save-temps=TEXT, and a later one
// sets it again.
void set_dumpdir(const char *text) {
  replace(&given.dumpdir, strdup_or_die(text));
  given.save_temps_overrides_dumpdir = save_temps_overrides_dumpdir = false;
}

void set_dumpbase(const char *text) {
  replace(&given.dumpbase, strdup_or_die(text));
}

void set_dumpbase_ext(const char *text) {
  replace(&given.dumpbase_ext, strdup_or_die(text));
}

// The mode is seen at once, as the option gives it, until the names are
// decided.
bool set_save_temps(const char *text) {
  // The plain form keeps a mode chosen earlier and does not override the dump directory.
  if (!text) {
    if (!given.save_temps)
      given.save_temps = 2;
  } else if (!std::strcmp(text, "cwd")) {
    given.save_temps = 1;
  } else if (!std::strcmp(text, "obj") || !std::strcmp(text, "object")) {
    given.save_temps = 3;
  } else {
    return false;
  }
  if (text)
    given.save_temps_overrides_dumpdir = true;
  save_temps_flag = given.save_temps;
  save_temps_overrides_dumpdir = given.save_temps_overrides_dumpdir;
  return true;
}

void reset_dump_names() {
  // The record's strings are freed here, before the assignment below overwrites their pointers.
  for (char **name : {&dumpdir, &dumpbase, &dumpbase_ext, &outbase, &given.dumpdir, &given.dumpbase,
                      &given.dumpbase_ext})
    replace(name, nullptr);
  dumpdir_length = outbase_length = 0;
  dumpdir_trailing_dash_added = save_temps_overrides_dumpdir = false;
  save_temps_flag = 0;
  given = given_names{};
}

void choose_dump_names() {
  auto copy = [](const char *text) { return text ? strdup_or_die(text) : nullptr; };
  replace(&dumpdir, copy(given.dumpdir));
  replace(&dumpbase, copy(given.dumpbase));
  replace(&dumpbase_ext, copy(given.dumpbase_ext));
  replace(&outbase, nullptr);
  dumpdir_trailing_dash_added = false;
  save_temps_flag = given.save_temps;
  save_temps_overrides_dumpdir = given.save_temps_overrides_dumpdir;
  // Noted before the directory is chosen, which may drop or replace dumpdir; the tests below ask
  // what the option gave.
  bool dumpdir_given = dumpdir != nullptr;
  choose_dump_directory(dumpdir_given);

  // A dump base with a '/' brings its own directory.
  if (dumpbase && std::strchr(dumpbase, '/'))
    replace(&dumpdir, nullptr);
  // The extension counts only as a proper ending of the dump base: ".c" fits "foo.c" but is
  // dropped for "foo.o" or ".c".
  if (dumpbase_ext && dumpbase && *dumpbase) {
    size_t base_length = std::strlen(dumpbase);
    if (!(std::strlen(dumpbase_ext) < base_length &&
          ends_with(dumpbase, base_length, dumpbase_ext)))
      replace(&dumpbase_ext, nullptr);
  }

  if (dumpbase && *dumpbase) {
    size_t stem_length = std::strlen(dumpbase) - (dumpbase_ext ? std::strlen(dumpbase_ext) : 0);
    // One base cannot name the files of several inputs, so it moves into the prefix: "foo.c" with
    // extension ".c" makes dumpdir end in "foo-". The stem is copied there before dumpbase is
    // freed.
    if (count_real_inputs() > 1 || (!have_c && !dumpdir_given)) {
      append_stem_to_dumpdir(dumpbase, stem_length);
      replace(&dumpbase, nullptr);
      replace(&dumpbase_ext, nullptr);
      replace(&outbase, have_c ? compile_output_stem() : nullptr);
    } else {
      replace(&outbase, strndup_or_die(dumpbase, stem_length));
    }
  } else if (dumpbase) {
    // An empty dump base adds nothing to the prefix; in a compile-only run outbase stays null.
    if (!have_c) {
      bool named = have_o && !discarding_output(output_file);
      replace(&outbase, named ? link_output_stem(output_file) : strdup_or_die("a"));
    }
  } else if (have_c) {
    replace(&outbase, compile_output_stem());
  } else if (!dumpdir_given) {
    bool named = have_o && !discarding_output(output_file);
    char *stem = named ? link_output_stem(output_file) : strdup_or_die("a");
    size_t stem_length = std::strlen(stem);
    const char *only = nullptr;
    if (count_real_inputs() == 1)
      for (int i = 0; i < n_infiles && !only; i++)
        if (!infiles[i].language || infiles[i].language[0] != '*')
          only = base_name(infiles[i].name);
    // Output "foo" from the single input "foo.c" needs no prefix, so "foo" becomes outbase, which
    // takes over the string. Input "bar.c" or "foo.x.c" gives the prefix "foo-" instead.
    if (only && !std::strncmp(only, stem, stem_length) && only[stem_length] == '.' &&
        only[stem_length + 1] && !std::strchr(only + stem_length + 1, '.'))
      replace(&outbase, stem);
    else {
      append_stem_to_dumpdir(stem, stem_length);
      std::free(stem);
    }
  }

  dumpdir_length = dumpdir ? std::strlen(dumpdir) : 0;
  // Dropped only now, because link_output_stem above may still need the extension without a dump
  // base.
  if (dumpbase_ext && !(dumpbase && *dumpbase))
    replace(&dumpbase_ext, nullptr);
  outbase_length = outbase ? std::strlen(outbase) : 0;
}

// Must run once after choose_dump_names, as each call with the dash flag set shortens
// dumpdir_length. With "out/" and outbase "foo", dumpdir becomes "out/foo." and its length goes
// from 4 to 8, then to 7 without the '.'. A prefix "out/foo-" ends up the same.
void name_after_link_output() {
  if (outbase && *outbase) {
    replace(&dumpdir, asprintf_or_die("%s%s.", dumpdir ? dumpdir : "", outbase));
    dumpdir_length += outbase_length + 1;
    dumpdir_trailing_dash_added = true;
  } else if (dumpdir_trailing_dash_added) {
    dumpdir[std::strlen(dumpdir) - 1] = '.';
  }
  if (dumpdir_trailing_dash_added)
    dumpdir_length--;
  replace(&outbase, nullptr);
  outbase_length = 0;
  current_input_basename_length = 0;
  current_input_suffixed_length = 0;
}
