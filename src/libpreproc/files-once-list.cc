// The once-only list saved with a precompiled header: which file contents
// were seen, and which of them are once-only.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "libpreproc/files-internal.h"
#include "portability/md5.h"

namespace {

// Saves and reloads a table of file sizes and MD5 digests, so that a file can be recognised by its
// contents rather than its path. Writing gathers entries from the reader's file list, sorts them
// and puts a two-word header in front. Loading fills one process-wide list, which matching then
// scans. Matching answers 0 until a load has succeeded, and forgetting returns the list to that
// state.
struct once_entry {
  std::uint64_t size;
  unsigned char digest[16];
  std::uint8_t once_only;
  std::uint8_t reserved[7];
};
// Entries are written, read and compared as raw bytes, so the layout must have no padding: 8 + 16
// + 1 + 7 = 32.
static_assert(sizeof(once_entry) == 32);

bool entry_less(const once_entry &a, const once_entry &b) {
  return std::memcmp(&a, &b, sizeof a) < 0;
}

// Read once per process, from the first precompiled header loaded.
struct once_list {
  bool loaded = false;
  bool have_once_only = false;
  std::vector<once_entry> entries;
};
once_list process_list;

bool digest_of(cpp_preprocessor *reader, cpp_source_file *file, once_entry *entry) {
  // A buffer still in memory is hashed directly; otherwise the file is opened again and streamed.
  if (file->flags & FILE_BUFFER_VALID) {
    md5_of_buffer(reinterpret_cast<const char *>(file->buffer), std::size_t(file->status.st_size),
                  entry->digest);
    return true;
  }
  struct stat status;
  int descriptor = _cpp_reopen_regular(file, &status);
  std::FILE *stream = descriptor >= 0 ? fdopen(descriptor, "rb") : nullptr;
  if (!stream) {
    // Kept before close, which may overwrite errno.
    file->error_number = errno;
    if (descriptor >= 0)
      close(descriptor);
    _cpp_report_open_failure(reader, file, false, 0);
    return false;
  }
  int result = md5_of_stream(stream, entry->digest);
  std::fclose(stream);
  return result == 0;
}

} // namespace

bool _cpp_write_once_only_list(cpp_preprocessor *reader, std::FILE *stream) {
  std::vector<once_entry> entries;
  std::uint64_t have_once_only = 0;
  for (cpp_source_file *file = reader->files->all_files; file; file = file->next_file) {
    // Only contents read from a regular file can be digested again.
    if ((file->flags & FILE_DONT_READ) || file->error_number != 0 ||
        !(file->flags & FILE_USE_MASK) || file->stack_count == 0 || !file->read_regular)
      continue;
    // Zeroed whole, because the reserved bytes also reach the sort and the stream.
    once_entry entry{};
    entry.size = std::uint64_t(file->status.st_size);
    entry.once_only = (file->flags & FILE_ONCE_ONLY) != 0;
    have_once_only |= entry.once_only;
    if (!digest_of(reader, file, &entry))
      return false;
    entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end(), entry_less);
  // Three entries with one of them once-only give the header {3, 1}.
  std::uint64_t header[2] = {entries.size(), have_once_only};
  return std::fwrite(header, sizeof header, 1, stream) == 1 &&
         (entries.empty() || std::fwrite(entries.data(), sizeof(once_entry), entries.size(),
                                         stream) == entries.size());
}

bool _cpp_load_once_only_list(cpp_preprocessor *, std::FILE *stream) {
  std::uint64_t header[2];
  if (std::fread(header, sizeof header, 1, stream) != 1)
    return false;
  std::vector<once_entry> entries;
  // Read in steps, so a damaged count cannot ask for more than is there.
  for (std::uint64_t i = 0; i < header[0]; ++i) {
    once_entry entry;
    if (std::fread(&entry, sizeof entry, 1, stream) != 1)
      return false;
    entries.push_back(entry);
  }
  // The list is replaced only after every entry has been read, so a short stream leaves the
  // earlier one untouched.
  process_list.entries = std::move(entries);
  process_list.have_once_only = header[1] != 0;
  process_list.loaded = true;
  return true;
}

// Returns 0 for unknown contents, 1 for contents seen, 2 for contents that are once-only. The
// file's buffer must already hold st_size bytes, since they are hashed here.
int _cpp_once_only_list_match(cpp_source_file *file) {
  if (!process_list.loaded)
    return 0;
  once_entry key{};
  key.size = std::uint64_t(file->status.st_size);
  md5_of_buffer(reinterpret_cast<const char *>(file->buffer), std::size_t(file->status.st_size),
                key.digest);
  for (const once_entry &entry : process_list.entries)
    if (entry.size == key.size && std::memcmp(entry.digest, key.digest, 16) == 0)
      return entry.once_only ? 2 : 1;
  return 0;
}

bool _cpp_once_only_list_has_once_only() {
  return process_list.loaded && process_list.have_once_only;
}

void _cpp_forget_once_only_list() {
  process_list = once_list();
}
