#include "portability/response-files.h"

#include "portability/alloc-or-die.h"
#include "portability/argv.h"
#include "portability/char-classes.h"
#include "portability/whole-file.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What a backslash inside double quotes escapes; any other character keeps
// the backslash in front of it.
bool escapable_in_double_quotes_p(char c) {
  return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n' || c == '\0';
}

// Appends words to a growing vector that keeps room for its null entry.
struct vector_builder {
  char **items = nullptr;
  int count = 0;
  uint64_t capacity = 0;

  // Takes WORD, a heap string, as the next entry.
  void take(char *word) {
    if (uint64_t(count) + 1 >= capacity) {
      // The count of a vector is an int.
      if (count >= INT_MAX - 1)
        report_out_of_memory(sizeof(char *) * (uint64_t(count) + 2));
      capacity = capacity ? capacity * 2 : 8;
      items = static_cast<char **>(realloc_or_die(items, sizeof(char *) * capacity));
    }
    items[count++] = word;
  }

  void append(const char *word, size_t length) {
    char *copy = static_cast<char *>(malloc_or_die(length + 1));
    std::memcpy(copy, word, length);
    copy[length] = '\0';
    take(copy);
  }

  char **finish() {
    if (!items)
      items = static_cast<char **>(malloc_or_die(sizeof(char *)));
    items[count] = nullptr;
    return items;
  }
};

// Said of a file longer than any argument vector could be.
constexpr char too_large_message[] = "@-file is larger than 2147483647 bytes";
static_assert(whole_file_limit == 2147483647);

// The program names itself as it does in its other messages, or else by
// the command line's first element.
[[noreturn]] void fail_expansion(char *const *vector, const char *message) {
  const char *program = *message_program_name() ? message_program_name() : vector[0];
  std::fprintf(stderr, "%s: error: %s\n", program, message);
  exit_after_cleanup(1);
}

constexpr char too_many_message[] = "too many @-files encountered";

// The words of one file still to be taken into the expanded command line.
// The strings move into the expansion one by one; the array is freed when
// the last has gone.
struct pending_file {
  char **words;
  int count;
  int next;
  dev_t device;
  ino_t inode;
};

// Whether the regular file INFO describes is one of the files whose words
// are being taken: naming it again would expand it without end. Files that
// are not regular (pipes, devices) give new text on each read and are
// bounded by the budget alone. At most the budget's worth of files is open,
// so the walk is short.
bool expanding_already(const std::vector<pending_file> &open_files, const struct stat &info) {
  if (!S_ISREG(info.st_mode))
    return false;
  for (const pending_file &file : open_files)
    if (file.device == info.st_dev && file.inode == info.st_ino)
      return true;
  return false;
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
    // A backslash-newline pair only joins the text around it, so a word
    // begins with the first character or quote taken, never with the pair:
    // only quotes make an empty word.
    bool started = false;
    size_t length = 0;
    for (; *p; ++p) {
      char c = *p;
      if (escaped) {
        escaped = false;
        if (c != '\n') {
          word[length++] = c;
          started = true;
        }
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
        single_quoted = started = true;
      } else if (c == '"') {
        double_quoted = started = true;
      } else {
        word[length++] = c;
        started = true;
      }
    }
    if (started)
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

// The expanded command line is built in one pass, each word moved once:
// the words of a file are taken in place of its @file argument, and files
// named inside them are expanded as they are met, so the work follows the
// length of the result rather than that times the nesting.
void expand_argument_files(int *count, char ***vector) {
  char **argv = *vector;
  const int argc = *count;
  // Empty until the first file is expanded: until then the caller's vector
  // is the answer.
  vector_builder expanded;
  bool copied = false;
  std::vector<pending_file> open_files;
  int budget = 2000;
  int next = 1;
  for (;;) {
    char *arg;
    bool from_file = !open_files.empty();
    if (from_file) {
      pending_file &file = open_files.back();
      if (file.next == file.count) {
        std::free(file.words);
        open_files.pop_back();
        continue;
      }
      arg = file.words[file.next++];
    } else if (next < argc) {
      arg = argv[next++];
    } else {
      break;
    }
    if (arg[0] == '@') {
      if (--budget == 0)
        fail_expansion(argv, too_many_message);
      const char *name = arg + 1;
      struct stat info;
      if (stat(name, &info) == 0) {
        if (S_ISDIR(info.st_mode))
          fail_expansion(argv, "@-file refers to a directory");
        if (expanding_already(open_files, info))
          fail_expansion(argv, too_many_message);
        int fd = open(name, O_RDONLY);
        whole_file file{whole_file_status::failed, nullptr, 0};
        if (fd >= 0) {
          if (fstat(fd, &info) == 0)
            file = read_whole_file(fd, info);
          close(fd);
        }
        if (file.status == whole_file_status::too_large)
          fail_expansion(argv, too_large_message);
        if (file.status == whole_file_status::read) {
          char **words = split_into_arguments(file.text);
          std::free(file.text);
          if (!copied) {
            // What came before the first file is copied, never moved: the
            // caller's strings stay the caller's.
            for (int i = 0; i < next - 1; ++i)
              expanded.take(strdup_or_die(argv[i]));
            copied = true;
          }
          if (from_file)
            std::free(arg);
          open_files.push_back({words, count_arguments(words), 0, info.st_dev, info.st_ino});
          continue;
        }
      }
    }
    if (from_file)
      expanded.take(arg);
    else if (copied)
      expanded.take(strdup_or_die(arg));
  }
  if (!copied)
    return;
  *count = expanded.count;
  *vector = expanded.finish();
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
