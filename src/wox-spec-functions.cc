// Spec functions about files, the environment, sanitizers, link inputs
// and words.
#include "wox-spec-functions.h"
#include "build-config.h"
#include "diagnostic-core.h"
#include "options.h"
#include "opts-common.h"
#include "opts-sanitizers.h"
#include "opts.h"
#include "portability/alloc-or-die.h"
#include "wox-env.h"
#include "wox-prefix.h"
#include "wox-spec-function-impls.h"
#include "wox-specs.h"
#include "wox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Implements the spec functions that test for files, read the environment, query sanitizers, edit
// the linker inputs and assemble words. Each handler checks its argument count, then returns a
// text to be evaluated as a spec, or none. Some work by side effect and return none: they change
// the shared outfiles slots, load another spec file or print to stdout. Text that must come
// through evaluation unchanged is escaped here first, while results built from plain paths are
// returned as they are.
maybe_owned_text none() {
  return maybe_owned_text();
}
maybe_owned_text empty_text() {
  return maybe_owned_text::borrowed("");
}
maybe_owned_text copy_of(const std::string &text) {
  return maybe_owned_text::owned(strdup_or_die(text.c_str()));
}

// Only an absolute path can pass; a relative one is refused before the file system is asked. R_OK
// is also granted for directories, so a readable directory counts.
bool readable(const char *path) {
  return path[0] == '/' && access(path, R_OK) == 0;
}

} // namespace

// The result is allocated and the caller frees it. An empty text would leave no word behind, so it
// is written as the spec escape %" instead.
char *quote_spec_argument(const char *text) {
  if (!*text)
    return strdup_or_die("%\"");
  std::string out;
  for (const char *p = text; *p; p++) {
    if (std::strchr(" \t\n%\\|", *p))
      out += '\\';
    out += *p;
  }
  return strdup_or_die(out.c_str());
}

maybe_owned_text getenv_spec_function(int argc, const char *const *argv) {
  if (argc != 2)
    return none();
  const char *value = env.getenv(argv[0]);
  if (!value) {
    // The placeholder is the variable's name after a slash, so an undefined HOME gives "/HOME",
    // without the second argument.
    if (undefined_environment_allowed)
      return copy_of(std::string("/") + argv[0]);
    fatal_error(0, "environment variable %qs not defined", argv[0]);
  }
  std::string out;
  // Every character of the value is escaped, so nothing in it can act as spec syntax. The second
  // argument is added unescaped: the value "/a" with "/lib" gives "\/\a/lib".
  for (const char *p = value; *p; p++) {
    out += '\\';
    out += *p;
  }
  return copy_of(out + argv[1]);
}

maybe_owned_text if_exists_spec_function(int argc, const char *const *argv) {
  if (argc == 1 && readable(argv[0]))
    return copy_of(argv[0]);
  return none();
}

// The second word is returned without a test, so a missing first file always falls back to it.
maybe_owned_text if_exists_else_spec_function(int argc, const char *const *argv) {
  if (argc != 2)
    return none();
  return copy_of(readable(argv[0]) ? argv[0] : argv[1]);
}

// With two words, a first file that cannot be read yields none; with three, the last word is the
// alternative.
maybe_owned_text if_exists_then_else_spec_function(int argc, const char *const *argv) {
  if (argc != 2 && argc != 3)
    return none();
  if (readable(argv[0]))
    return copy_of(argv[1]);
  return argc == 3 ? copy_of(argv[2]) : none();
}

// Answers from the masks that -fsanitize=, -fno-sanitize= and the trap
// options left in the options record, so "all" and trap mode count.
maybe_owned_text sanitize_spec_function(int argc, const char *const *argv) {
  if (argc != 1)
    return none();
  uint64_t on = global_options.sanitize_mask;
  std::string_view kind = argv[0];
  // Each "on & MASK" below turns true if any bit of the mask is set. "undefined" first drops the
  // checks that trap, so it fails when all the enabled ones do. "leak" also fails while an
  // address, hwaddress or thread sanitizer is on. An unknown kind leaves the result false.
  bool result = false;
  if (kind == "address")
    result = on & SANITIZE_USER_ADDRESS;
  else if (kind == "hwaddress")
    result = on & SANITIZE_USER_HWADDRESS;
  else if (kind == "kernel-address")
    result = on & SANITIZE_KERNEL_ADDRESS;
  else if (kind == "kernel-hwaddress")
    result = on & SANITIZE_KERNEL_HWADDRESS;
  else if (kind == "memtag-stack")
    result = on & SANITIZE_MEMTAG_STACK;
  else if (kind == "thread")
    result = on & SANITIZE_THREAD;
  else if (kind == "undefined")
    result = on & SANITIZE_UNDEFINED_CHECKS & ~global_options.sanitize_trap_mask;
  else if (kind == "leak")
    result =
        (on & SANITIZE_LEAK) && !(on & (SANITIZE_ADDRESS | SANITIZE_HWADDRESS | SANITIZE_THREAD));
  return result ? empty_text() : none();
}

// Before the slots exist (in a self spec) there is nothing to change.
maybe_owned_text replace_outfile_spec_function(int argc, const char *const *argv) {
  wox_assert(argc == 2);
  if (!have_output_slots())
    return none();
  // All slots with the same text are changed, not just the first. Null and empty slots are passed
  // over, so an empty first word matches nothing.
  for (int i = 0; i < n_infiles; i++)
    if (outfiles[i] && *outfiles[i] && !std::strcmp(outfiles[i], argv[0]))
      outfiles[i] = keep_output_name(argv[1]);
  return none();
}

maybe_owned_text remove_outfile_spec_function(int argc, const char *const *argv) {
  wox_assert(argc == 1);
  if (!have_output_slots())
    return none();
  // A removed input leaves a null slot rather than closing the gap, so the other indexes still
  // line up with the input files. Readers of outfiles must therefore expect null.
  for (int i = 0; i < n_infiles; i++)
    if (outfiles[i] && !std::strcmp(outfiles[i], argv[0]))
      outfiles[i] = nullptr;
  return none();
}

maybe_owned_text include_spec_function(int argc, const char *const *argv) {
  wox_assert(argc == 1);
  // Freed also when a fatal error in the file unwinds to a caller that
  // recovers (see set_exit_cleanup_hook).
  std::unique_ptr<char, decltype(&std::free)> found(
      find_file_in_prefixes(&startfile_prefixes, argv[0], true), &std::free);
  // A name not found among the startfile prefixes is tried as it was given.
  load_specs_file(found ? found.get() : argv[0], false, false);
  return none();
}

maybe_owned_text find_file_spec_function(int argc, const char *const *argv) {
  wox_assert(argc == 1);
  if (argv[0][0] == '/')
    return copy_of(argv[0]);
  char *found = find_file_in_prefixes(&startfile_prefixes, argv[0], true);
  // The found path is already allocated, so its ownership moves into the result without a copy. A
  // name that is not found comes back unchanged instead of failing.
  return found ? maybe_owned_text::owned(found) : copy_of(argv[0]);
}

maybe_owned_text find_plugindir_spec_function(int argc, const char *const *) {
  wox_assert(argc == 0);
  char *found = find_file_in_prefixes(&startfile_prefixes, "plugin", true);
  // The path is copied into the text before it is freed. Without a match the bare name "plugin" is
  // used.
  std::string text = std::string("-iplugindir=") + (found ? found : "plugin");
  std::free(found);
  return copy_of(text);
}

maybe_owned_text print_asm_header_spec_function(int, const char *const *) {
  std::printf("%s\n", "Assembler options\n=================\n");
  std::printf("%s\n", "Use \"-Wa,OPTION\" to pass \"OPTION\" to the assembler.\n");
  // Flushed at once, so that the header precedes what a process started later writes to the same
  // output.
  std::fflush(stdout);
  return none();
}

// Turns libraries into pass-through options for the linker plugin and drops the other words.
// "-lgcc -l c libx.a foo.o" yields options for -lgcc, -lc and libx.a.
maybe_owned_text pass_through_libs_spec_function(int argc, const char *const *argv) {
  std::string out = " ";
  for (int i = 0; i < argc; i++) {
    const char *word = argv[i];
    // The length serves the test for a trailing ".a". Requiring more than 2 keeps the pointer
    // inside the word and excludes a bare ".a".
    size_t length = std::strlen(word);
    if (!std::strncmp(word, "-l", 2)) {
      const char *name = word + 2;
      if (!*name) {
        // A lone "-l" takes the next word as its library name and consumes it. As the last word it
        // has no name and is dropped.
        if (++i >= argc)
          break;
        name = argv[i];
      }
      out += "-plugin-opt=-pass-through=-l";
      out += name;
      out += ' ';
    } else if (length > 2 && !std::strcmp(word + length - 2, ".a")) {
      out += "-plugin-opt=-pass-through=";
      out += word;
      out += ' ';
    }
  }
  return copy_of(out);
}

// Glues the words together with nothing between them, then escapes the whole so that it evaluates
// as one word. With no words the result is an empty text, not the %" that quote_spec_argument
// would give.
maybe_owned_text join_spec_function(int argc, const char *const *argv) {
  std::string joined;
  for (int i = 0; i < argc; i++)
    joined += argv[i];
  std::string quoted;
  for (char c : joined) {
    // strchr would also match a NUL, but the words are C strings, so none can reach this test.
    if (std::strchr(" \t\n%\\|", c))
      quoted += '\\';
    quoted += c;
  }
  return copy_of(quoted);
}

maybe_owned_text fortran_preinclude_file_spec_function(int argc, const char *const *argv) {
  if (argc != 3)
    return none();
  // A list used for this one lookup, holding the directory from the third word, the toolchain's
  // own finclude directory and the system one. It is searched only after include_prefixes has
  // failed.
  prefix_search_list list{nullptr, 0, ""};
  insert_prefix(&list, argv[2], nullptr, 1, 0, 0);
  insert_prefix(&list,
                WOX_STANDARD_EXEC_PREFIX WOX_TARGET_MACHINE
                "/17.0.0/../../../../../" WOX_TARGET_MACHINE "/include/finclude/",
                nullptr, 1, 0, 0);
  std::string system_dir = "/usr/include/finclude/";
  if (target_system_root)
    system_dir = under_sysroot(target_sysroot_hdrs_suffix, system_dir.c_str());
  insert_prefix(&list, system_dir.c_str(), "WOX", 1, 0, 0);
  char *found = find_file_in_prefixes(&include_prefixes, argv[1], false);
  if (!found)
    found = find_file_in_prefixes(&list, argv[1], false);
  for (prefix_node *node = list.first; node;) {
    // The link is read before the node that holds it is deleted. Each node's text was allocated
    // separately and is freed with it.
    prefix_node *next = node->next;
    std::free(node->text);
    delete node;
    node = next;
  }
  if (!found)
    return none();
  // The first word and the path are joined without a blank, so any separator has to be part of
  // that word.
  std::string text = std::string(argv[0]) + found;
  std::free(found);
  return copy_of(text);
}

bool check_offload_targets(const char *name, size_t length) {
  // No offload target is configured: only the empty name passes.
  if (length == 0)
    return true;
  // NAME is bounded by LENGTH and may run on past it, so the messages need a terminated copy.
  char *target = strndup_or_die(name, length);
  error("WOX is not configured to support %qs as %<-foffload=%> argument", target);
  auto_vec<const char *> candidates;
  candidates.safe_push("default");
  candidates.safe_push("disable");
  char *list = nullptr;
  // Fills LIST with the printable choices and returns the closest one, or null if none is near.
  // Both are used in the message before LIST is freed.
  const char *hint = candidates_list_and_hint(target, &list, candidates);
  if (hint)
    inform(location_t(0), "valid %<-foffload=%> arguments are: %s; did you mean %qs?", list, hint);
  else
    inform(location_t(0), "valid %<-foffload=%> arguments are: %s", list);
  std::free(list);
  std::free(target);
  return false;
}
