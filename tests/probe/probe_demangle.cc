// Subcommands for the C++ name demangler. Each reads its names from the
// arguments, or one per line from standard input when there are none.
#include "probe.h"

#include "portability/char-classes.h"
#include "portability/demangle-reader.h"
#include "portability/demangle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Calls EACH with every name: the arguments, or the lines of standard input
// with only their trailing "\n" removed. A line that holds a NUL byte is
// taken whole, not up to the NUL: no mangled name holds one, so EACH gets
// null for it, which every subcommand reports as a name that fails.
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
      line[--length] = '\0';
    each(std::strlen(line) == size_t(length) ? line : nullptr);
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

// A decimal count from 1 to max_renders.
constexpr long max_renders = 1000;
bool parse_render_count(const char *text, int *count) {
  if (!is_digit_char(static_cast<unsigned char>(*text)))
    return false;
  char *end;
  long parsed = std::strtol(text, &end, 10);
  if (*end != '\0' || parsed < 1 || parsed > max_renders)
    return false;
  *count = int(parsed);
  return true;
}

int accept_tree(demangle_node *, int, void *) {
  return 1;
}

// Demangled lines go out in large writes: a million names must not cost a
// million flushes.
class line_writer {
public:
  line_writer() { text.reserve(capacity); }
  ~line_writer() { flush(); }
  line_writer(const line_writer &) = delete;
  line_writer &operator=(const line_writer &) = delete;
  // Control bytes, DEL and the backslash as \xHH, so that a line never
  // spans lines and never reads as the failure line.
  void escaped(const char *bytes, size_t length) {
    static constexpr char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < length; ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c < 0x20 || c == 0x7f || c == '\\') {
        const char escape[] = {'\\', 'x', digits[c >> 4], digits[c & 15]};
        text.append(escape, sizeof escape);
      } else {
        text.push_back(char(c));
      }
    }
    flush_when_full();
  }
  // The text of one demangling, or the failure line's text.
  void result(const char *bytes, size_t length, bool succeeded) {
    if (succeeded)
      escaped(bytes, length);
    else
      plain("\\failed");
  }
  void plain(std::string_view words) {
    text.append(words);
    flush_when_full();
  }

private:
  static constexpr size_t capacity = 1 << 16;
  void flush_when_full() {
    if (text.size() >= capacity)
      flush();
  }
  void flush() {
    std::fwrite(text.data(), 1, text.size(), stdout);
    text.clear();
  }
  std::string text;
};

// The chunks one callback-form call delivered.
struct collected_chunks {
  std::string text;
  std::string lengths;
};

void collect_chunk(const char *chunk, size_t length, void *context) {
  collected_chunks *collected = static_cast<collected_chunks *>(context);
  collected->text.append(chunk, length);
  collected->lengths += ' ' + std::to_string(length);
}

struct demangle_probe_settings {
  int options = demangle_with_parameters;
  bool java = false;
  bool chunks = false;
  int renders = 0; // with --renders=N: read once, print N times
};

// The options of the Java entry points.
constexpr int java_options =
    demangle_with_parameters | demangle_java_style | demangle_return_type_last;

struct repeated_render {
  int renders;
  line_writer &out;
  bool all_rendered;
};

// Prints one tree as many times as asked, a line each.
int render_repeatedly(demangle_node *root, int options, void *context) {
  repeated_render &request = *static_cast<repeated_render *>(context);
  for (int i = 0; i < request.renders; ++i) {
    size_t allocation;
    char *text = render_tree_to_string(options, root, 0, &allocation);
    request.out.result(text, text ? std::strlen(text) : 0, text != nullptr);
    request.out.plain("\n");
    request.all_rendered = request.all_rendered && text;
    std::free(text);
  }
  return 1;
}

// NAME read once and printed N times; a name that does not read fails
// every line.
bool render_one(const char *name, const demangle_probe_settings &settings, line_writer &out) {
  repeated_render request{settings.renders, out, true};
  int options = settings.java ? java_options : settings.options;
  if (name && demangle_parse(name, options, render_repeatedly, &request))
    return request.all_rendered;
  for (int i = 0; i < settings.renders; ++i)
    out.plain("\\failed\n");
  return false;
}

// Demangles NAME and writes its line (and with --chunks its chunk line);
// false when it failed.
bool demangle_one(const char *name, const demangle_probe_settings &settings, line_writer &out) {
  bool demangled;
  if (!name) {
    demangled = false;
    out.result(nullptr, 0, false);
    if (settings.chunks)
      out.plain("\nchunks");
  } else if (settings.chunks) {
    collected_chunks collected;
    demangled = settings.java
                    ? demangle_java_symbol_to_callback(name, collect_chunk, &collected) != 0
                    : demangle_itanium_symbol_to_callback(name, settings.options, collect_chunk,
                                                          &collected) != 0;
    out.result(collected.text.data(), collected.text.size(), demangled);
    out.plain("\nchunks");
    out.plain(collected.lengths);
  } else {
    char *text = settings.java ? demangle_java_symbol(name)
                               : demangle_itanium_symbol(name, settings.options);
    demangled = text != nullptr;
    out.result(text, text ? std::strlen(text) : 0, demangled);
    std::free(text);
  }
  out.plain("\n");
  return demangled;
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
    bool parsed = name && demangle_parse(name, options, accept_tree, nullptr) != 0;
    std::puts(parsed ? "parsed" : "failed");
    all_parsed = all_parsed && parsed;
  });
  return all_parsed ? 0 : 1;
}

// The demangled text of each name, or "\failed".
int probe_demangle(std::span<char *const> args) {
  demangle_probe_settings settings;
  size_t first_name = 0;
  for (; first_name < args.size() && std::string_view(args[first_name]).starts_with("--");
       ++first_name) {
    std::string_view word = args[first_name];
    if (word == "--java")
      settings.java = true;
    else if (word == "--chunks")
      settings.chunks = true;
    else if (word.starts_with("--renders=")) {
      if (!parse_render_count(args[first_name] + sizeof "--renders=" - 1, &settings.renders))
        return probe::usage_error("demangle");
    } else if (!word.starts_with("--options=") ||
               !parse_options_value(args[first_name] + sizeof "--options=" - 1, &settings.options))
      return probe::usage_error("demangle");
  }
  if (settings.renders && settings.chunks)
    return probe::usage_error("demangle");
  bool all_demangled = true;
  {
    line_writer out;
    for_each_name(args.subspan(first_name), [&](const char *name) {
      bool demangled =
          settings.renders ? render_one(name, settings, out) : demangle_one(name, settings, out);
      all_demangled = demangled && all_demangled;
    });
  }
  return all_demangled ? 0 : 1;
}

// "C D": the constructor and destructor kinds of each name.
int probe_structor_kinds(std::span<char *const> args) {
  for_each_name(args, [](const char *name) {
    std::printf("%d %d\n", name ? constructor_kind_of(name) : 0,
                name ? destructor_kind_of(name) : 0);
  });
  return 0;
}

[[maybe_unused]] const bool demangle_parse_registered =
    probe::add_command({"demangle-parse", "[--options=N] [NAME...]", probe_demangle_parse});
[[maybe_unused]] const bool demangle_registered = probe::add_command(
    {"demangle", "[--options=N] [--java] [--chunks | --renders=N] [NAME...]", probe_demangle});
[[maybe_unused]] const bool structor_kinds_registered =
    probe::add_command({"structor-kinds", "[NAME...]", probe_structor_kinds});

} // namespace
