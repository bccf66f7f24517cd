#include "diagnostics/output-file.h"

#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "libpreproc/include/rich-location.h"
#include "portability/alloc-or-die.h"
#include "portability/join-strings.h"
#include "wox-assert.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace diagnostics {

namespace {

// The regular files that diagnostic outputs hold open, as (device, inode).
// Two outputs writing one file would leave it holding both texts, which no
// reader can take apart.
std::vector<std::pair<dev_t, ino_t>> &claimed_files() {
  static std::vector<std::pair<dev_t, ino_t>> files;
  return files;
}

} // namespace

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
  m_device = other.m_device;
  m_inode = other.m_inode;
}

bool output_file::claim_for_output() {
  wox_assert(m_stream && !m_claimed);
  struct stat st;
  if (fstat(fileno(m_stream), &st) != 0 || !S_ISREG(st.st_mode))
    return true;
  auto &files = claimed_files();
  const std::pair<dev_t, ino_t> key(st.st_dev, st.st_ino);
  if (std::find(files.begin(), files.end(), key) != files.end())
    return false;
  files.push_back(key);
  m_claimed = true;
  m_device = st.st_dev;
  m_inode = st.st_ino;
  return true;
}

void output_file::release_claim() {
  if (!m_claimed)
    return;
  auto &files = claimed_files();
  auto it = std::find(files.begin(), files.end(), std::make_pair(m_device, m_inode));
  wox_assert(it != files.end());
  files.erase(it);
  m_claimed = false;
}

int output_file::close_stream() {
  if (!m_stream)
    return 0;
  int err = 0;
  if (std::fflush(m_stream) != 0)
    err = errno;
  if (!err && std::ferror(m_stream))
    err = EIO;
  if (m_owned && std::fclose(m_stream) != 0 && !err)
    err = errno;
  release_claim();
  m_stream = nullptr;
  m_owned = false;
  return err;
}

void output_file::release() {
  if (m_owned) {
    wox_assert(m_stream);
    std::fclose(m_stream);
  }
  release_claim();
  if (m_filename_owned)
    std::free(const_cast<char *>(m_filename));
  m_stream = nullptr;
  m_owned = false;
  m_filename = nullptr;
  m_filename_owned = false;
}

output_file output_file::try_to_open(const char *path, const char *mode) {
  FILE *stream = std::fopen(path, mode);
  if (!stream)
    return output_file();
  return output_file(stream, true, strdup_or_die(path), true);
}

int write_all(FILE *stream, const char *text, size_t length) {
  errno = 0;
  if (std::fwrite(text, 1, length, stream) == length)
    return 0;
  return errno ? errno : EIO;
}

namespace {

// FILE, just opened, unless another output holds the same file: then an
// empty value after the error.
output_file claim_or_refuse(context &ctx, line_map_table *line_maps, output_file file) {
  if (file.claim_for_output())
    return file;
  rich_location richloc(line_maps, location_t(0));
  report_at_context(&ctx, kind::error, &richloc, nullptr, 0,
                    "unable to open %qs: already written by another diagnostic output",
                    file.get_filename());
  return output_file();
}

} // namespace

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
  char *filename = join_strings(base_file_name, extension, nullptr);
  FILE *stream = std::fopen(filename, is_binary ? "wb" : "w");
  if (!stream) {
    report_at_context(&ctx, kind::error, &richloc, nullptr, 0, open_failure_message, filename);
    free(filename);
    return output_file();
  }
  return claim_or_refuse(ctx, line_maps, output_file(stream, true, filename, true));
}

output_file open_output_for_spec(context &ctx, line_map_table *line_maps, const char *file_name,
                                 const std::function<output_file()> &open_default) {
  if (!file_name)
    return open_default();
  output_file file = output_file::try_to_open(file_name, "w");
  if (!file) {
    rich_location richloc(line_maps, location_t(0));
    report_at_context(&ctx, kind::error, &richloc, nullptr, 0, "unable to open %qs: %m", file_name);
    return file;
  }
  return claim_or_refuse(ctx, line_maps, std::move(file));
}

void finish_output_file(context &ctx, output_file &file, int write_error) {
  const int close_error = file.close_stream();
  if (int err = write_error ? write_error : close_error) {
    // An output that did not reach its file must not pass for success.
    std::fprintf(stderr, "%s: error: unable to write '%s': %s\n", progname ? progname : "",
                 file.get_filename(), std::strerror(err));
    ctx.m_diagnostic_counters[kind::error]++;
  }
}

} // namespace diagnostics
