// Colour dictionary, WOX_COLORS overrides, and the colour and hyperlink
// decisions taken from the environment.
#include "diagnostics/color.h"

#include "portability/alloc-or-die.h"
#include "wox-assert.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace diagnostics {

// Built-in pairs that seed the process-wide dictionary. SGR_SEQ joins string literals at compile
// time, so error becomes "\33[01;31m\33[K". The dictionary points at these strings and never frees
// them.
const color_dict::name_and_start default_colors[] = {
    {"error", SGR_SEQ(COLOR_BOLD COLOR_SEPARATOR COLOR_FG_RED)},
    {"warning", SGR_SEQ(COLOR_BOLD COLOR_SEPARATOR COLOR_FG_MAGENTA)},
    {"note", SGR_SEQ(COLOR_BOLD COLOR_SEPARATOR COLOR_FG_CYAN)},
    {"range1", SGR_SEQ(COLOR_FG_GREEN)},
    {"range2", SGR_SEQ(COLOR_FG_BLUE)},
    {"locus", SGR_SEQ(COLOR_BOLD)},
    {"quote", SGR_SEQ(COLOR_BOLD)},
    {"path", SGR_SEQ(COLOR_BOLD COLOR_SEPARATOR COLOR_FG_CYAN)},
    {"fnname", SGR_SEQ(COLOR_BOLD COLOR_SEPARATOR COLOR_FG_GREEN)},
    {"targs", SGR_SEQ(COLOR_FG_MAGENTA)},
    {"fixit-insert", SGR_SEQ(COLOR_FG_GREEN)},
    {"fixit-delete", SGR_SEQ(COLOR_FG_RED)},
    {"diff-filename", SGR_SEQ(COLOR_BOLD)},
    {"diff-hunk", SGR_SEQ(COLOR_FG_CYAN)},
    {"diff-delete", SGR_SEQ(COLOR_FG_RED)},
    {"diff-insert", SGR_SEQ(COLOR_FG_GREEN)},
    {"type-diff", SGR_SEQ(COLOR_BOLD COLOR_SEPARATOR COLOR_FG_GREEN)},
    {"valid", SGR_SEQ(COLOR_BOLD COLOR_SEPARATOR COLOR_FG_GREEN)},
    {"invalid", SGR_SEQ(COLOR_BOLD COLOR_SEPARATOR COLOR_FG_RED)},
    {"highlight-a", SGR_SEQ(COLOR_BOLD COLOR_SEPARATOR COLOR_FG_GREEN)},
    {"highlight-b", SGR_SEQ(COLOR_BOLD COLOR_SEPARATOR COLOR_FG_BLUE)},
};
const size_t default_color_count = sizeof default_colors / sizeof default_colors[0];

// Copies the table's pointers, not its strings, so the names and sequences passed in must outlive
// the dictionary. With a count of 0 no array is allocated: the loops stop at m_count and free
// accepts null.
color_dict::color_dict(const name_and_start *pairs, size_t count)
    : m_entries(nullptr), m_count(count) {
  if (count == 0)
    return;
  m_entries = static_cast<entry *>(calloc_or_die(count, sizeof(entry)));
  for (size_t i = 0; i < count; i++)
    m_entries[i] = {pairs[i].name, strlen(pairs[i].name), pairs[i].start, false};
}

color_dict::~color_dict() {
  // Only sequences built by set_start are freed; the others still belong to the table given to the
  // constructor.
  for (size_t i = 0; i < m_count; i++)
    if (m_entries[i].owned)
      free(const_cast<char *>(m_entries[i].start));
  free(m_entries);
}

color_dict::entry *color_dict::find(const char *name, size_t length) const {
  // Comparing lengths first keeps memcmp inside both strings and stops a prefix from matching:
  // range has 5 bytes, range1 has 6. NAME needs no terminating NUL, which lets apply_overrides
  // pass a slice of its text.
  for (size_t i = 0; i < m_count; i++)
    if (m_entries[i].name_length == length && memcmp(m_entries[i].name, name, length) == 0)
      return &m_entries[i];
  return nullptr;
}

// The result belongs to the dictionary. Overriding a colour again frees the sequence made by its
// previous override, so do not hold the pointer across another colorize_init.
const char *color_dict::get_start_by_name(const char *name, size_t length) const {
  const entry *e = find(name, length);
  return e ? e->start : "";
}

void color_dict::set_start(entry &e, const char *sgr_params, size_t length) {
  static const char start[] = SGR_START;
  static const char end[] = SGR_END;
  const size_t start_len = sizeof start - 1, end_len = sizeof end - 1;
  // The parameters 01;31 need 2 + 5 + 4 + 1 = 12 bytes. The last copy takes end_len + 1 bytes and
  // so brings the terminating NUL along.
  char *seq = static_cast<char *>(malloc_or_die(start_len + length + end_len + 1));
  memcpy(seq, start, start_len);
  memcpy(seq + start_len, sgr_params, length);
  memcpy(seq + start_len + length, end, end_len + 1);
  if (e.owned)
    free(const_cast<char *>(e.start));
  e.start = seq;
  e.owned = true;
}

bool color_dict::apply_overrides(const char *text) {
  if (!text)
    return true;
  if (!*text)
    return false;

  const char *name = text;
  const char *name_end = nullptr;
  const char *value = nullptr;
  // NAME marks the start of the current item, and VALUE stays null until its = is seen. In
  // error=01;34:note=36 the colon applies 01;34 to error and the final NUL applies 36 to note. An
  // item is applied only at its end, so a bad character in a value drops that item whole.
  for (const char *p = text;; p++) {
    const char c = *p;
    if (c == ':' || c == '\0') {
      // An item without = is skipped and an unknown name is ignored. An empty value, as in quote=,
      // is applied and gives a sequence without parameters.
      if (value)
        if (entry *e = find(name, name_end - name))
          set_start(*e, value, p - value);
      if (c == '\0')
        return true;
      name = p + 1;
      value = nullptr;
    } else if (c == '=') {
      if (value || p == name)
        return true;
      name_end = p;
      value = p + 1;
    } else if (value && !((c >= '0' && c <= '9') || c == ';')) {
      return true;
    }
  }
}

// Built on first use and kept for the life of the process: colour names are
// looked up long after the context that asked for colouring is gone.
static color_dict *the_color_dict;

const color_dict *get_color_dict() {
  return the_color_dict;
}

static bool term_is_dumb_or_unset() {
  const char *term = getenv("TERM");
  return !term || strcmp(term, "dumb") == 0;
}

bool colorize_init(color_rule rule) {
  return colorize_init(rule, isatty(STDERR_FILENO));
}

bool colorize_init(color_rule rule, bool stderr_is_terminal) {
  // Made whatever the rule says, so get_color_dict has a result even after never. A second call
  // reuses the dictionary, and overrides applied earlier stay in force.
  if (!the_color_dict)
    the_color_dict = new color_dict(default_colors, default_color_count);

  switch (rule) {
  case color_rule::never:
    return false;
  case color_rule::always:
    return the_color_dict->apply_overrides(getenv("WOX_COLORS"));
  case color_rule::automatic:
    if (term_is_dumb_or_unset() || !stderr_is_terminal)
      return false;
    return the_color_dict->apply_overrides(getenv("WOX_COLORS"));
  }
  wox_unreachable();
}

const char *color_start_sequence(bool show_color, const char *name, size_t length) {
  if (!show_color || !the_color_dict)
    return "";
  return the_color_dict->get_start_by_name(name, length);
}

const char *color_start_sequence(bool show_color, const char *name) {
  return color_start_sequence(show_color, name, strlen(name));
}

const char *color_stop_sequence(bool show_color) {
  return show_color ? SGR_RESET : "";
}

url_format url_format_from_environment() {
  const char *value = getenv("WOX_URLS");
  // Once WOX_URLS is set, even to the empty text, TERM_URLS is not read. Values other than no, st
  // and the empty text give the BEL form.
  if (!value)
    value = getenv("TERM_URLS");
  if (!value)
    return url_format::bel;
  if (!*value || strcmp(value, "no") == 0)
    return url_format::none;
  if (strcmp(value, "st") == 0)
    return url_format::st;
  return url_format::bel;
}

url_format determine_url_format(url_rule rule) {
  return determine_url_format(rule, isatty(STDERR_FILENO));
}

url_format determine_url_format(url_rule rule, bool stderr_is_terminal) {
  switch (rule) {
  case url_rule::never:
    return url_format::none;
  case url_rule::always:
    return url_format_from_environment();
  case url_rule::automatic:
    break;
  default:
    wox_unreachable();
  }

  if (term_is_dumb_or_unset() || !stderr_is_terminal)
    return url_format::none;
  // These terminals print the escape sequences instead of making links.
  const char *colorterm = getenv("COLORTERM");
  if (colorterm &&
      (strcmp(colorterm, "xfce4-terminal") == 0 || strcmp(colorterm, "gnome-terminal") == 0))
    return url_format::none;
  // Plain xterm and the Linux console do not understand OSC 8 either, unless
  // the user said otherwise.
  if (!getenv("WOX_URLS") && !getenv("TERM_URLS") && !colorterm) {
    // TERM cannot be null here, because the check above has already returned for an unset one.
    const char *term = getenv("TERM");
    if (strcmp(term, "xterm") == 0 || strcmp(term, "linux") == 0)
      return url_format::none;
  }
  return url_format_from_environment();
}

} // namespace diagnostics
