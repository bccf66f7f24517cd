#include "diagnostics/output-file.h"

#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "libpreproc/include/line-map.h"
#include "libpreproc/include/rich-location.h"
#include "portability/alloc-or-die.h"
#include "portability/join-strings.h"
#include "portability/stdio-streams.h"
#include "portability/temp-files.h"
#include "wox-assert.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace diagnostics {

namespace {

using holder = stream_claim::holder;

// A file a diagnostic writer holds, by device and inode, and how. A log or
// page written through a stream holds its file for the rest of the run
// (WRITTEN), its sink gone or not.
struct claim {
  dev_t device;
  ino_t inode;
  holder how;
  bool written = false;
};

// The files that diagnostic writers hold. Two outputs writing one file
// would leave it, or its reader, holding both texts, which no reader can
// take apart.
std::vector<claim> &claimed_files() {
  static std::vector<claim> files;
  return files;
}

std::vector<claim>::iterator find_claim(dev_t device, ino_t inode, holder how) {
  auto &files = claimed_files();
  auto it = std::find_if(files.begin(), files.end(), [&](const claim &c) {
    return c.device == device && c.inode == inode && c.how == how && !c.written;
  });
  wox_assert(it != files.end());
  return it;
}

void drop_claim(dev_t device, ino_t inode, holder how) {
  claimed_files().erase(find_claim(device, inode, how));
}

// Live replacing_outputs scopes.
int replacing_outputs_depth = 0;

// Whether a writer of kind WANTED may write the file (a regular one when
// REGULAR) that HELD holds too.
bool may_share(const claim &held, holder wanted, bool regular) {
  const bool replacing = replacing_outputs_depth > 0;
  if (held.written)
    return false;
  switch (held.how) {
  case holder::name:
    // The outputs being replaced write their files before the new one
    // empties and writes a regular file again; what they write to a pipe
    // or a device is gone to its reader, so the new one cannot take those.
    return wanted == holder::name && replacing && regular;
  case holder::text:
    return wanted == holder::text || wanted == holder::lasting ||
           (wanted == holder::document && replacing);
  case holder::document:
    // A replaced log or page writes nothing.
    return replacing && (wanted == holder::text || wanted == holder::document);
  case holder::lasting:
    return wanted == holder::text || wanted == holder::lasting;
  }
  return false;
}

// Claims the file ST for a writer of kind HOW; false when another writer
// holds it and may not share it.
bool take_claim(const struct stat &st, holder how) {
  auto &files = claimed_files();
  if (std::any_of(files.begin(), files.end(), [&](const claim &c) {
        return c.device == st.st_dev && c.inode == st.st_ino &&
               !may_share(c, how, S_ISREG(st.st_mode));
      }))
    return false;
  files.push_back({st.st_dev, st.st_ino, how});
  return true;
}

// Whether the regular file ST is one of the source files that LINE_MAPS
// has read.
bool source_file_p(line_map_table *line_maps, const struct stat &st) {
  if (!line_maps || !S_ISREG(st.st_mode))
    return false;
  std::set<std::string> seen;
  for (uint64_t i = 0; i < LINEMAPS_ORDINARY_USED(line_maps); i++) {
    const char *name = LINEMAPS_ORDINARY_MAP_AT(line_maps, i)->file_name;
    if (!name || !seen.insert(name).second)
      continue;
    struct stat source;
    if (stat(name, &source) == 0 && source.st_dev == st.st_dev && source.st_ino == st.st_ino)
      return true;
  }
  return false;
}

// Whether ST is a file that one output at a time may write: a regular file,
// a FIFO, a socket, or a character device other than the null device
// (under any of its names), which keeps nothing and may serve any number.
bool exclusive_file_p(const struct stat &st) {
  if (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
    return true;
  if (!S_ISCHR(st.st_mode))
    return false;
  struct stat null_device;
  return stat("/dev/null", &null_device) != 0 || !S_ISCHR(null_device.st_mode) ||
         null_device.st_rdev != st.st_rdev;
}

} // namespace

replacing_outputs::replacing_outputs() {
  replacing_outputs_depth++;
}

replacing_outputs::~replacing_outputs() {
  replacing_outputs_depth--;
}

output_file::output_file(FILE *stream, bool owned, const char *name, bool name_owned)
    : m_stream(stream), m_owned(owned), m_filename(name), m_filename_owned(name_owned) {
  wox_assert(name);
  wox_assert(stream || !owned);
}

output_file::output_file(output_file &&other) {
  take(other);
}

output_file &output_file::operator=(output_file &&other) {
  if (this != &other) {
    release();
    take(other);
  }
  return *this;
}

output_file::~output_file() {
  release();
}

void output_file::take(output_file &other) {
  m_stream = std::exchange(other.m_stream, nullptr);
  m_owned = std::exchange(other.m_owned, false);
  m_filename = std::exchange(other.m_filename, nullptr);
  m_filename_owned = std::exchange(other.m_filename_owned, false);
  m_claimed = std::exchange(other.m_claimed, false);
  m_claimed_document = other.m_claimed_document;
  m_refused = std::exchange(other.m_refused, false);
  m_device = other.m_device;
  m_inode = other.m_inode;
  m_replaced_stream = std::exchange(other.m_replaced_stream, nullptr);
  m_new_name = std::exchange(other.m_new_name, nullptr);
  m_target_name = std::exchange(other.m_target_name, nullptr);
  m_in_place = std::exchange(other.m_in_place, false);
}

bool output_file::claim_for_output() {
  wox_assert(m_stream && !m_claimed);
  struct stat st;
  if (fstat(fileno(m_stream), &st) != 0 || !exclusive_file_p(st))
    return true;
  const holder how = m_owned ? holder::name : holder::document;
  if (!take_claim(st, how)) {
    m_refused = true;
    return false;
  }
  // A pipe or a device cannot be emptied: once an output has written
  // there, any other output would add a second text for the reader, even
  // after the first is gone (replaced by -fdiagnostics-format=, say). So
  // such a claim of a file opened by name is never given back.
  if (how == holder::name && !S_ISREG(st.st_mode))
    return true;
  m_claimed = true;
  m_claimed_document = how == holder::document;
  m_device = st.st_dev;
  m_inode = st.st_ino;
  return true;
}

void output_file::keep_claim_for_the_run() {
  wox_assert(borrowed_p());
  if (!m_claimed)
    return;
  find_claim(m_device, m_inode, holder::document)->written = true;
  m_claimed = false;
}

void output_file::release_claim() {
  if (!m_claimed)
    return;
  drop_claim(m_device, m_inode, m_claimed_document ? holder::document : holder::name);
  m_claimed = false;
}

stream_claim::~stream_claim() {
  if (m_claimed)
    drop_claim(m_device, m_inode, m_how);
}

bool stream_claim::take(FILE *stream, holder how) {
  wox_assert(how == holder::text || how == holder::lasting);
  wox_assert(!m_claimed);
  struct stat st;
  const int fd = stream ? fileno(stream) : -1;
  if (fd < 0 || fstat(fd, &st) != 0 || !exclusive_file_p(st))
    return true;
  if (!take_claim(st, how))
    return false;
  m_claimed = true;
  m_how = how;
  m_device = st.st_dev;
  m_inode = st.st_ino;
  return true;
}

int output_file::close_stream() {
  if (!m_stream)
    return 0;
  int err = 0;
  if (std::fflush(m_stream) != 0)
    err = errno;
  if (!err && std::ferror(m_stream))
    err = EIO;
  if (m_in_place)
    stop_writing_in_place(err);
  if (m_owned && std::fclose(m_stream) != 0 && !err)
    err = errno;
  if (m_new_name)
    err = settle_new_file(err);
  release_claim();
  m_stream = nullptr;
  m_owned = false;
  return err;
}

void output_file::release() {
  if (m_in_place)
    stop_writing_in_place(0);
  if (m_owned) {
    wox_assert(m_stream);
    std::fclose(m_stream);
  }
  // A new file never finished is not put in place.
  if (m_new_name)
    settle_new_file(ECANCELED);
  release_claim();
  if (m_filename_owned)
    std::free(const_cast<char *>(m_filename));
  m_stream = nullptr;
  m_owned = false;
  m_filename = nullptr;
  m_filename_owned = false;
}

void output_file::write_in_place() {
  wox_assert(m_stream && m_owned && !m_in_place && !m_new_name);
  struct stat st;
  if (fstat(fileno(m_stream), &st) != 0 || !S_ISREG(st.st_mode))
    return;
  set_file_written_in_place(fileno(m_stream));
  m_in_place = true;
}

void output_file::stop_writing_in_place(int error) {
  // A text that did not reach the file whole leaves it empty, as a
  // signal would; the error reported is the write's.
  [[maybe_unused]] const int emptied = error ? ftruncate(fileno(m_stream), 0) : 0;
  set_file_written_in_place(-1);
  m_in_place = false;
}

output_file output_file::try_to_open(const char *path, const char *mode) {
  FILE *stream = std::fopen(path, mode);
  if (!stream)
    return output_file();
  return output_file(stream, true, strdup_or_die(path), true);
}

output_file output_file::borrow(FILE *stream, const char *name) {
  return output_file(stream, false, strdup_or_die(name), true);
}

output_file output_file::open_or_share_standard_stream(const char *path) {
  if (FILE *stream = standard_stream_named(path))
    return output_file(stream, false, stream == stderr ? "stderr" : "stdout", false);
  return try_to_open(path, "w");
}

output_file output_file::open_untruncated(const char *path) {
  if (FILE *stream = standard_stream_named(path))
    return borrow(stream, path);
  const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    return output_file();
  FILE *stream = fdopen(fd, "w");
  if (!stream) {
    const int err = errno;
    close(fd);
    errno = err;
    return output_file();
  }
  return output_file(stream, true, strdup_or_die(path), true);
}

bool output_file::source_file_p(line_map_table *line_maps) const {
  struct stat st;
  return m_stream && fstat(fileno(m_stream), &st) == 0 && diagnostics::source_file_p(line_maps, st);
}

int output_file::truncate() {
  struct stat st;
  if (!m_stream || !m_owned || fstat(fileno(m_stream), &st) != 0 || !S_ISREG(st.st_mode))
    return 0;
  return ftruncate(fileno(m_stream), 0) == 0 ? 0 : errno;
}

int write_all(FILE *stream, const char *text, size_t length) {
  errno = 0;
  if (std::fwrite(text, 1, length, stream) == length)
    return 0;
  return errno ? errno : EIO;
}

namespace {

void report_refused_output(context &ctx, line_map_table *line_maps, const output_file &file,
                           const char *why) {
  rich_location richloc(line_maps, location_t(0));
  report_at_context(&ctx, kind::error, &richloc, nullptr, 0, "unable to open %qs: %s",
                    file.get_filename(), why);
}

const char *const already_written = "already written by another diagnostic output";

// FILE, just opened and not yet truncated, emptied, unless it is a source
// file read or another output holds it: then an empty value after the
// error, the file left as it was. It is emptied at once rather than when
// written: a run killed, timed out or crashed before writing it must not
// leave the last run's log behind, to be taken for this one's.
output_file claim_or_refuse(context &ctx, line_map_table *line_maps, output_file file) {
  if (file.source_file_p(line_maps)) {
    report_refused_output(ctx, line_maps, file, "it is an input file");
    return output_file();
  }
  if (!file.claim_for_output()) {
    report_refused_output(ctx, line_maps, file, already_written);
    return output_file();
  }
  if (int err = file.truncate()) {
    report_refused_output(ctx, line_maps, file, std::strerror(err));
    return output_file();
  }
  return file;
}

} // namespace

void report_refused_stream(context &ctx, line_map_table *line_maps, FILE *stream) {
  const char *name = stream == stderr   ? "standard error"
                     : stream == stdout ? "standard output"
                                        : "stream";
  report_refused_output(ctx, line_maps, output_file(stream, false, name, false), already_written);
}

output_file open_output_for_base_name(context &ctx, line_map_table *line_maps,
                                      const char *base_file_name, const char *extension,
                                      bool is_binary, const char *no_name_message,
                                      const char *open_failure_message) {
  wox_assert(extension && extension[0] == '.');
  rich_location richloc(line_maps, location_t(0));
  if (!base_file_name) {
    report_at_context(&ctx, kind::error, &richloc, nullptr, 0, no_name_message);
    return output_file();
  }
  // Binary and text modes are one on the systems served.
  (void)is_binary;
  char *filename = join_strings(base_file_name, extension, nullptr);
  output_file file = output_file::open_untruncated(filename);
  if (!file)
    report_at_context(&ctx, kind::error, &richloc, nullptr, 0, open_failure_message, filename);
  free(filename);
  if (!file)
    return file;
  return claim_or_refuse(ctx, line_maps, std::move(file));
}

output_file open_output_for_spec(context &ctx, line_map_table *line_maps, const char *file_name,
                                 const std::function<output_file()> &open_default) {
  if (!file_name)
    return open_default();
  output_file file = output_file::open_untruncated(file_name);
  if (!file) {
    rich_location richloc(line_maps, location_t(0));
    report_at_context(&ctx, kind::error, &richloc, nullptr, 0, "unable to open %qs: %m", file_name);
    return file;
  }
  return claim_or_refuse(ctx, line_maps, std::move(file));
}

namespace {

void report_failed_write(context &ctx, const output_file &file, const char *why) {
  std::fprintf(stderr, "%s: error: unable to write '%s': %s\n", progname ? progname : "",
               file.get_filename(), why);
  ctx.m_diagnostic_counters[kind::error]++;
}

// Readies FILE for an output's whole text; false after the error when it
// is not to be written.
bool begin_output_write(context &ctx, line_map_table *line_maps, output_file &file) {
  // A source read since the file was opened is not overwritten either.
  if (file.source_file_p(line_maps)) {
    report_failed_write(ctx, file, "it is an input file");
    return false;
  }
  // A stream is written where it stands, after what it holds.
  if (file.borrowed_p()) {
    file.keep_claim_for_the_run();
    return true;
  }
  if (file.write_to_new_file())
    return true;
  // Written directly, the file was emptied when opened, but an output this
  // one replaced may have written it since, so it is emptied again.
  if (int err = file.truncate()) {
    report_failed_write(ctx, file, std::strerror(err));
    return false;
  }
  file.write_in_place();
  return true;
}

} // namespace

void write_output_file(context &ctx, line_map_table *line_maps, output_file &file, bool replaced,
                       const std::function<int(FILE *)> &write) {
  // Every log and page passes here, however its writer was made and
  // whenever it is deleted, so a writer refused its file (or its stream)
  // writes nothing, not even an empty log.
  if (file.refused_p() || (replaced && file.borrowed_p()))
    return;
  int write_error = 0;
  if (begin_output_write(ctx, line_maps, file))
    write_error = write(file.get_open_file());
  const int close_error = file.close_stream();
  // An output that did not reach its file must not pass for success.
  if (int err = write_error ? write_error : close_error)
    report_failed_write(ctx, file, std::strerror(err));
}

} // namespace diagnostics
