// Writing dependency records: make rules and P1689 JSON, by hand.
#include <cstring>

#include "libpreproc/include/cpp-deps.h"
#include "utf8.h"
#include "wox-assert.h"

namespace {

void quote_into(std::string &out, const char *text) {
  // Backslashes just copied: doubled when a blank follows them, so make
  // reads them back as themselves before the blank's own backslash.
  std::size_t backslashes = 0;
  for (const char *p = text; *p; ++p) {
    switch (*p) {
    case ' ':
    case '\t':
      out.append(backslashes + 1, '\\');
      break;
    case '#':
      out += '\\';
      break;
    case '$':
      out += '$';
      break;
    default:
      break;
    }
    backslashes = *p == '\\' ? backslashes + 1 : 0;
    out += *p;
  }
}

// Writes rules word by word. The column counts the bytes on the current line and decides where
// blanks and line breaks go; a maximum of 0 turns breaking off.
struct make_writer {
  cpp_deps *deps;
  std::FILE *stream;
  unsigned maximum;
  unsigned column = 0;

  // A quoted NAME must not point into the deps' quote_buffer, which is cleared before the name is
  // read.
  void word(const char *name, bool quote, const char *trailer = nullptr) {
    const char *text = name;
    if (quote) {
      text = make_quote_name(deps, name, trailer);
    } else if (trailer) {
      deps->quote_buffer.assign(name);
      deps->quote_buffer += trailer;
      text = deps->quote_buffer.c_str();
    }
    std::size_t length = std::strlen(text);
    if (column != 0) {
      // With a maximum of 34, column 30 and a word of 10 bytes give 40, so the line breaks and the
      // word ends at column 11. A word longer than the maximum is still written whole.
      if (maximum != 0 && column + length > maximum) {
        std::fputs(" \\\n", stream);
        column = 0;
      }
      std::fputc(' ', stream);
      ++column;
    }
    std::fputs(text, stream);
    column += static_cast<unsigned>(length);
  }

  // Adds no blank and never breaks the line, so a colon stays attached to its target. The column
  // it adds gives the next word its leading blank.
  void text(const char *literal) {
    std::fputs(literal, stream);
    column += static_cast<unsigned>(std::strlen(literal));
  }

  void end_line() {
    std::fputc('\n', stream);
    column = 0;
  }

  // Relies on the unquoted targets coming first in the list, an order deps_add_target_name keeps
  // by swapping.
  void targets() {
    for (std::size_t i = 0; i < deps->targets.size(); ++i)
      word(deps->targets[i].c_str(), i >= deps->targets_not_quoted);
  }
};

void write_json_string(const std::string &text, std::FILE *stream) {
  std::fputc('"', stream);
  const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
  std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    unsigned char c = bytes[i];
    if (c < 0x20 || c == 0x7F) {
      std::fprintf(stream, "\\u%04x", c);
      ++i;
      continue;
    }
    if (c == '\\' || c == '"') {
      std::fputc('\\', stream);
      std::fputc(c, stream);
      ++i;
      continue;
    }
    if (c < 0x80) {
      std::fputc(c, stream);
      ++i;
      continue;
    }
    std::uint32_t value;
    int length = utf8_decode_char(bytes + i, size - i, &value);
    if (length == 0 || value > 0x10FFFF) {
      // JSON has no room for bytes outside UTF-8: each one that is not
      // part of a well-formed sequence stands as U+FFFD.
      std::fputs("\xEF\xBF\xBD", stream);
      // Steps over one byte only, so a valid character right after a stray byte is still decoded
      // and kept.
      ++i;
      continue;
    }
    std::fwrite(bytes + i, 1, static_cast<std::size_t>(length), stream);
    i += static_cast<std::size_t>(length);
  }
  std::fputc('"', stream);
}

} // namespace

// The result points into deps->quote_buffer and lasts only until that buffer is filled again, so
// callers write it out at once.
const char *make_quote_name(cpp_deps *deps, const char *name, const char *trailer) {
  std::string &out = deps->quote_buffer;
  out.clear();
  quote_into(out, name);
  if (trailer)
    quote_into(out, trailer);
  return out.c_str();
}

void deps_make_write(cpp_deps *deps, const cpp_deps_options &options, const char *main_directory,
                     std::FILE *stream, unsigned maximum_column) {
  if (maximum_column != 0 && maximum_column < 34)
    maximum_column = 34;
  make_writer out{deps, stream, maximum_column};
  bool p1689 = options.format == 1;

  if (!deps->dependencies.empty()) {
    out.targets();
    if (!p1689 && options.modules && deps->has_module_file_name)
      out.word(deps->module_file_name.c_str(), true);
    out.text(":");
    for (const std::string &name : deps->dependencies)
      out.word(name.c_str(), true);
    out.end_line();
    // An empty rule for a header keeps make from stopping once that header is deleted. Writing
    // past the writer works here because end_line has just set its column to 0.
    if (options.phony_rules)
      for (std::size_t i = deps->first_phony_dependency; i < deps->dependencies.size(); ++i)
        std::fprintf(stream, "%s:\n",
                     make_quote_name(deps, deps->dependencies[i].c_str(), nullptr));
  }
  if (p1689 || !options.modules)
    return;

  if (!deps->required_modules.empty()) {
    out.targets();
    if (deps->has_module_file_name)
      out.word(deps->module_file_name.c_str(), true);
    out.text(":");
    for (const std::string &name : deps->required_modules)
      out.word(name.c_str(), true, ".c++-module");
    out.end_line();
  }

  if (deps->has_module_name && deps->has_module_file_name) {
    const char *module = deps->module_name.c_str();
    const char *unit_name = nullptr;
    // With main_directory /src and module /src/a.h the unit name is a.h. It points into
    // module_name, so it outlives each refill of the quote buffer.
    if (deps->header_unit) {
      std::size_t directory_length = std::strlen(main_directory);
      wox_assert(std::strncmp(module, main_directory, directory_length) == 0 &&
                 module[directory_length] == '/');
      unit_name = module + directory_length + 1;
    }
    auto names = [&] {
      out.word(module, true, ".c++-module");
      if (unit_name)
        out.word(unit_name, true, ".c++-header-unit");
    };
    names();
    out.text(":");
    out.word(deps->module_file_name.c_str(), true);
    out.end_line();
    out.text(".PHONY:");
    names();
    out.end_line();
    if (!deps->header_unit) {
      // The bar makes the first target an order-only prerequisite: it is built before the module
      // file, but being newer does not make the module file out of date.
      out.word(deps->module_file_name.c_str(), true);
      out.text(":|");
      if (!deps->targets.empty())
        out.word(deps->targets[0].c_str(), true);
      out.end_line();
    }
  }

  if (!deps->required_modules.empty()) {
    out.text("CXX_IMPORTS +=");
    for (const std::string &name : deps->required_modules)
      out.word(name.c_str(), true, ".c++-module");
    out.end_line();
  }
}

// Each optional member ends in a comma, which stays valid JSON because "requires" follows in every
// case, even as an empty list.
void p1689_write(const cpp_deps *deps, std::FILE *stream) {
  std::fputs("{\n\"rules\": [\n{\n", stream);
  if (deps->has_primary_output) {
    std::fputs("\"primary-output\": ", stream);
    write_json_string(deps->primary_output, stream);
    std::fputs(",\n", stream);
  }
  if (!deps->outputs.empty()) {
    std::fputs("\"outputs\": [\n", stream);
    for (std::size_t i = 0; i < deps->outputs.size(); ++i) {
      write_json_string(deps->outputs[i], stream);
      if (i + 1 != deps->outputs.size())
        std::fputc(',', stream);
      std::fputc('\n', stream);
    }
    std::fputs("],\n", stream);
  }
  if (deps->has_module_name) {
    std::fputs("\"provides\": [\n{\n\"logical-name\": ", stream);
    write_json_string(deps->module_name, stream);
    std::fprintf(stream, ",\n\"is-interface\": %s\n}\n],\n", deps->exported ? "true" : "false");
  }
  std::fputs("\"requires\": [\n", stream);
  for (std::size_t i = 0; i < deps->required_modules.size(); ++i) {
    if (i != 0)
      std::fputs(",\n", stream);
    std::fputs("{\n\"logical-name\": ", stream);
    write_json_string(deps->required_modules[i], stream);
    std::fputs("\n}\n", stream);
  }
  std::fputs("]\n}\n],\n\"version\": 0,\n\"revision\": 0\n}\n", stream);
}
