// Subcommands for the portability library.
#include "probe.h"

#include "portability/argv.h"
#include "portability/relocate.h"
#include "portability/response-files.h"
#include "portability/temp-files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

void print_words(char *const *words) {
  for (; *words; ++words)
    std::printf("[%s]\n", *words);
}

} // namespace

// The words the response-file reader makes of FILE's bytes.
PROBE_COMMAND(split, "FILE") {
  if (args.size() != 1)
    return probe::usage_error("split");
  FILE *file = std::fopen(args[0], "rb");
  if (!file) {
    std::fprintf(stderr, "wox-probe: %s: %s\n", args[0], std::strerror(errno));
    return 1;
  }
  std::string text;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
    text.append(chunk, n);
  std::fclose(file);
  char **words = split_into_arguments(text.c_str());
  print_words(words);
  free_argument_vector(words);
  return 0;
}

// The command line {"wox-probe", ARG...} after @file expansion, from
// element 1 on.
PROBE_COMMAND(expand, "ARG...") {
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>("wox-probe"));
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(nullptr);
  int count = int(argv.size()) - 1;
  char **vector = argv.data();
  expand_argument_files(&count, &vector);
  print_words(vector + 1);
  if (vector != argv.data())
    free_argument_vector(vector);
  return 0;
}

namespace {

// The words in the response-file form on standard output.
int probe_write_rsp(std::span<char *const> args) {
  std::vector<char *> words(args.begin(), args.end());
  words.push_back(nullptr);
  // A failed write is reported as every lost output is, on the way out.
  return write_argument_file(words.data(), stdout) != 0 ? 2 : 0;
}

[[maybe_unused]] const bool write_rsp_registered =
    probe::add_command({"write-rsp", "WORD...", probe_write_rsp});

} // namespace

PROBE_COMMAND(tmpdir, "") {
  if (!args.empty())
    return probe::usage_error("tmpdir");
  std::puts(choose_temp_directory());
  return 0;
}

// Creates the file and leaves it for the caller to remove.
PROBE_COMMAND(mktemp, "SUFFIX") {
  if (args.size() != 1)
    return probe::usage_error("mktemp");
  char *name = create_temp_file(args[0]);
  std::puts(name);
  std::free(name);
  return 0;
}

PROBE_COMMAND(relocate, "PROGRAM BIN_PREFIX DIR") {
  if (args.size() != 3)
    return probe::usage_error("relocate");
  char *relocated = relocate_directory_prefix(args[0], args[1], args[2]);
  std::puts(relocated ? relocated : "(null)");
  std::free(relocated);
  return 0;
}
