// The reader's time stamp and the date and time macros made from it:
// __DATE__ and __TIME__ once per reader, __TIMESTAMP__ once per buffer.
// Every text is sized by the formatter, so a year of five digits or more
// fits, and a time the C library cannot break down gives the question-mark
// texts.
#include "libpreproc/files-internal.h"
#include "libpreproc/macro-internal.h"

#include <cerrno>
#include <ctime>

namespace {

constexpr const char *month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char *day_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The broken-down form of STAMP; false, with errno set, when it has none.
bool break_down(std::time_t stamp, bool universal, std::tm *parts) {
  errno = 0;
  if ((universal ? gmtime_r(&stamp, parts) : localtime_r(&stamp, parts)) != nullptr)
    return true;
  if (errno == 0)
    errno = EOVERFLOW;
  return false;
}

long long full_year(const std::tm &parts) {
  return static_cast<long long>(parts.tm_year) + 1900;
}

} // namespace

int cpp_get_time(cpp_preprocessor *reader, std::time_t *stamp) {
  if (reader->time_status == 0) {
    std::time_t value = -1;
    if (reader->hooks.source_date_epoch)
      value = reader->hooks.source_date_epoch(reader);
    if (value != -1) {
      reader->time_status = CPP_TIME_FIXED;
    } else {
      errno = 0;
      value = std::time(nullptr);
      reader->time_status = value == -1 && errno != 0 ? errno : CPP_TIME_DYNAMIC;
    }
    reader->time_cache = value;
  }
  *stamp = reader->time_cache;
  if (reader->time_status < 0)
    return reader->time_status;
  errno = reader->time_status;
  return CPP_TIME_UNKNOWN;
}

const unsigned char *_cpp_date_time_text(cpp_preprocessor *reader, cpp_builtin_kind kind) {
  if (!reader->date_text) {
    std::time_t stamp;
    const int time_kind = cpp_get_time(reader, &stamp);
    std::tm parts;
    if (time_kind != CPP_TIME_UNKNOWN && break_down(stamp, time_kind == CPP_TIME_FIXED, &parts)) {
      reader->date_text = _cpp_pool_printf(reader, "\"%s %2d %4lld\"", month_names[parts.tm_mon],
                                           parts.tm_mday, full_year(parts));
      reader->time_text =
          _cpp_pool_printf(reader, "\"%02d:%02d:%02d\"", parts.tm_hour, parts.tm_min, parts.tm_sec);
    } else {
      cpp_report_errno(reader, CPP_DL_WARNING, "could not determine date and time");
      reader->date_text = reinterpret_cast<const unsigned char *>("\"??? ?? ????\"");
      reader->time_text = reinterpret_cast<const unsigned char *>("\"??:??:??\"");
    }
  }
  return kind == BT_DATE ? reader->date_text : reader->time_text;
}

const unsigned char *_cpp_format_timestamp(cpp_preprocessor *reader, const std::tm &parts) {
  return _cpp_pool_printf(reader, "\"%.3s %.3s%3d %.2d:%.2d:%.2d %lld\"", day_names[parts.tm_wday],
                          month_names[parts.tm_mon], parts.tm_mday, parts.tm_hour, parts.tm_min,
                          parts.tm_sec, full_year(parts));
}

const unsigned char *_cpp_timestamp_text(cpp_preprocessor *reader) {
  cpp_input_buffer *buffer = reader->buffer;
  if (buffer && buffer->timestamp_text)
    return buffer->timestamp_text;
  if (!buffer || !buffer->file)
    return _cpp_pool_printf(reader, "%u", 1u);
  std::tm parts;
  const unsigned char *text;
  if (break_down(buffer->file->status.st_mtime, false, &parts)) {
    text = _cpp_format_timestamp(reader, parts);
  } else {
    cpp_report_errno(reader, CPP_DL_WARNING, "could not determine file timestamp");
    text = _cpp_pool_printf(reader, "%s", "\"??? ??? ?? ??:??:?? ????\"");
  }
  buffer->timestamp_text = text;
  return text;
}
