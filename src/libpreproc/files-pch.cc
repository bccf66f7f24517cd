// Precompiled-header candidates: the ".zch" file or directory beside a
// header, each candidate checked by the client.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libpreproc/files-internal.h"
#include "libpreproc/lex-internal.h"
#include "portability/alloc-or-die.h"

namespace {

// Whether every file opened since the main file is an implicit
// pre-include: only then can a precompiled header stand in.
bool only_pre_includes_so_far(cpp_preprocessor *reader) {
  for (const cpp_source_file *file = reader->files->all_files;
       file && file != reader->files->main_file; file = file->next_file)
    if (!(file->flags & FILE_IMPLICIT_PREINCLUDE))
      return false;
  return true;
}

void trace_candidate(cpp_preprocessor *reader, bool valid, const char *candidate) {
  if (!reader->opts.trace_include_names)
    return;
  for (std::uint32_t depth = reader->line_table->include_depth; depth > 1; depth--)
    std::fputc('.', stderr);
  std::fprintf(stderr, "%c %s\n", valid ? '!' : 'x', candidate);
}

// Opens CANDIDATE and asks the client; on success FILE keeps the
// descriptor and the candidate becomes its precompiled-header path.
bool try_candidate(cpp_preprocessor *reader, cpp_source_file *file, const std::string &candidate,
                   bool *invalid_seen) {
  // Only a regular file can hold a precompiled header: a FIFO or a device
  // under a candidate's name is passed over, and opening it does not wait.
  int descriptor = _cpp_open_path(candidate.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK, 0666);
  if (descriptor < 0)
    return false;
  struct stat status;
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return false;
  }
  fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  bool valid = reader->hooks.check_pch(reader, candidate.c_str(), descriptor);
  trace_candidate(reader, valid, candidate.c_str());
  if (!valid) {
    close(descriptor);
    *invalid_seen = true;
    return false;
  }
  file->descriptor = descriptor;
  file->status = status;
  file->pch_path = static_cast<char *>(malloc_or_die(candidate.size() + 1));
  std::memcpy(file->pch_path, candidate.c_str(), candidate.size() + 1);
  return true;
}

} // namespace

bool _cpp_find_pch(cpp_preprocessor *reader, cpp_source_file *file, const char *path,
                   bool *invalid_seen) {
  if (!reader->hooks.check_pch || (file->flags & FILE_EMBED) || file->name[0] == '\0' ||
      !only_pre_includes_so_far(reader))
    return false;
  std::string base = std::string(path) + ".zch";
  struct stat status;
  if (stat(base.c_str(), &status) != 0)
    return false;
  if (!S_ISDIR(status.st_mode))
    return try_candidate(reader, file, base, invalid_seen);
  DIR *directory = opendir(base.c_str());
  if (!directory)
    return false;
  bool found = false;
  while (dirent *entry = readdir(directory)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
      continue;
    if ((found = try_candidate(reader, file, base + "/" + entry->d_name, invalid_seen)))
      break;
  }
  closedir(directory);
  return found;
}
