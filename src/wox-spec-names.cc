// File names that specs make: temporary and kept intermediate files,
// response files, and the directory-list escapes.
#include "diagnostic-core.h"
#include "portability/alloc-or-die.h"
#include "portability/file-names.h"
#include "portability/response-files.h"
#include "wox-dump-names.h"
#include "wox-input-identity.h"
#include "wox-prefix.h"
#include "wox-spec-state.h"
#include "wox-spec.h"
#include "wox-specs.h"
#include "wox-temp-files.h"
#include "wox.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>

// Makes the file names that a spec asks for and feeds them into the word under construction or the
// command. A name is either kept, when -save-temps is on and writing it would not overwrite an
// input or the output, or a registered temporary whose word is flagged for deletion. Temporary
// names are remembered by suffix so that later escapes can refer to the same file, and
// spec_temp_base points at the one used last. Response groups collect arguments and replace them
// by one "@file". The directory emitters at the end turn search prefixes into options through
// do_spec_1. All remembered state lasts until reset_spec_evaluation.
const char *spec_temp_base;

namespace {

// A temporary name kept for the whole run, keyed by suffix and uniqueness.
struct temp_name_binding {
  std::string suffix;
  bool unique;
  // Allocated and owned by the binding; replaced when a unique escape asks for a fresh file.
  char *file_name;
  temp_name_binding *next;
};
temp_name_binding *temp_names;

// Numbers the kept ".args.N" files of a run from 0.
int response_file_counter;

// Suffixes are few in a run: each is kept once.
std::set<std::string> &suffix_substs = *new std::set<std::string>;

bool is_suffix_char(char c) {
  return c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The kept name of -save-temps for SUFFIX, or an empty text when it would
// overwrite an input of the run or its output.
std::string kept_name(const std::string &suffix) {
  // dumpdir and the base names are taken by their stored lengths, not up to a NUL.
  std::string name(dumpdir ? dumpdir : "", dumpdir ? dumpdir_length : 0);
  bool have_base = false;
  if (outbase && outbase_length) {
    name.append(outbase, outbase_length);
    have_base = true;
  } else if (current_input_basename && current_input_basename_length) {
    name.append(current_input_basename, current_input_basename_length);
    have_base = true;
  }
  // append(suffix, 1) copies from position 1, so the leading dot is dropped when there is no base
  // name to attach it to: "sub/" with ".s" gives "sub/s". After a separator that the driver added,
  // the suffix stays whole.
  if (!suffix.empty() && !have_base && !dumpdir_trailing_dash_added)
    name.append(suffix, 1);
  else
    name += suffix;
  return may_write_name(name.c_str(), written_name::kept) ? name : std::string();
}

void append_file_name(const char *name, int delete_flag) {
  append_to_word(name, std::strlen(name));
  // The flag covers the whole word, so a second name in the same word overrides the setting of the
  // first.
  spec_word.delete_this_word = delete_flag;
  spec_word.going = true;
}

} // namespace

// Reads the suffix at P and returns the position after it. The object escape %O becomes ".o", so
// ".ltrans%O" gives ".ltrans.o".
const char *read_temp_suffix(const char *p, const char *end, std::string &suffix) {
  const char *start = p;
  while (p < end && is_suffix_char(*p))
    p++;
  suffix.assign(start, p);
  // Two characters must remain before both are looked at, because END need not be the end of the
  // string.
  if (end - p >= 2 && p[0] == '%' && p[1] == 'O') {
    suffix += ".o";
    p += 2;
    // A suffix has to end at %O; a further letter, digit or dot would be ambiguous and is fatal.
    if (p < end && is_suffix_char(*p))
      fatal_error(0, "spec %q.*s has invalid %<%%0%c%>", spec_in_progress.length(),
                  spec_in_progress.begin, *p);
  }
  return p;
}

const char *substitute_temp_name(const char *p, const char *end, char escape) {
  std::string suffix;
  p = read_temp_suffix(p, end, suffix);
  // Done before either kind of name is formed, so kept and temporary files both carry the mark:
  // ".s" becomes ".zk.s".
  if (compare_debug < 0)
    suffix.insert(0, ".zk");
  // A refused kept name comes back empty and falls through to a temporary file, which is then
  // deleted.
  if (save_temps_flag) {
    std::string name = kept_name(suffix);
    if (!name.empty()) {
      append_file_name(name.c_str(), 0);
      return p;
    }
  }
  append_file_name(bound_temp_name(suffix, escape), 1);
  return p;
}

// The returned name belongs to the binding. It stays valid until 'u' or 'j' asks for the same
// suffix again, or until the reset, so a caller that needs it longer must copy it.
const char *bound_temp_name(const std::string &suffix, char escape) {
  bool unique = escape == 'u' || escape == 'U' || escape == 'j';
  temp_name_binding *binding = temp_names;
  while (binding && (binding->suffix != suffix || binding->unique != unique))
    binding = binding->next;
  // 'u' and 'j' make a new file each time, while 'U' returns to the latest one: with ".s", the
  // sequence u, U, u gives files A, A, B. Other escapes such as 'g' share one file per suffix,
  // separate from the unique ones.
  if (!binding || escape == 'u' || escape == 'j') {
    if (!binding) {
      binding = new temp_name_binding{suffix, unique, nullptr, temp_names};
      temp_names = binding;
    }
    std::free(binding->file_name);
    // Registered as it is made, whatever word it ends up inside (the word
    // is registered too, but "-x%g.s" names no file of its own).
    binding->file_name = create_registered_temp_file(suffix.c_str(), false);
  }
  // Updated on reuse as well, and it must follow the replacement above, since it may have pointed
  // at the name just freed.
  spec_temp_base = binding->file_name;
  return binding->file_name;
}

void guard_kept_base_name() {
  size_t start = spec_word.kept_name_start;
  // The mark is cleared before any return, so one marked name is checked once.
  spec_word.kept_name_start = std::string::npos;
  std::string &text = spec_word.text;
  // An unmarked word has npos here, which is beyond any size and returns as well. A word that is
  // the output file itself is left alone.
  if (start >= text.size() || spec_word.output_file)
    return;
  // Inside the arguments of a spec function the word is not final yet. The flag records that a
  // name was made there, so that the check can be applied to the result of the call.
  if (spec_word.in_call_arguments) {
    spec_word.arguments_made_name = true;
    return;
  }
  const char *name = text.c_str() + start;
  if (may_write_name(name, written_name::kept))
    return;
  // The user asked for this name (a dependency file, split debug
  // information, a kept intermediate): say that it is not where asked.
  warning(0,
          "%qs names an input or the output of the run; a temporary file is written in its place",
          name);
  // Without a recorded suffix inside the name, the last dot after the last slash starts it. In
  // "-MFsub/foo.d" the name starts at 3 and the dot is at 10, giving ".d". A dot that opens the
  // name does not count, so ".foo" has no suffix.
  size_t suffix_start = spec_word.kept_suffix_start;
  if (suffix_start == std::string::npos || suffix_start < start) {
    size_t dot = text.find_last_of("./");
    suffix_start = dot != std::string::npos && dot > start && text[dot] == '.' ? dot : text.size();
  }
  std::string suffix = text.substr(suffix_start);
  // Only the name is replaced; an option glued in front of it, such as "-MF", stays in the word.
  text.replace(start, std::string::npos, bound_temp_name(suffix, 'g'));
  spec_word.delete_this_word = 1;
}

// Marks the current end of the word as the start of a name, so that text appended next is what
// guard_kept_base_name checks. An earlier mark wins, because the name then began further left.
void mark_made_name_from_call() {
  if (spec_word.kept_name_start != std::string::npos)
    return;
  spec_word.kept_name_start = spec_word.text.size();
  spec_word.kept_suffix_start = std::string::npos;
}

// Elements of a std::set do not move, so the pointer stays valid until the reset clears the set.
// Asking for "s" twice returns the same ".s".
const char *kept_suffix_subst(std::string_view suffix) {
  return suffix_substs.insert("." + std::string(suffix)).first->c_str();
}

// Returns the evaluator to its first state so that another run can start. It frees only the
// remembered names and does not touch the files themselves. Pointers into the freed storage,
// spec_temp_base and spec_suffix_subst, are nulled here too.
void reset_spec_evaluation() {
  while (temp_name_binding *binding = temp_names) {
    temp_names = binding->next;
    std::free(binding->file_name);
    delete binding;
  }
  response_file_counter = 0;
  spec_temp_base = nullptr;
  free_words(spec_argument_vector);
  free_words(spec_response_vector);
  spec_response_open = false;
  spec_word = spec_word_state{};
  spec_suffix_subst = nullptr;
  suffix_substs.clear();
  spec_function_depth = 0;
  spec_in_progress = {};
}

void open_response_group() {
  if (spec_response_open)
    fatal_error(0, "cannot open nested response file");
  spec_response_open = true;
}

void close_response_file_arg() {
  if (!spec_response_open)
    fatal_error(0, "cannot close nonexistent response file");
  spec_response_open = false;
  // An empty group adds no argument and creates no file.
  if (spec_response_vector.empty())
    return;
  char *name = nullptr;
  if (save_temps_flag) {
    const char *base = dumpbase && *dumpbase ? dumpbase : dumpdir && *dumpdir ? dumpdir : "a";
    // A dump directory to which the driver appended a name and "-" (or
    // "." once linking) ends in that separator: the "." of ".args" is left
    // out.  One the user gave is taken as it is, so "-dumpdir sub/" keeps
    // "sub/.args.0" and "-dumpdir sub/p-" keeps "sub/p-.args.0".
    bool separated = base == dumpdir && dumpdir_trailing_dash_added;
    // The number advances even if the name is then refused, so later files may skip one. Without a
    // dump base or directory the first name is "a.args.0".
    name = asprintf_or_die(separated ? "%sargs.%d" : "%s.args.%d", base, response_file_counter++);
    if (!may_write_name(name, written_name::kept)) {
      std::free(name);
      name = nullptr;
    }
  }
  // Registered before it is written, so that a failed write leaves nothing
  // behind.
  if (!name)
    name = create_registered_temp_file(nullptr, true);
  FILE *stream = std::fopen(name, "w");
  if (!stream)
    fatal_error(0, "could not open temporary response file %s", name);
  // The writer needs a null-terminated vector. The terminator is taken off again before the words
  // are freed.
  spec_response_vector.push_back(nullptr);
  int failed = write_argument_file(spec_response_vector.data(), stream);
  spec_response_vector.pop_back();
  free_words(spec_response_vector);
  if (failed)
    fatal_error(0, "could not write to temporary response file %s", name);
  // Buffered data may reach the disk only at the close, so a full disk can show up here first.
  if (std::fclose(stream) != 0)
    fatal_error(0, "could not close temporary response file %s", name);
  append_command_arg(asprintf_or_die("@%s", name), false, false);
  std::free(name);
}

namespace {

// How a directory list is spelled on the command line. A null append with length 0 means the bare
// directory.
struct spec_path_options {
  const char *option;
  const char *append;
  size_t append_length;
  bool omit_relative;
  bool separate_options;
  bool real_paths;
};

bool add_path_switches(const char *directory, const spec_path_options &options) {
  std::string path;
  // Resolves links and relative parts; a path that cannot be resolved is skipped. The slash is
  // restored so that text can be appended directly.
  if (options.real_paths) {
    char *real = real_path_copy(directory);
    if (!real)
      return false;
    path = real;
    std::free(real);
    if (path.empty() || path.back() != '/')
      path += '/';
  } else {
    path = directory;
  }
  if (options.omit_relative && path[0] != '/')
    return false;
  if (options.append)
    path.append(options.append, options.append_length);
  // Tested after the append, so it is the final directory that must exist.
  if (!is_directory_path(path.c_str()))
    return false;
  do_spec_1(options.option, true, nullptr);
  // The blank ends the option as its own argument, as in "-rpath" followed by a path. Without it
  // the two are glued, as in "-L/usr/lib".
  if (options.separate_options)
    do_spec_1(" ", false, nullptr);
  // "/usr/lib/" loses its slash, but "/" stays whole. A path with appended text is emitted as
  // built.
  if (!options.append_length && path.size() > 1 && path.back() == '/')
    path.pop_back();
  do_spec_1(path.c_str(), true, nullptr);
  do_spec_1(" ", false, nullptr);
  return false;
}

void emit_dirs(prefix_search_list *list, bool multilib, const spec_path_options &options) {
  for_each_prefix_path(
      list, multilib, [&](const char *directory) { return add_path_switches(directory, options); });
}

void emit_isystem(const char *append) {
  emit_dirs(&include_prefixes, false,
            {"-isystem", append, std::strlen(append), false, true, false});
}

} // namespace

void emit_library_dirs() {
  emit_dirs(&startfile_prefixes, true, {"-L", nullptr, 0, false, false, false});
}

// Uses resolved paths, since these are recorded for the run-time loader and not just read during
// the link.
void emit_rpath_dirs() {
  emit_dirs(&startfile_prefixes, true, {"-rpath", nullptr, 0, false, true, true});
}

void emit_include_options() {
  auto pair = [](const char *option, const char *value) {
    do_spec_1(option, true, nullptr);
    do_spec_1(" ", false, nullptr);
    do_spec_1(value, true, nullptr);
    do_spec_1(" ", false, nullptr);
  };
  if (multilib_subdir)
    pair("-imultilib", multilib_subdir);
  if (multiarch_subdir)
    pair("-imultiarch", multiarch_subdir);
  if (exec_prefix)
    pair("-iprefix", exec_prefix);
  // A changed system root is passed on even when it is null, as an empty text with the headers
  // suffix, if there is one, after it.
  if (target_system_root_changed || (target_system_root && target_sysroot_hdrs_suffix)) {
    std::string root = target_system_root ? target_system_root : "";
    if (target_sysroot_hdrs_suffix)
      root += target_sysroot_hdrs_suffix;
    pair("-isysroot", root.c_str());
  }
  emit_isystem("include");
  // The fixed headers come after "include" in each case. A headers suffix spec selects the
  // multilib subdirectory; otherwise a multiarch directory goes before the general
  // "include-fixed", so that its headers are found first.
  const char *hdrs = static_spec_text(builtin_specs::spec_sysroot_hdrs_suffix_spec);
  if (hdrs && *hdrs) {
    std::string fixed = std::string("include-fixed/") + (multilib_subdir ? multilib_subdir : "");
    emit_isystem(fixed.c_str());
  } else if (multiarch_subdir) {
    std::string fixed = std::string("include-fixed/") + multiarch_subdir;
    emit_isystem(fixed.c_str());
    emit_isystem("include-fixed");
  } else {
    emit_isystem("include-fixed");
  }
}
