// The file side of #embed and __has_embed: finding the resource along the
// #embed chain, reading the part the parameters select, and reusing parts
// read before.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libpreproc/embed-internal.h"
#include "libpreproc/files-internal.h"
#include "libpreproc/lex-internal.h"
#include "portability/alloc-or-die.h"

namespace {

constexpr std::size_t skip_chunk = 32768;
constexpr std::size_t first_capacity = 8192;

// What the parameters select of a file of SIZE bytes. An offset past the
// end selects nothing; a limit of -1 is none.
std::uint64_t selected_size(std::uint64_t file_size, std::uint64_t offset, std::int64_t limit) {
  const std::uint64_t available = offset < file_size ? file_size - offset : 0;
  return limit < 0 ? available : std::min(available, std::uint64_t(limit));
}

// A part of the same path already read that covers what is wanted.
const unsigned char *cached_part(cpp_preprocessor *reader, const char *path, std::uint64_t offset,
                                 std::uint64_t size) {
  for (cpp_source_file *file = reader->files->all_files; file; file = file->next_file)
    if ((file->flags & FILE_EMBED) && (file->flags & FILE_BUFFER_VALID) && file->path &&
        std::strcmp(file->path, path) == 0 && file->embed_offset <= offset &&
        offset - file->embed_offset + size <= file->embed_length)
      return file->buffer + (offset - file->embed_offset);
  return nullptr;
}

// The record that caches the next part of FILE: FILE itself the first
// time, else a new one with the same name and path.
cpp_source_file *part_record(cpp_preprocessor *reader, cpp_source_file *file) {
  if (!(file->flags & FILE_BUFFER_VALID))
    return file;
  cpp_source_file *part = _cpp_make_file_record(file->name, file->dir);
  part->path = static_cast<char *>(malloc_or_die(std::strlen(file->path) + 1));
  std::strcpy(part->path, file->path);
  part->status = file->status;
  part->flags = FILE_EMBED;
  part->next_file = reader->files->all_files;
  reader->files->all_files = part;
  return part;
}

int open_part(cpp_source_file *file) {
  if (file->descriptor >= 0) {
    int descriptor = file->descriptor;
    file->descriptor = -1;
    return descriptor;
  }
  return file->path[0] == '\0' ? dup(0) : _cpp_open_path(file->path, O_RDONLY | O_NOCTTY, 0666);
}

// Reads up to WANTED bytes (all there are when WANTED is -1) into a
// buffer of its own; the byte count, or -1 after a read error.
// A regular file's part is read into a buffer of its exact size.
std::int64_t read_up_to(int descriptor, std::int64_t wanted, bool exact, unsigned char **buffer) {
  std::size_t capacity = first_capacity;
  if (wanted >= 0 && (exact || std::uint64_t(wanted) < first_capacity))
    capacity = std::size_t(wanted);
  *buffer = static_cast<unsigned char *>(malloc_or_die(capacity ? capacity : 1));
  std::size_t total = 0;
  while (wanted < 0 || total < std::uint64_t(wanted)) {
    if (total == capacity) {
      capacity *= 2;
      if (wanted >= 0 && capacity > std::uint64_t(wanted))
        capacity = std::size_t(wanted);
      *buffer = static_cast<unsigned char *>(realloc_or_die(*buffer, capacity));
    }
    ssize_t got = read(descriptor, *buffer + total, capacity - total);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    if (got == 0)
      break;
    total += std::size_t(got);
  }
  return std::int64_t(total);
}

// Skips OFFSET bytes of a stream by reading them; false on a read error.
bool skip_by_reading(int descriptor, std::uint64_t offset) {
  unsigned char chunk[skip_chunk];
  while (offset) {
    ssize_t got = read(descriptor, chunk, std::size_t(std::min<std::uint64_t>(offset, skip_chunk)));
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return false;
    if (got == 0)
      break;
    offset -= std::uint64_t(got);
  }
  return true;
}

struct selected_data {
  const unsigned char *data = nullptr;
  std::uint64_t size = 0;
  bool ok = false;
};

// Reads the part of FILE the parameters select into a record that keeps it.
// A query of a stream only needs to know whether that part is empty: it
// reads one byte at most, so that an endless device gives an answer, and
// keeps nothing that a later #embed could take for the whole part.
selected_data read_part(cpp_preprocessor *reader, cpp_source_file *file,
                        const cpp_embed_parameters &params) {
  const location_t location = params.location;
  const bool regular = S_ISREG(file->status.st_mode);
  const bool probe = params.has_embed && !regular;
  const std::uint64_t offset = std::uint64_t(params.offset);
  std::int64_t wanted = params.limit;
  if (regular)
    wanted = std::int64_t(selected_size(std::uint64_t(file->status.st_size), offset, params.limit));
  else if (probe)
    wanted = params.limit < 0 ? 1 : std::min<std::int64_t>(params.limit, 1);
  if (regular) {
    if (const unsigned char *cached = cached_part(reader, file->path, offset, std::uint64_t(wanted)))
      return {cached, std::uint64_t(wanted), true};
  }
  cpp_source_file *part = probe ? file : part_record(reader, file);
  const int descriptor = open_part(part);
  if (descriptor < 0) {
    cpp_report_errno_for_file(reader, CPP_DL_ERROR, file->path, location);
    return {};
  }
  bool positioned = true;
  if (regular && offset != 0 && wanted != 0)
    positioned = lseek(descriptor, off_t(offset), SEEK_SET) >= 0;
  else if (!regular)
    positioned = skip_by_reading(descriptor, offset);
  unsigned char *buffer = nullptr;
  const std::int64_t got = positioned ? read_up_to(descriptor, wanted, regular, &buffer) : -1;
  const int error = errno;
  if (descriptor != 0)
    close(descriptor);
  if (got < 0) {
    std::free(buffer);
    errno = error;
    cpp_report_errno_for_file(reader, CPP_DL_ERROR, file->path, location);
    return {};
  }
  if (regular && got < wanted)
    cpp_report_error_at(reader, CPP_DL_WARNING, location, "%s is shorter than expected",
                        file->path);
  if (reader->opts.deps.style != 0)
    deps_add_dependency(cpp_dependency_state(reader), file->path);
  if (probe) {
    std::free(buffer);
    return {nullptr, std::uint64_t(got), true};
  }
  std::free(part->buffer_start);
  part->buffer_start = buffer;
  part->buffer = buffer;
  part->embed_offset = std::size_t(offset);
  part->embed_length = std::size_t(got);
  part->flags |= FILE_BUFFER_VALID;
  return {buffer, std::uint64_t(got), true};
}

// The base64 strings concatenated without their quotes and decoded into
// memory that lives with the reader.
selected_data decode_base64(cpp_preprocessor *reader, const cpp_embed_parameters &params) {
  std::string text;
  bool plain = true;
  for_each_embed_token(params.base64, [&](const cpp_token &token) {
    const cpp_counted_string &string = token.val.str;
    if (string.len < 2 || string.text[0] != '"' || string.text[string.len - 1] != '"')
      plain = false;
    else
      text.append(reinterpret_cast<const char *>(string.text) + 1, string.len - 2);
  });
  std::vector<unsigned char> bytes;
  if (!plain ||
      !_cpp_decode_base64(reinterpret_cast<const unsigned char *>(text.data()), text.size(), &bytes)) {
    cpp_report_error_at(reader, CPP_DL_ERROR, params.location,
                        "%<zeb::base64%> argument not valid base64 encoded string");
    return {};
  }
  unsigned char *kept = bytes.empty() ? nullptr : _cpp_bump_alloc_bytes(reader, bytes.size());
  if (kept)
    std::memcpy(kept, bytes.data(), bytes.size());
  return {kept, bytes.size(), true};
}

} // namespace

int _cpp_embed_resource(cpp_preprocessor *reader, const char *name, bool angle,
                        cpp_embed_parameters *params) {
  const bool query = params->has_embed;
  selected_data selected;
  const char *path = "<base64>";
  if (params->base64.count) {
    if (angle || std::strcmp(name, ".") != 0) {
      cpp_report_error_at(reader, CPP_DL_ERROR, params->location,
                          "%<zeb::base64%> parameter can be only used with %<\".\"%>");
      return 0;
    }
    selected = decode_base64(reader, *params);
    if (!selected.ok)
      return 0;
  } else {
    cpp_search_dir *start =
        _cpp_search_start_dir(reader, name, angle, INCLUDE_EMBED, query, params->location);
    if (!start)
      return 0;
    cpp_source_file *file = _cpp_locate_file(reader, name, start, angle,
                                             query ? FIND_HAS_EMBED : FIND_EMBED, params->location);
    if (!file || file->error_number != 0 || (file->flags & FILE_DONT_READ))
      return 0;
    path = file->path;
    if (S_ISBLK(file->status.st_mode)) {
      if (query)
        return 1;
      cpp_report_error_at(reader, CPP_DL_ERROR, params->location, "%s is a block device", path);
      return 0;
    }
    if (query && S_ISREG(file->status.st_mode))
      return selected_size(std::uint64_t(file->status.st_size), std::uint64_t(params->offset),
                           params->limit) != 0
                 ? 1
                 : 2;
    selected = read_part(reader, file, *params);
    if (!selected.ok)
      return 0;
  }
  if (!query && !_cpp_push_embed_tokens(reader, *params, selected.data, selected.size, path))
    return 0;
  return selected.size != 0 ? 1 : 2;
}
