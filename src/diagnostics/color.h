// Colour names and their terminal escape sequences, and the choice of
// whether to colour diagnostics and which hyperlink format to use.
#pragma once

#include <cstddef>
#include <cstdint>

// SGR building blocks; SGR_SEQ and SGR_START make a sequence that starts a
// colour and then erases to the end of the line, so that a background colour
// does not bleed past the text when the terminal scrolls.
#define COLOR_SEPARATOR ";"
#define COLOR_NONE "00"
#define COLOR_BOLD "01"
#define COLOR_UNDERSCORE "04"
#define COLOR_BLINK "05"
#define COLOR_REVERSE "07"
#define COLOR_FG_BLACK "30"
#define COLOR_FG_RED "31"
#define COLOR_FG_GREEN "32"
#define COLOR_FG_YELLOW "33"
#define COLOR_FG_BLUE "34"
#define COLOR_FG_MAGENTA "35"
#define COLOR_FG_CYAN "36"
#define COLOR_FG_WHITE "37"
#define COLOR_BG_BLACK "40"
#define COLOR_BG_RED "41"
#define COLOR_BG_GREEN "42"
#define COLOR_BG_YELLOW "43"
#define COLOR_BG_BLUE "44"
#define COLOR_BG_MAGENTA "45"
#define COLOR_BG_CYAN "46"
#define COLOR_BG_WHITE "47"
#define SGR_START "\33["
#define SGR_END "m\33[K"
#define SGR_SEQ(str) SGR_START str SGR_END
#define SGR_RESET SGR_SEQ("")

namespace diagnostics {

// The values of -fdiagnostics-color= and -fdiagnostics-urls=.
enum class color_rule : int32_t { never = 0, always = 1, automatic = 2 };
enum class url_rule : int32_t { never = 0, always = 1, automatic = 2 };

// How terminal hyperlinks are written: not at all, OSC 8 ended by ST
// (ESC and a backslash), or OSC 8 ended by BEL.
enum class url_format : int32_t { none = 0, st = 1, bel = 2 };

// An ordered list of colour names and the sequences that start them.
// Lookups are exact and case-sensitive; the first match wins.
class color_dict {
public:
  struct entry {
    const char *name;
    size_t name_length;
    const char *start;
    bool owned; // the dictionary allocated START and frees it
  };
  struct name_and_start {
    const char *name;
    const char *start;
  };

  color_dict(const name_and_start *pairs, size_t count);
  ~color_dict();
  color_dict(const color_dict &) = delete;
  color_dict &operator=(const color_dict &) = delete;

  // The start sequence of the colour NAME (LENGTH bytes), or "".
  const char *get_start_by_name(const char *name, size_t length) const;

  // Applies a WOX_COLORS value (null when the variable is unset) and returns
  // whether colouring stays on: only the empty text turns it off. Malformed
  // text stops the scan silently; entries applied before it are kept.
  bool apply_overrides(const char *text);

  size_t size() const { return m_count; }
  const entry &operator[](size_t i) const { return m_entries[i]; }

private:
  entry *find(const char *name, size_t length) const;
  void set_start(entry &e, const char *sgr_params, size_t length);

  entry *m_entries;
  size_t m_count;
};

// The built-in colours, in dictionary order.
extern const color_dict::name_and_start default_colors[];
extern const size_t default_color_count;

// Builds the process-wide dictionary on first use and decides whether to
// colour. The second form takes the answer to "is standard error a
// terminal?" instead of asking the system.
bool colorize_init(color_rule rule);
bool colorize_init(color_rule rule, bool stderr_is_terminal);

// The process-wide dictionary, or null before the first colorize_init.
const color_dict *get_color_dict();

// "" when SHOW_COLOR is off or no dictionary exists yet.
const char *color_start_sequence(bool show_color, const char *name, size_t length);
const char *color_start_sequence(bool show_color, const char *name);
// "\33[m\33[K" when SHOW_COLOR is on, else "".
const char *color_stop_sequence(bool show_color);

// The hyperlink format for RULE; the second form takes the terminal answer
// instead of asking the system.
url_format determine_url_format(url_rule rule);
url_format determine_url_format(url_rule rule, bool stderr_is_terminal);

// The format asked for by WOX_URLS, or TERM_URLS when that is unset.
url_format url_format_from_environment();

} // namespace diagnostics
