#include "portability/alloc-or-die.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace {

const char *program_name_for_messages = "";
void (*exit_cleanup_hook)() = nullptr;
char undocumented_error_text[48];

} // namespace

void set_message_program_name(const char *name) {
  program_name_for_messages = name;
}

const char *message_program_name() {
  return program_name_for_messages;
}

void set_exit_cleanup_hook(void (*hook)()) {
  exit_cleanup_hook = hook;
}

void exit_after_cleanup(int status) {
  if (exit_cleanup_hook)
    exit_cleanup_hook();
  std::exit(status);
}

void report_out_of_memory(uint64_t size) {
  const char *name = program_name_for_messages;
  std::fprintf(stderr, "\n%s%sout of memory allocating %lu bytes\n", name, *name ? ": " : "",
               (unsigned long)size);
  exit_after_cleanup(1);
}

void *malloc_or_die(uint64_t size) {
  if (size == 0)
    size = 1;
  void *block = std::malloc(size);
  if (!block)
    report_out_of_memory(size);
  return block;
}

void *calloc_or_die(uint64_t count, uint64_t size) {
  if (count == 0 || size == 0)
    count = size = 1;
  void *block = std::calloc(count, size);
  if (!block)
    report_out_of_memory(count * size);
  return block;
}

void *realloc_or_die(void *block, uint64_t size) {
  if (size == 0)
    size = 1;
  void *result = block ? std::realloc(block, size) : std::malloc(size);
  if (!result)
    report_out_of_memory(size);
  return result;
}

void *memdup_or_die(const void *source, uint64_t copy_length, uint64_t block_length) {
  void *block =
      block_length > copy_length ? calloc_or_die(1, block_length) : malloc_or_die(block_length);
  std::memcpy(block, source, copy_length);
  return block;
}

char *strdup_or_die(const char *text) {
  size_t length = std::strlen(text) + 1;
  return static_cast<char *>(std::memcpy(malloc_or_die(length), text, length));
}

char *strndup_or_die(const char *text, uint64_t maximum) {
  size_t length = strnlen(text, maximum);
  char *copy = static_cast<char *>(malloc_or_die(length + 1));
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

namespace {

// Reads an unsigned decimal run or a "*" (taking an int argument); returns
// the amount the field adds to the estimate.
uint64_t take_field_width(const char *&p, va_list &args) {
  if (*p == '*') {
    ++p;
    int value = va_arg(args, int);
    return value < 0 ? -(int64_t)value : value;
  }
  char *end;
  unsigned long value = std::strtoul(p, &end, 10);
  // strtoul would accept a sign or blanks that are not part of a width.
  if (end == p || *p < '0' || *p > '9')
    return 0;
  p = end;
  return value;
}

} // namespace

uint64_t estimate_formatted_length(const char *format, va_list args_in) {
  va_list args;
  va_copy(args, args_in);
  uint64_t total = std::strlen(format) + 1;
  for (const char *p = format; *p;) {
    if (*p++ != '%')
      continue;
    while (*p && std::strchr("-+ #0", *p))
      ++p;
    total += take_field_width(p, args);
    if (*p == '.') {
      ++p;
      total += take_field_width(p, args);
    }
    int size_class = 0;
    bool long_double = false;
    for (;; ++p) {
      if (*p == 'l') {
        ++size_class;
      } else if (*p == 'L') {
        ++size_class;
        long_double = true;
      } else if (*p == 'z') {
        size_class = 3;
      } else if (*p == 't') {
        size_class = 4;
      } else if (*p != 'h') {
        break;
      }
    }
    char conversion = *p;
    if (conversion)
      ++p;
    // A conversion the table does not know may take arguments of any
    // size, so nothing after it can be read in step: the estimate stops
    // there and formatting sizes the block.
    bool known = true;
    switch (conversion) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      if (size_class > 4) {
        known = false;
        break;
      }
      if (size_class == 0)
        (void)va_arg(args, int);
      else
        (void)va_arg(args, int64_t);
      total += 30;
      break;
    case 'c':
      (void)va_arg(args, int);
      total += 30;
      break;
    case 'n':
    case 'p':
      (void)va_arg(args, void *);
      total += 30;
      break;
    case 's': {
      const char *text = va_arg(args, const char *);
      total += 30 + (text ? std::strlen(text) : 0);
      break;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
      // Only "L" means long double; "%lf" is a plain double.
      if (long_double) {
        (void)va_arg(args, long double);
        total += 4962;
      } else {
        (void)va_arg(args, double);
        total += 338;
      }
      break;
    case '%':
    case '\0':
      total += 30;
      break;
    default:
      known = false;
      break;
    }
    if (!known)
      break;
  }
  va_end(args);
  return total;
}

char *vasprintf_or_die(const char *format, va_list args) {
  uint64_t size = estimate_formatted_length(format, args);
  char *block = static_cast<char *>(malloc_or_die(size));
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(block, size, format, copy);
    va_end(copy);
    // A text the formatter cannot produce (too long, or a character it
    // cannot convert) leaves no usable block: a caller's contract failure.
    if (length < 0)
      std::abort();
    // The estimate is only a starting size: a text that did not fit is
    // formatted again into a block that holds it.
    if (uint64_t(length) < size)
      return block;
    size = uint64_t(length) + 1;
    block = static_cast<char *>(realloc_or_die(block, size));
  }
}

char *asprintf_or_die(const char *format, ...) {
  va_list args;
  va_start(args, format);
  char *result = vasprintf_or_die(format, args);
  va_end(args);
  return result;
}

const char *errno_message(int error_number) {
  if (const char *text = std::strerror(error_number))
    return text;
  std::snprintf(undocumented_error_text, sizeof undocumented_error_text, "undocumented error #%d",
                error_number);
  return undocumented_error_text;
}

void raise_stack_limit(uint64_t preferred_size) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= preferred_size)
    return;
  if (limit.rlim_max == RLIM_INFINITY) {
    limit.rlim_cur = preferred_size;
  } else {
    if (limit.rlim_cur >= limit.rlim_max)
      return;
    limit.rlim_cur = preferred_size < limit.rlim_max ? preferred_size : limit.rlim_max;
  }
  (void)setrlimit(RLIMIT_STACK, &limit);
}
