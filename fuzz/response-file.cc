// Response files are outside input. The reader must turn any text into
// words that the writer gives back unchanged, and expanding an @file must
// give the same words as reading it. The file lives in memory, named
// through /proc/self/fd; texts whose words would name further @files are
// only read, since expansion follows them to any file on the machine.
#include "portability/argv.h"
#include "portability/response-files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void check(bool condition) {
  if (!condition)
    __builtin_trap();
}

bool same_words(char *const *a, char *const *b) {
  for (; *a && *b; ++a, ++b)
    if (std::strcmp(*a, *b) != 0)
      return false;
  return !*a && !*b;
}

// The writer's text for the words, read back.
void check_round_trip(char **words) {
  char *text = nullptr;
  size_t length = 0;
  FILE *stream = open_memstream(&text, &length);
  check(stream != nullptr);
  check(write_argument_file(words, stream) == 0);
  std::fclose(stream);
  char **again = split_into_arguments(text);
  check(same_words(words, again));
  free_argument_vector(again);
  std::free(text);
}

void check_expansion(const std::string &text, char **words) {
  for (char **w = words; *w; ++w)
    if ((*w)[0] == '@')
      return;
  int fd = memfd_create("response-file", 0);
  if (fd < 0)
    return;
  check(write(fd, text.data(), text.size()) == ssize_t(text.size()));
  std::string name = "@/proc/self/fd/" + std::to_string(fd);
  char program[] = "fuzz", before[] = "before", after[] = "after";
  char *argv[] = {program, before, name.data(), after, nullptr};
  int count = 4;
  char **vector = argv;
  expand_argument_files(&count, &vector);
  check(vector != argv);
  int words_count = count_arguments(words);
  check(count == 3 + words_count && count_arguments(vector) == count);
  check(std::strcmp(vector[1], "before") == 0 && std::strcmp(vector[count - 1], "after") == 0);
  for (int i = 0; i < words_count; ++i)
    check(std::strcmp(vector[2 + i], words[i]) == 0);
  free_argument_vector(vector);
  close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  text.resize(std::strlen(text.c_str()));
  char **words = split_into_arguments(text.c_str());
  check(words != nullptr);
  check_round_trip(words);
  check_expansion(text, words);
  free_argument_vector(words);
  return 0;
}
