#include "portability/response-files.h"

#include "portability/alloc-or-die.h"
#include "portability/argv.h"
#include "portability/char-classes.h"
#include "portability/whole-file.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What a backslash inside double quotes escapes; any other character keeps
// the backslash in front of it.
bool escapable_in_double_quotes_p(char c) {
  return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n' || c == '\0';
}

// Appends one word to a growing vector that keeps room for its null entry.
struct vector_builder {
  char **items;
  int count = 0;
  int capacity = 8;

  vector_builder() : items(static_cast<char **>(malloc_or_die(sizeof(char *) * 8))) {}

  void append(const char *word, size_t length) {
    if (count + 1 >= capacity) {
      capacity *= 2;
      items = static_cast<char **>(realloc_or_die(items, sizeof(char *) * uint64_t(capacity)));
    }
    char *copy = static_cast<char *>(malloc_or_die(length + 1));
    std::memcpy(copy, word, length);
    copy[length] = '\0';
    items[count++] = copy;
  }

  char **finish() {
    items[count] = nullptr;
    return items;
  }
};

// Said of a file longer than any argument vector could be.
constexpr char too_large_message[] = "@-file is larger than 2147483647 bytes";
static_assert(whole_file_limit == 2147483647);

[[noreturn]] void fail_expansion(char *const *vector, const char *message) {
  std::fprintf(stderr, "%s: error: %s\n", vector[0], message);
  exit_after_cleanup(1);
}

} // namespace

char **split_into_arguments(const char *text) {
  if (!text)
    return nullptr;
  vector_builder result;
  char *word = static_cast<char *>(malloc_or_die(std::strlen(text) + 1));
  const char *p = text;
  for (;;) {
    while (is_space_char(*p))
      ++p;
    if (!*p)
      break;
    bool single_quoted = false, double_quoted = false, escaped = false;
    size_t length = 0;
    for (; *p; ++p) {
      char c = *p;
      if (escaped) {
        escaped = false;
        if (c != '\n')
          word[length++] = c;
      } else if (is_space_char(c) && !single_quoted && !double_quoted) {
        break;
      } else if (c == '\\' && !single_quoted &&
                 (!double_quoted || escapable_in_double_quotes_p(p[1]))) {
        escaped = true;
      } else if (single_quoted) {
        if (c == '\'')
          single_quoted = false;
        else
          word[length++] = c;
      } else if (double_quoted) {
        if (c == '"')
          double_quoted = false;
        else
          word[length++] = c;
      } else if (c == '\'') {
        single_quoted = true;
      } else if (c == '"') {
        double_quoted = true;
      } else {
        word[length++] = c;
      }
    }
    result.append(word, length);
  }
  std::free(word);
  return result.finish();
}

int write_argument_file(char *const *vector, FILE *stream) {
  if (!stream)
    return 1;
  if (!vector)
    return 0;
  for (; *vector; ++vector) {
    const char *arg = *vector;
    if (!*arg && std::fputs("\"\"", stream) == EOF)
      return 1;
    for (; *arg; ++arg) {
      char c = *arg;
      // A backslash before a newline would join lines when read back and
      // lose the newline; inside single quotes it is kept as it is.
      if (c == '\n') {
        if (std::fputs("'\n'", stream) == EOF)
          return 1;
        continue;
      }
      if ((is_space_char(c) || c == '\'' || c == '"' || c == '\\') &&
          std::putc('\\', stream) == EOF)
        return 1;
      if (std::putc(c, stream) == EOF)
        return 1;
    }
    if (std::putc('\n', stream) == EOF)
      return 1;
  }
  // Buffered bytes that cannot be written fail only when flushed.
  return std::fflush(stream) == 0 ? 0 : 1;
}

void expand_argument_files(int *count, char ***vector) {
  char **argv = *vector;
  int argc = *count;
  bool copied = false;
  int budget = 2000;
  for (int i = 1; i < argc;) {
    const char *arg = argv[i];
    if (arg[0] != '@') {
      ++i;
      continue;
    }
    if (--budget == 0)
      fail_expansion(argv, "too many @-files encountered");
    const char *name = arg + 1;
    struct stat info;
    if (stat(name, &info) != 0) {
      ++i;
      continue;
    }
    if (S_ISDIR(info.st_mode))
      fail_expansion(argv, "@-file refers to a directory");
    int fd = open(name, O_RDONLY);
    whole_file file{whole_file_status::failed, nullptr, 0};
    if (fd >= 0) {
      if (fstat(fd, &info) == 0)
        file = read_whole_file(fd, info);
      close(fd);
    }
    if (file.status == whole_file_status::too_large)
      fail_expansion(argv, too_large_message);
    if (file.status != whole_file_status::read) {
      ++i;
      continue;
    }
    char **words = split_into_arguments(file.text);
    std::free(file.text);
    int added = count_arguments(words);

    if (!copied) {
      argv = copy_argument_vector(argv);
      copied = true;
    }
    std::free(argv[i]);
    // The entries after the @file, with the null entry, move up to make room.
    argv = static_cast<char **>(
        realloc_or_die(argv, sizeof(char *) * (uint64_t(argc) + uint64_t(added) + 1)));
    std::memmove(argv + i + added, argv + i + 1, sizeof(char *) * size_t(argc - i));
    std::memcpy(argv + i, words, sizeof(char *) * size_t(added));
    std::free(words);
    argc += added - 1;
    // The index stays: the first inserted word is looked at next, so files
    // named inside files expand in turn.
  }
  *count = argc;
  *vector = argv;
}

char *argument_file_to_quoted_words(const char *program, const char *text) {
  if (text[0] != '@')
    return strdup_or_die(text);
  char *initial[] = {const_cast<char *>(program), const_cast<char *>(text), nullptr};
  char **words = initial;
  int count = 2;
  expand_argument_files(&count, &words);

  size_t length = 1;
  for (int i = 0; i + 1 < count; ++i) {
    length += 2 + (i > 0);
    for (const char *p = words[i + 1]; *p; ++p)
      length += *p == '\'' ? 4 : 1;
  }
  char *result = static_cast<char *>(malloc_or_die(length));
  char *out = result;
  for (int i = 1; i < count; ++i) {
    if (i > 1)
      *out++ = ' ';
    *out++ = '\'';
    for (const char *p = words[i]; *p; ++p) {
      if (*p == '\'') {
        std::memcpy(out, "'\\''", 4);
        out += 4;
      } else {
        *out++ = *p;
      }
    }
    *out++ = '\'';
  }
  *out = '\0';
  if (words != initial)
    free_argument_vector(words);
  return result;
}
