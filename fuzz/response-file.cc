// Response files are outside input. The reader must split any text as a
// model of the documented rules does, into words that the writer gives
// back unchanged, and expanding an @file must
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
#include <vector>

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

// The words by the documented rules, read a piece at a time: a word is
// made by the characters and quoted runs taken into it, so a
// backslash-newline pair alone makes none, and only quotes make an empty
// word.
std::vector<std::string> model_words(const char *t) {
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  std::vector<std::string> out;
  for (;;) {
    std::string word;
    bool made = false;
    while (*t && !(made && blank(*t))) {
      if (blank(*t)) {
        ++t;
      } else if (*t == '\\') {
        if (t[1] && t[1] != '\n') {
          word += t[1];
          made = true;
        }
        t += t[1] ? 2 : 1;
      } else if (*t == '\'') {
        made = true;
        for (++t; *t && *t != '\''; ++t)
          word += *t;
        t += *t ? 1 : 0;
      } else if (*t == '"') {
        made = true;
        for (++t; *t && *t != '"';) {
          bool escapes = t[0] == '\\' && (!t[1] || std::strchr("$`\"\\\n", t[1]));
          if (escapes && t[1] && t[1] != '\n')
            word += t[1];
          else if (!escapes)
            word += *t;
          t += escapes && t[1] ? 2 : 1;
        }
        t += *t ? 1 : 0;
      } else {
        word += *t++;
        made = true;
      }
    }
    if (!made)
      return out;
    out.push_back(word);
  }
}

void check_model(const char *text, char *const *words) {
  std::vector<std::string> expected = model_words(text);
  size_t i = 0;
  for (; words[i]; ++i) {
    check(i < expected.size() && expected[i] == words[i]);
    // An empty word needs a quote in the text.
    check(words[i][0] || std::strpbrk(text, "'\""));
  }
  check(i == expected.size());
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
  check_model(text.c_str(), words);
  check_round_trip(words);
  check_expansion(text, words);
  free_argument_vector(words);
  return 0;
}
