// Subcommands for the C++ name demangler. Each reads its names from the
// arguments, or one per line from standard input when there are none.
#include "probe.h"

#include "portability/char-classes.h"
#include "portability/demangle-reader.h"
#include "portability/demangle.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Calls EACH with every name: the arguments, or the lines of standard input
// with only their trailing "\n" removed.
template <typename F> void for_each_name(std::span<char *const> names, F each) {
  if (!names.empty()) {
    for (char *name : names)
      each(name);
    return;
  }
  char *line = nullptr;
  size_t capacity = 0;
  for (ssize_t length; (length = getline(&line, &capacity, stdin)) >= 0;) {
    if (length > 0 && line[length - 1] == '\n')
      line[length - 1] = '\0';
    each(line);
  }
  std::free(line);
}

// Decimal, or hexadecimal after "0x"; false unless the whole text is a
// number of at most 32 bits (the option bits).
bool parse_options_value(const char *text, int *value) {
  int base = 10;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text += 2;
  }
  if (!is_hex_digit_char(static_cast<unsigned char>(*text)))
    return false;
  char *end;
  unsigned long parsed = std::strtoul(text, &end, base);
  if (*end != '\0' || parsed > 0xffffffffUL)
    return false;
  *value = int(unsigned(parsed));
  return true;
}

int accept_tree(demangle_node *, int, void *) {
  return 1;
}

} // namespace

namespace {

// "parsed" or "failed" per name: what the demangler's reading does before
// printing.
int probe_demangle_parse(std::span<char *const> args) {
  int options = demangle_with_parameters;
  size_t first_name = 0;
  for (; first_name < args.size() && std::string_view(args[first_name]).starts_with("--");
       ++first_name) {
    std::string_view word = args[first_name];
    if (!word.starts_with("--options=") ||
        !parse_options_value(args[first_name] + sizeof "--options=" - 1, &options))
      return probe::usage_error("demangle-parse");
  }
  bool all_parsed = true;
  for_each_name(args.subspan(first_name), [&](const char *name) {
    bool parsed = demangle_parse(name, options, accept_tree, nullptr) != 0;
    std::puts(parsed ? "parsed" : "failed");
    all_parsed = all_parsed && parsed;
  });
  return all_parsed ? 0 : 1;
}

// "C D": the constructor and destructor kinds of each name.
int probe_structor_kinds(std::span<char *const> args) {
  for_each_name(args, [](const char *name) {
    std::printf("%d %d\n", constructor_kind_of(name), destructor_kind_of(name));
  });
  return 0;
}

[[maybe_unused]] const bool demangle_parse_registered =
    probe::add_command({"demangle-parse", "[--options=N] [NAME...]", probe_demangle_parse});
[[maybe_unused]] const bool structor_kinds_registered =
    probe::add_command({"structor-kinds", "[NAME...]", probe_structor_kinds});

} // namespace
