/*
 * Picks a temporary directory once, makes uniquely named files in it, and keeps an installed owner
 * told of files that come and go. Creation through make_owned_temp_file runs between the owner's
 * hold and release, while removal and renaming end in its forget. Apart from that, one descriptor
 * is remembered so that a signal handler can empty its file. The directory, the owner and the
 * descriptor are process-wide state.
 */
#include "portability/temp-files.h"

#include "portability/alloc-or-die.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *temp_directory;

const temp_file_owner *owner;

// Read from a signal handler, hence the type; -1 stands for no file because 0 is a valid
// descriptor.
volatile sig_atomic_t file_written_in_place = -1;

bool usable_temp_directory_p(const char *name) {
  struct stat info;
  return name && access(name, R_OK | W_OK | X_OK) == 0 && stat(name, &info) == 0 &&
         S_ISDIR(info.st_mode);
}

} // namespace

const char *choose_temp_directory() {
  if (temp_directory)
    return temp_directory;
  const char *candidates[] = {getenv("TMPDIR"), getenv("TMP"), getenv("TEMP"),
                              "/tmp/",          "/var/tmp",    "/tmp"};
  const char *chosen = ".";
  for (const char *candidate : candidates) {
    if (usable_temp_directory_p(candidate)) {
      chosen = candidate;
      break;
    }
  }
  // The slash goes on unconditionally, so "/tmp/" becomes "/tmp//"; callers
  // only ever append a file name to it.
  temp_directory = asprintf_or_die("%s/", chosen);
  return temp_directory;
}

void forget_temp_directory() {
  // Pointers that choose_temp_directory returned earlier are dead after this.
  std::free(const_cast<char *>(temp_directory));
  temp_directory = nullptr;
}

char *create_temp_file_with_prefix(const char *prefix, const char *suffix) {
  const char *directory = choose_temp_directory();
  if (!prefix)
    prefix = "cc";
  if (!suffix)
    suffix = "";
  char *name = asprintf_or_die("%s%sXXXXXX%s", directory, prefix, suffix);
  // The suffix length tells mkstemps where the six X's end: 2 for ".s". It overwrites them in name
  // and creates the file.
  int fd = mkstemps(name, int(std::strlen(suffix)));
  if (fd == -1) {
    std::fprintf(stderr, "Cannot create temporary file in %s: %s\n", directory,
                 std::strerror(errno));
    std::abort();
  }
  if (close(fd) != 0)
    std::abort();
  return name;
}

char *create_temp_file(const char *suffix) {
  return create_temp_file_with_prefix(nullptr, suffix);
}

void set_temp_file_owner(const temp_file_owner *new_owner) {
  owner = new_owner;
}

char *make_owned_temp_file(char *(*make)(const void *context), const void *context) {
  if (!owner)
    return make(context);
  owner->hold();
  char *name = make(context);
  // Runs even when make gave null, since release also lets the signals in again.
  owner->release(name);
  return name;
}

void remove_owned_temp_file(const char *name) {
  std::remove(name);
  forget_owned_temp_file(name);
}

void forget_owned_temp_file(const char *name) {
  if (owner)
    owner->forget(name);
}

void set_file_written_in_place(int descriptor) {
  file_written_in_place = descriptor;
}

void empty_file_written_in_place() {
  const int descriptor = file_written_in_place;
  if (descriptor < 0)
    return;
  // Nothing more can be done about a failure in a signal handler.
  [[maybe_unused]] const int emptied = ftruncate(descriptor, 0);
}
