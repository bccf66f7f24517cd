// The specs-file reader: sections that define named specs, the link
// command or compilers-table rows, and the %include, %include_noerr and
// %rename directives.
#include "diagnostic-core.h"
#include "portability/alloc-or-die.h"
#include "portability/char-classes.h"
#include "portability/whole-file.h"
#include "wox-compilers.h"
#include "wox-prefix.h"
#include "wox-spec.h"
#include "wox-specs.h"
#include "wox.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Files that include one another: deeper than this is a loop.
constexpr int max_specs_file_nesting = 64;
// Counts the load_specs_buffer calls in progress. An included file is read inside the call of the
// file that names it, so 64 open files are accepted and the 65th is refused.
int specs_file_nesting;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Heap texts that a fatal error unwinding through the reader still frees.
struct free_chars {
  void operator()(char *text) const { std::free(text); }
};
using owned_text = std::unique_ptr<char, free_chars>;

owned_text copy_of(const char *start, const char *end) {
  return owned_text(strndup_or_die(start, uint64_t(end - start)));
}

// Drops the carriage returns of CR/LF and LF/CR pairs; a lone one ends a
// line.  In place, since the text only shrinks (a specs file may be as
// large as memory allows); returns the new length.
size_t normalise_line_ends(char *text, size_t size) {
  // Writing at LENGTH never overtakes reading at I, so text[i + 1] is still the original
  // character. "a\r\nb\rc" becomes "a\nb\nc", six characters turned into five.
  size_t length = 0;
  char before = '\0';
  for (size_t i = 0; i < size; i++) {
    const char c = text[i];
    if (c != '\r')
      text[length++] = c;
    else if (before != '\n' && !(i + 1 < size && text[i + 1] == '\n'))
      text[length++] = '\n';
    // BEFORE is the character as read, even if it was dropped: in LF CR CR the second carriage
    // return counts as a lone one and ends another line.
    before = c;
  }
  return length;
}

// Stops at the second of three newlines in a row. After a section's colon this leaves "\n\n",
// which section() takes as the end of an empty text; skipping it would make the next section's
// header the text.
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

// Each call parses one directive or section and returns where it stopped, and load_specs_buffer
// goes on from there. The buffer must end in a NUL and have its line ends normalised; offsets in
// messages count characters of that normalised text.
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
    // The '>' must be the last character of the line, so even a blank after it is an error.
    if (*p != '<' || line_end == p || line_end[-1] != '>')
      fatal_error(0, "specs %%include syntax malformed after %td characters", offset(p) + 1);
    owned_text name = copy_of(p + 1, line_end - 1);
    // The startfile prefixes are searched first. If that fails, %include tries the name as
    // written, and %include_noerr moves on. A file that is found but cannot be read is fatal for
    // both.
    owned_text found(find_file_in_prefixes(&startfile_prefixes, name.get(), true));
    if (found)
      load_specs_file(found.get(), false, user);
    else if (!quiet)
      load_specs_file(name.get(), false, user);
    else if (verbose_flag)
      std::fprintf(stderr, "could not find specs file %s\n", name.get());
    return line_end;
  }

  // Names are given without the '*' of a section header and must begin with a letter. The whole
  // line is checked before rename_named_spec runs, so a malformed one changes no spec.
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
    owned_text old_name = copy_of(old_start, p);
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
    owned_text new_name = copy_of(new_start, p);
    rename_named_spec(old_name.get(), new_name.get(), path, user);
    return line_end;
  }

  const char *directive(const char *p) {
    const char *line_end = std::strchr(p, '\n');
    if (!line_end)
      line_end = p + std::strlen(p);
    // The blank required after the word keeps "%include" from matching "%include_noerr".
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
    // Blanks before the colon are not part of the name: "*link :" defines "*link".
    while (name_end > start && is_blank_char(name_end[-1]))
      name_end--;
    owned_text name = copy_of(start, name_end);
    p = skip_spec_whitespace(p + 1);
    if (!p[0] || !p[1])
      fatal_error(0, "specs file malformed after %td characters", offset(p));
    const char *text_start = p;
    // Single newlines belong to the text; a blank line, or the newline that ends the buffer,
    // closes it.
    while (*p && !(p[0] == '\n' && (p[1] == '\n' || p[1] == '\0')))
      p++;
    // The copy writes at most one character for each it reads, so the source length and a NUL are
    // enough.
    owned_text text(static_cast<char *>(malloc_or_die(uint64_t(p - text_start) + 1)));
    char *out = text.get();
    for (const char *q = text_start; q < p; q++) {
      // A backslash before a newline joins two lines by dropping both characters. If that newline
      // is the one at P, Q steps past P and the loop still ends.
      if (q[0] == '\\' && q[1] == '\n' && q + 1 < p + 1) {
        q++;
        continue;
      }
      // A comment may start anywhere in a line; its newline is kept, so the lines around it stay
      // apart.
      if (*q == '#') {
        while (q < p && *q != '\n')
          q++;
        if (q == p)
          break;
      }
      *out++ = *q;
    }
    *out = '\0';
    // An empty name sets the link command too. The released texts change owner, whereas
    // define_named_spec makes its own copy, so NAME and TEXT are freed here in that case.
    if (!std::strcmp(name.get(), "*link_command") || !name.get()[0])
      set_link_command_spec(text.release());
    else if (name.get()[0] == '*')
      define_named_spec(name.get() + 1, text.get(), user);
    else
      append_compiler_row(name.release(), text.release());
    return p;
  }
};

} // namespace

namespace {

// Reads the specs in TEXT, a heap block of SIZE bytes and one more, which
// the reader takes over.
void load_specs_buffer(const char *path, char *text, size_t size, bool main, bool user) {
  // Owned before the nesting check, so that a refused file's text is freed as well.
  owned_text buffer(text);
  if (specs_file_nesting >= max_specs_file_nesting)
    fatal_error(0, "specs file %qs is nested too deeply", path);
  // Counted down however the reading ends, so that a run after a fatal
  // error that was recovered from starts at zero.
  struct level {
    level() { specs_file_nesting++; }
    ~level() { specs_file_nesting--; }
  } nested;
  // The new length is at most SIZE, so the NUL fits in the extra byte. A NUL inside the file ends
  // the reading early.
  text[normalise_line_ends(text, size)] = '\0';
  specs_reader reader{path, text, user};
  const char *p = text;
  for (;;) {
    p = skip_spec_whitespace(p);
    if (!*p) {
      if (!link_command_spec)
        fatal_error(0, "spec file has no spec for linking");
      break;
    }
    // In a file read with MAIN set, '%' starts no directive and the line is parsed as a section
    // header.
    if (*p == '%' && !main)
      p = reader.directive(p);
    else
      p = reader.section(p);
  }
}

} // namespace

void load_specs_text(const char *path, const char *data, size_t size, bool main, bool user) {
  // The reader edits and frees its block, so it gets a copy with a byte added for the NUL; DATA
  // stays with the caller.
  load_specs_buffer(path, static_cast<char *>(memdup_or_die(data, size, uint64_t(size) + 1)), size,
                    main, user);
}

void load_specs_file(const char *path, bool main, bool user) {
  if (spec_work_hook)
    spec_work_hook(0);
  if (verbose_flag)
    std::fprintf(stderr, "Reading specs from %s\n", path);
  // Starting as failed lets an open or fstat that fails reach the same error as a failed read.
  whole_file file{whole_file_status::failed, nullptr, 0};
  const int fd = open(path, O_RDONLY);
  struct stat info;
  if (fd >= 0 && fstat(fd, &info) == 0)
    file = read_whole_file(fd, info);
  // close may change errno, which %m prints below.
  const int error = errno;
  if (fd >= 0)
    close(fd);
  errno = file.status == whole_file_status::too_large ? EFBIG : error;
  if (file.status != whole_file_status::read)
    fatal_error(0, "cannot read spec file %qs: %m", path);
  load_specs_buffer(path, file.text, file.length, main, user);
}
