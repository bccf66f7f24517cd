// The specs-file reader: sections that define named specs, the link
// command or compilers-table rows, and the %include, %include_noerr and
// %rename directives.
#include "diagnostic-core.h"
#include "portability/alloc-or-die.h"
#include "portability/char-classes.h"
#include "wox-compilers.h"
#include "wox-prefix.h"
#include "wox-specs.h"
#include "wox.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files that include one another: deeper than this is a loop.
constexpr int max_specs_file_nesting = 64;
int specs_file_nesting;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Drops the carriage returns of CR/LF and LF/CR pairs; a lone one ends a
// line.
std::string normalise_line_ends(const char *data, size_t size) {
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < size; i++) {
    char c = data[i];
    if (c != '\r') {
      out += c;
    } else if (i > 0 && data[i - 1] == '\n') {
    } else if (i + 1 < size && data[i + 1] == '\n') {
    } else {
      out += '\n';
    }
  }
  return out;
}

const char *skip_spec_whitespace(const char *p) {
  for (;;) {
    if (p[0] == '\n' && p[1] == '\n' && p[2] == '\n')
      return p + 1;
    if (*p == '\n' || *p == ' ' || *p == '\t')
      p++;
    else if (*p == '#') {
      while (*p && *p != '\n')
        p++;
    } else
      return p;
  }
}

struct specs_reader {
  const char *path;
  const char *buffer;
  bool user;

  std::ptrdiff_t offset(const char *p) const { return p - buffer; }

  // "%include <file>" and "%include_noerr <file>"; P follows the word.
  const char *include(const char *p, const char *line_end, bool quiet) {
    p++;
    while (is_blank_char(*p))
      p++;
    if (*p != '<' || line_end == p || line_end[-1] != '>')
      fatal_error(0, "specs %%include syntax malformed after %td characters", offset(p) + 1);
    std::string name(p + 1, line_end - 1);
    char *found = find_file_in_prefixes(&startfile_prefixes, name.c_str(), true);
    if (found)
      load_specs_file(found, false, user);
    else if (!quiet)
      load_specs_file(name.c_str(), false, user);
    else if (verbose_flag)
      std::fprintf(stderr, "could not find specs file %s\n", name.c_str());
    std::free(found);
    return line_end;
  }

  const char *rename(const char *p, const char *line_end) {
    auto malformed = [&](const char *at) {
      fatal_error(0, "specs %%rename syntax malformed after %td characters", offset(at));
    };
    p++;
    while (is_blank_char(*p))
      p++;
    if (!std::isalpha(static_cast<unsigned char>(*p)))
      malformed(p);
    const char *old_start = p;
    while (p < line_end && !is_space(*p))
      p++;
    std::string old_name(old_start, p);
    if (p == line_end || !is_blank_char(*p))
      malformed(p);
    while (is_blank_char(*p))
      p++;
    if (!std::isalpha(static_cast<unsigned char>(*p)))
      malformed(p);
    const char *new_start = p;
    while (p < line_end && !is_space(*p))
      p++;
    if (p != line_end)
      malformed(p);
    std::string new_name(new_start, p);
    rename_named_spec(old_name.c_str(), new_name.c_str(), path, user);
    return line_end;
  }

  const char *directive(const char *p) {
    const char *line_end = std::strchr(p, '\n');
    if (!line_end)
      line_end = p + std::strlen(p);
    auto is_directive = [&](const char *word, size_t length) {
      return !std::strncmp(p, word, length) && is_blank_char(p[length]);
    };
    if (is_directive("%include", 8))
      return include(p + 8, line_end, false);
    if (is_directive("%include_noerr", 14))
      return include(p + 14, line_end, true);
    if (is_directive("%rename", 7))
      return rename(p + 7, line_end);
    fatal_error(0, "specs unknown %% command after %td characters", offset(p));
  }

  const char *section(const char *p) {
    const char *start = p;
    while (*p && *p != ':' && *p != '\n')
      p++;
    if (*p != ':')
      fatal_error(0, "specs file malformed after %td characters", offset(p));
    const char *name_end = p;
    while (name_end > start && is_blank_char(name_end[-1]))
      name_end--;
    std::string name(start, name_end);
    p = skip_spec_whitespace(p + 1);
    if (!p[0] || !p[1])
      fatal_error(0, "specs file malformed after %td characters", offset(p));
    const char *text_start = p;
    while (*p && !(p[0] == '\n' && (p[1] == '\n' || p[1] == '\0')))
      p++;
    std::string text;
    for (const char *q = text_start; q < p; q++) {
      if (q[0] == '\\' && q[1] == '\n' && q + 1 < p + 1) {
        q++;
        continue;
      }
      if (*q == '#') {
        while (q < p && *q != '\n')
          q++;
        if (q == p)
          break;
      }
      text += *q;
    }
    if (name == "*link_command" || name.empty())
      set_link_command_spec(strdup_or_die(text.c_str()));
    else if (name[0] == '*')
      define_named_spec(name.c_str() + 1, text.c_str(), user);
    else
      append_compiler_row(strdup_or_die(name.c_str()), strdup_or_die(text.c_str()));
    return p;
  }
};

} // namespace

void load_specs_text(const char *path, const char *data, size_t size, bool main, bool user) {
  if (specs_file_nesting >= max_specs_file_nesting)
    fatal_error(0, "specs file %qs is nested too deeply", path);
  // Counted down however the reading ends, so that a run after a fatal
  // error that was recovered from starts at zero.
  struct level {
    level() { specs_file_nesting++; }
    ~level() { specs_file_nesting--; }
  } nested;
  std::string buffer = normalise_line_ends(data, size);
  specs_reader reader{path, buffer.c_str(), user};
  const char *p = buffer.c_str();
  for (;;) {
    p = skip_spec_whitespace(p);
    if (!*p) {
      if (!link_command_spec)
        fatal_error(0, "spec file has no spec for linking");
      break;
    }
    if (*p == '%' && !main)
      p = reader.directive(p);
    else
      p = reader.section(p);
  }
}

void load_specs_file(const char *path, bool main, bool user) {
  if (verbose_flag)
    std::fprintf(stderr, "Reading specs from %s\n", path);
  int fd = open(path, O_RDONLY);
  struct stat info;
  if (fd < 0 || fstat(fd, &info) < 0)
    fatal_error(0, "cannot read spec file %qs: %m", path);
  std::string data;
  ssize_t got;
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    data.resize(size_t(info.st_size));
    got = read(fd, data.data(), data.size());
    if (got >= 0)
      data.resize(size_t(got));
  } else {
    // A pipe (-specs=<(...)) or a file that shows no size is read to its
    // end.
    char chunk[16384];
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
      data.append(chunk, size_t(got));
  }
  close(fd);
  if (got < 0)
    fatal_error(0, "cannot read spec file %qs: %m", path);
  load_specs_text(path, data.data(), data.size(), main, user);
}
