// The file side of #embed and __has_embed: finding the resource along the
// #embed chain, reading the part the parameters select, and reusing parts
// read before.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "libpreproc/embed-internal.h"
#include "libpreproc/files-internal.h"
#include "libpreproc/files-read.h"
#include "libpreproc/lex-internal.h"
#include "portability/alloc-or-die.h"

namespace {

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

// A descriptor for reading FILE: the one its search left open, else a new
// one, which for a QUERY does not wait for a FIFO's writer.
int open_part(cpp_source_file *file, bool query) {
  if (file->descriptor >= 0) {
    int descriptor = file->descriptor;
    file->descriptor = -1;
    return descriptor;
  }
  if (file->path[0] == '\0')
    return dup(0);
  return _cpp_open_path(file->path, O_RDONLY | O_NOCTTY | (query ? O_NONBLOCK : 0), 0666);
}

void close_part(int descriptor) {
  if (descriptor != 0)
    close(descriptor);
}

struct selected_data {
  const unsigned char *data = nullptr;
  std::uint64_t size = 0;
  bool ok = false;
};

// Reads the part of FILE the parameters select into a record that keeps it.
selected_data read_part(cpp_preprocessor *reader, cpp_source_file *file,
                        const cpp_embed_parameters &params) {
  const std::uint64_t offset = std::uint64_t(params.offset);
  // A regular file's size tells what a part read before must cover, unless
  // it tells nothing (procfs files show 0 and have more).
  if (S_ISREG(file->status.st_mode) && file->status.st_size > 0) {
    const std::uint64_t wanted =
        selected_size(std::uint64_t(file->status.st_size), offset, params.limit);
    if (const unsigned char *cached = cached_part(reader, file->path, offset, wanted))
      return {cached, wanted, true};
  }
  cpp_source_file *part = part_record(reader, file);
  const int descriptor = open_part(part, false);
  if (descriptor < 0) {
    cpp_report_errno_for_file(reader, CPP_DL_ERROR, file->path, params.location);
    return {};
  }
  const cpp_read_request request = {reader, file->path, params.location,
                                    offset, params.limit, _cpp_max_file_size(reader),
                                    0};
  cpp_read_bytes bytes;
  const cpp_read_status status = _cpp_read_bytes(descriptor, file->status, request, &bytes);
  close_part(descriptor);
  if (status != cpp_read_status::ok)
    return {};
  if (reader->opts.deps.style != 0)
    deps_add_dependency(cpp_dependency_state(reader), file->path);
  std::free(part->buffer_start);
  part->buffer_start = bytes.data;
  part->buffer = bytes.data;
  part->embed_offset = std::size_t(offset);
  part->embed_length = bytes.length;
  part->flags |= FILE_BUFFER_VALID;
  return {bytes.data, bytes.length, true};
}

// What __has_embed answers for FILE: whether the part the parameters
// select has data, found without waiting and by reading at most the offset
// and one byte of a regular file. Nothing else is opened (a pipe's data
// can be read only once and may yet come; a device may act on being
// opened), so any other file answers as having data, unread.
int query_answer(cpp_preprocessor *reader, cpp_source_file *file,
                 const cpp_embed_parameters &params) {
  if (params.limit == 0)
    return 2;
  const mode_t mode = file->status.st_mode;
  const std::uint64_t offset = std::uint64_t(params.offset);
  if (!S_ISREG(mode) || offset < std::uint64_t(std::max<off_t>(file->status.st_size, 0)))
    return 1;
  const int descriptor = open_part(file, true);
  if (descriptor < 0)
    return 0;
  const cpp_read_request request = {nullptr, file->path, params.location,
                                    offset,  1,          _cpp_max_file_size(reader),
                                    0};
  cpp_read_bytes bytes;
  const cpp_read_status status = _cpp_read_bytes(descriptor, file->status, request, &bytes);
  const int error = errno;
  close_part(descriptor);
  std::free(bytes.data);
  if (status == cpp_read_status::failed)
    return error == EAGAIN || error == EWOULDBLOCK ? 1 : 0;
  return status == cpp_read_status::too_large || bytes.length != 0 ? 1 : 2;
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
    if (query) {
      cpp_source_file *file =
          _cpp_query_file(reader, name, start, angle, FIND_HAS_EMBED, params->location);
      return file && !(file->flags & FILE_DONT_READ) ? query_answer(reader, file, *params) : 0;
    }
    if (!start)
      return 0;
    cpp_source_file *file =
        _cpp_locate_file(reader, name, start, angle, FIND_EMBED, params->location);
    if (!file || file->error_number != 0 || (file->flags & FILE_DONT_READ))
      return 0;
    path = file->path;
    selected = read_part(reader, file, *params);
    if (!selected.ok)
      return 0;
  }
  if (!query && !_cpp_push_embed_tokens(reader, *params, selected.data, selected.size, path))
    return 0;
  return selected.size != 0 ? 1 : 2;
}
