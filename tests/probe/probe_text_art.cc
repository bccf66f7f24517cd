// Subcommands for text-art: style transitions, styled strings, canvases
// painted from a script, and the box-drawing themes. Texts take the escapes
// of probe-escapes.h.
#include "probe-escapes.h"
#include "probe-text-art.h"
#include "probe.h"

#include "pretty-print.h"
#include "text-art/canvas.h"
#include "text-art/styled-string.h"
#include "text-art/theme.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

using diagnostics::url_format;
using probe_art::make_theme;
using probe_art::parse_number;
using probe_art::take_word;
using probe_art::write_printed;
using text_art::cppchar_t;
using text_art::style;

namespace probe_art {

// Cuts REST at the first separator and leaves what follows it: "a,b" returns "a" and leaves "b".
// Without a separator the whole text is the word and REST becomes empty, so "a" and "a," look
// alike to the caller. Two separators in a row give an empty word.
std::string_view take_word(std::string_view &rest, char separator) {
  const size_t end = rest.find(separator);
  const std::string_view word = rest.substr(0, end);
  rest = end == rest.npos ? std::string_view() : rest.substr(end + 1);
  return word;
}

// An unknown name gives null, which the subcommands turn into a usage error.
std::unique_ptr<text_art::theme> make_theme(std::string_view name) {
  if (name == "ascii")
    return std::make_unique<text_art::ascii_box_theme>();
  if (name == "unicode")
    return std::make_unique<text_art::unicode_box_theme>();
  if (name == "emoji")
    return std::make_unique<text_art::emoji_box_theme>();
  return nullptr;
}

// Stops at the first line that RUN refuses; what earlier lines did to the caller's objects stays
// done, so callers return the status without printing. The result is 0 or an exit status of 2.
int run_script(const char *path, const std::function<bool(std::string_view line)> &run) {
  std::ifstream script(path, std::ios::binary);
  if (!script) {
    fprintf(stderr, "wox-probe: cannot read %s\n", path);
    return 2;
  }
  std::string line;
  // Empty lines are skipped but still counted, so the number in the message is the line's place in
  // the file. The stream is binary, so a carriage return stays part of the line.
  for (int number = 1; std::getline(script, line); number++) {
    if (line.empty())
      continue;
    if (!run(line)) {
      fprintf(stderr, "wox-probe: %s:%d: bad line\n", path, number);
      return 2;
    }
  }
  return 0;
}

// Writes the text still growing in the printer's obstack, by its size and not up to a NUL. It
// neither finishes nor clears that text, so a second call would write it again.
void write_printed(text_printer *pp) {
  obstack *ob = pp->m_buffer->m_obstack;
  fwrite(obstack_current_base(ob), 1, obstack_current_size(ob), stdout);
}

} // namespace probe_art

namespace {

// The order must follow style::named_color: parse_color casts an index of this array to the
// enumerator, and describe_color uses the enumerator as the index.
constexpr const char *color_names[] = {"default", "black",   "red",  "green", "yellow",
                                       "blue",    "magenta", "cyan", "white"};

// [bright-]NAME, an index 0-255, or R/G/B.
std::optional<style::color> parse_color(std::string_view text) {
  const bool bright = text.starts_with("bright-");
  const std::string_view name = bright ? text.substr(7) : text;
  for (size_t i = 0; i < std::size(color_names); i++)
    if (name == color_names[i])
      return style::color(static_cast<style::named_color>(i), bright);
  // Only names have a bright form, so "bright-12" ends here instead of being read as an index.
  if (bright)
    return std::nullopt;
  if (text.find('/') == text.npos) {
    const auto index = parse_number<uint8_t>(text);
    return index ? std::optional(style::color(*index)) : std::nullopt;
  }
  std::string_view rest = text;
  const auto r = parse_number<uint8_t>(take_word(rest, '/'));
  const auto g = parse_number<uint8_t>(take_word(rest, '/'));
  // Blue takes all that remains, so for "1/2/3/4" it is given "3/4".
  const auto b = parse_number<uint8_t>(rest);
  if (!r || !g || !b)
    return std::nullopt;
  return style::color(*r, *g, *b);
}

// "plain", or comma-separated words: bold, underscore, blink, fg=C, bg=C,
// and last url=TEXT, which runs to the end.
std::optional<style> parse_style(std::string_view text) {
  style s;
  if (text == "plain")
    return s;
  // The loop ends when no text is left, so an empty text gives the plain style and a trailing
  // comma, as in "bold,", is accepted. A leading or doubled comma gives an empty word, which
  // matches nothing and is refused.
  while (!text.empty()) {
    // Tested before the text is cut at a comma, so "url=a,b" keeps its comma and becomes one URL.
    if (text.starts_with("url=")) {
      s.set_url(probe::unescape(text.substr(4)).c_str());
      return s;
    }
    const std::string_view word = take_word(text, ',');
    if (word == "bold") {
      s.m_bold = true;
    } else if (word == "underscore") {
      s.m_underscore = true;
    } else if (word == "blink") {
      s.m_blink = true;
    } else if (word.starts_with("fg=") || word.starts_with("bg=")) {
      const auto color = parse_color(word.substr(3));
      if (!color)
        return std::nullopt;
      (word[0] == 'f' ? s.m_fg_color : s.m_bg_color) = *color;
    } else {
      return std::nullopt;
    }
  }
  return s;
}

// Encodes the code points by way of a scratch printer. The result is copied into a string before
// the printer is destroyed.
std::string utf8(const std::vector<cppchar_t> &code_points) {
  text_printer pp;
  for (cppchar_t c : code_points)
    pp_add_code_point(&pp, c);
  return pp_formatted_text(&pp);
}

// Gives the spelling that parse_color reads: "bright-red" for a named colour, "12" for an index,
// "1/2/3" for a 24-bit one.
std::string describe_color(const style::color &c) {
  switch (c.get_kind()) {
  case style::color::kind::NAMED:
    return std::string(c.bright_p() ? "bright-" : "") +
           color_names[static_cast<unsigned>(c.get_named())];
  case style::color::kind::BITS_8:
    return std::to_string(c.get_index());
  case style::color::kind::BITS_24:
    return std::to_string(c.get_r()) + "/" + std::to_string(c.get_g()) + "/" +
           std::to_string(c.get_b());
  }
  return "?";
}

// The words of parse_style that make S, or "plain".
std::string describe_style(const style &s) {
  std::string words;
  auto add = [&words](const std::string &word) {
    // The comma goes in front of a word, and only when another word is already there.
    words += words.empty() ? "" : ",";
    words += word;
  };
  if (s.m_bold)
    add("bold");
  if (s.m_underscore)
    add("underscore");
  if (s.m_blink)
    add("blink");
  // A default colour is left out, so a style read from "fg=default" is described as "plain".
  if (!(s.m_fg_color == style::color()))
    add("fg=" + describe_color(s.m_fg_color));
  if (!(s.m_bg_color == style::color()))
    add("bg=" + describe_color(s.m_bg_color));
  // The URL comes last because parse_style reads it to the end of the text.
  if (!s.m_url.empty())
    add("url=" + utf8(s.m_url));
  return words.empty() ? "plain" : words;
}

// The options that choose the printer: --color and --url-format=.
struct printer_options {
  bool color = false;
  url_format urls = url_format::none;

  // Whether ARG is one of them (and valid); sets BAD when it is one but
  // malformed.
  bool take(std::string_view arg, bool &bad) {
    if (arg == "--color") {
      color = true;
      return true;
    }
    if (!arg.starts_with("--url-format="))
      return false;
    // 13 is the length of "--url-format=".
    const std::string_view value = arg.substr(13);
    if (value == "none")
      urls = url_format::none;
    else if (value == "st")
      urls = url_format::st;
    else if (value == "bel")
      urls = url_format::bel;
    else
      bad = true;
    // A malformed value still counts as taken, so callers must look at BAD before they go on to
    // the next word.
    return true;
  }

  std::unique_ptr<text_printer> make_printer() const {
    auto pp = std::make_unique<text_printer>();
    pp->m_show_color = color;
    pp->m_url_format = urls;
    return pp;
  }
};

// DIRS as letters from "udlr", or "-" for none.
std::optional<text_art::directions> parse_directions(std::string_view text) {
  if (text == "-")
    return text_art::directions(false, false, false, false);
  // An empty text is malformed, since no direction is written "-". The letters may come in any
  // order and may repeat: "rl" and "lrl" mean the same.
  if (text.empty() || text.find_first_not_of("udlr") != text.npos)
    return std::nullopt;
  return text_art::directions(text.find('u') != text.npos, text.find('d') != text.npos,
                              text.find('l') != text.npos, text.find('r') != text.npos);
}

// The letters come out in the order u, d, l, r, whatever order a script used.
std::string describe_directions(const text_art::directions &d) {
  std::string letters;
  if (d.m_up)
    letters += 'u';
  if (d.m_down)
    letters += 'd';
  if (d.m_left)
    letters += 'l';
  if (d.m_right)
    letters += 'r';
  return letters.empty() ? "-" : letters;
}

// Paints one script line; false when the line is malformed.
bool run_canvas_line(std::string_view line, text_art::canvas &canvas, text_art::style_table &table,
                     const text_art::theme &theme) {
  std::string_view rest = line;
  const std::string_view command = take_word(rest);
  // Each call takes one word off REST. The declarators of one declaration are evaluated from left
  // to right, so "x = number(), y = number()" reads the words in script order; as arguments of one
  // function call their order would not be fixed.
  auto number = [&rest] { return parse_number<int>(take_word(rest)); };
  if (command == "text") {
    const auto x = number(), y = number();
    if (!x || !y)
      return false;
    // What remains after the two numbers is the text, with any further separators still in it.
    canvas.put_text({*x, *y}, text_art::styled_string(table, probe::unescape(rest).c_str()));
    return true;
  }
  if (command == "cell") {
    const auto x = number(), y = number();
    const std::string_view code = take_word(rest);
    const bool emoji = rest == "emoji";
    // The word after the code point is either absent or exactly "emoji"; anything else makes the
    // line malformed.
    if (!x || !y || !code.starts_with("U+") || !(rest.empty() || emoji))
      return false;
    cppchar_t c;
    const auto [end, error] = std::from_chars(code.data() + 2, code.data() + code.size(), c, 16);
    // The digits must reach the end of the word: "U+41G" stops at the G and is refused, as are
    // "U+" without digits and a value too large for the type. C is read only after this test.
    if (error != std::errc() || end != code.data() + code.size())
      return false;
    canvas.put_cell({*x, *y}, text_art::styled_unichar(c, emoji, style::id_plain));
    return true;
  }
  if (command == "fill") {
    const auto x = number(), y = number(), w = number(), h = number();
    if (!x || !y || !w || !h)
      return false;
    const text_art::styled_string text(table, probe::unescape(rest).c_str());
    // The rectangle is filled with the first character of the text, so there must be one; further
    // characters are ignored.
    if (text.empty())
      return false;
    canvas.fill_rect({{*x, *y}, {*w, *h}}, text[0]);
    return true;
  }
  // With a word after it, the command matches no branch and falls through to the final false.
  if (command == "asterisks" && rest.empty()) {
    canvas.fill_with_asterisks();
    return true;
  }
  if (command == "arrow") {
    const std::string_view way = take_word(rest);
    const auto x = number(), start = number(), next = parse_number<int>(rest);
    // The way is checked here because the call below only asks whether it is "down"; a misspelt
    // word would otherwise paint an upward arrow.
    if ((way != "up" && way != "down") || !x || !start || !next)
      return false;
    theme.paint_vertical_arrow(canvas, *x, {*start, *next}, style::id_plain, way == "down");
    return true;
  }
  if (command == "lines") {
    const auto x = number(), y = number();
    const auto dirs = parse_directions(rest);
    if (!x || !y || !dirs)
      return false;
    canvas.put_cell({*x, *y}, theme.line_art_cell(*dirs));
    return true;
  }
  return false;
}

// art-sgr [--color] [--url-format=none|st|bel] FROM TO: the bytes that
// style::print_changes appends from style FROM to style TO, then "\n".
int art_sgr(std::span<char *const> args) {
  printer_options options;
  size_t i = 0;
  for (bool bad = false; i < args.size() && options.take(args[i], bad); i++)
    if (bad)
      return probe::usage_error("art-sgr");
  if (args.size() - i != 2)
    return probe::usage_error("art-sgr");
  const auto from = parse_style(args[i]), to = parse_style(args[i + 1]);
  if (!from || !to)
    return probe::usage_error("art-sgr");
  const std::unique_ptr<text_printer> pp = options.make_printer();
  style::print_changes(pp.get(), *from, *to);
  // The newline goes through the printer too, so that it follows the style codes in the same
  // buffer.
  pp_add_newline(pp.get());
  write_printed(pp.get());
  return 0;
}

// art-styled TEXT: each character of TEXT's styled string, its width and
// the style table.
int art_styled(std::span<char *const> args) {
  if (args.size() != 1)
    return probe::usage_error("art-styled");
  // Parsing the text adds its styles to this table, and the characters carry ids into it; the list
  // printed at the end resolves those ids.
  text_art::style_table table;
  const text_art::styled_string s(table, probe::unescape(args[0]).c_str());
  for (const text_art::styled_unichar &c : s) {
    printf("U+%04X s=%d", unsigned(c.get_code()), int(c.get_style_id()));
    if (c.emoji_variant_p())
      printf(" emoji");
    for (cppchar_t combining : c.get_combining_chars())
      printf(" +U+%04X", unsigned(combining));
    printf("\n");
  }
  printf("width=%d styles=%zu\n", s.calc_canvas_width(), table.get_num_styles());
  for (size_t id = 0; id < table.get_num_styles(); id++)
    printf("style %zu: %s\n", id, describe_style(table.get_style(style::id_t(id))).c_str());
  return 0;
}

// art-canvas [--color] [--url-format=...] [--prefix=TEXT] [--theme=NAME]
// W H SCRIPT: a canvas painted by the script's lines, then printed.
int art_canvas(std::span<char *const> args) {
  printer_options options;
  std::optional<std::string> prefix;
  // The ascii theme holds until a --theme= replaces it; of several, the last one wins.
  std::unique_ptr<text_art::theme> theme = make_theme("ascii");
  size_t i = 0;
  for (; i < args.size(); i++) {
    const std::string_view arg = args[i];
    bool bad = false;
    // Options may come in any order, but the first word that is none of them ends the search, and
    // exactly W, H and SCRIPT must be left.
    if (options.take(arg, bad)) {
      if (bad)
        return probe::usage_error("art-canvas");
    } else if (arg.starts_with("--prefix=")) {
      prefix = probe::unescape(arg.substr(9));
    } else if (arg.starts_with("--theme=")) {
      theme = make_theme(arg.substr(8));
      if (!theme)
        return probe::usage_error("art-canvas");
    } else {
      break;
    }
  }
  if (args.size() - i != 3)
    return probe::usage_error("art-canvas");
  const auto w = parse_number<int>(args[i]), h = parse_number<int>(args[i + 1]);
  // The numbers are parsed as signed, so negative sizes are refused here; zero is allowed.
  if (!w || !h || *w < 0 || *h < 0)
    return probe::usage_error("art-canvas");
  // The canvas and the texts painted on it share one table, so that the style ids in the cells
  // mean the same styles when the canvas is printed.
  text_art::style_table table;
  text_art::canvas canvas({*w, *h}, table);
  // A script that fails part-way prints no canvas, only the message from run_script.
  if (const int status = probe_art::run_script(args[i + 2], [&](std::string_view line) {
        return run_canvas_line(line, canvas, table, *theme);
      }))
    return status;
  const std::unique_ptr<text_printer> pp = options.make_printer();
  // Without --prefix= the printer gets a null pointer rather than an empty text.
  canvas.print_to_printer(pp.get(), prefix ? prefix->c_str() : nullptr);
  write_printed(pp.get());
  return 0;
}

// art-theme ascii|unicode|emoji: the theme's flags, cell characters and
// line junctions.
int art_theme(std::span<char *const> args) {
  // A wrong number of words and an unknown theme name both end as null, and so in the same usage
  // error.
  const std::unique_ptr<text_art::theme> theme = args.size() == 1 ? make_theme(args[0]) : nullptr;
  if (!theme)
    return probe::usage_error("art-theme");
  printf("unicode=%d emoji=%d\n", theme->uses_unicode_p(), theme->uses_emoji_p());
  for (int kind = 0; kind < text_art::theme::num_cell_kinds; kind++) {
    const cppchar_t c = theme->get_cppchar(static_cast<text_art::theme::cell_kind>(kind));
    printf("cell %d U+%04X %s\n", kind, unsigned(c), utf8({c}).c_str());
  }
  for (int index = 0; index < 16; index++) {
    // The index is read as four bits: 8 is up, 4 down, 2 left and 1 right. Index 10 is therefore
    // up and left, printed as "ul", and index 0 is printed as "-". The sixteen values cover each
    // combination once.
    const text_art::directions dirs(index & 8, index & 4, index & 2, index & 1);
    const cppchar_t c = theme->line_art_cell(dirs).get_code();
    printf("lines %s U+%04X %s\n", describe_directions(dirs).c_str(), unsigned(c),
           utf8({c}).c_str());
  }
  return 0;
}

// The commands are added as a side effect of initialising this constant. The comma operators run
// the calls in order and leave true as the value, which nothing reads.
[[maybe_unused]] const bool registered =
    (probe::add_command({"art-sgr", "[--color] [--url-format=none|st|bel] FROM TO", art_sgr}),
     probe::add_command({"art-styled", "TEXT", art_styled}),
     probe::add_command({"art-canvas",
                         "[--color] [--url-format=none|st|bel] [--prefix=TEXT] "
                         "[--theme=ascii|unicode|emoji] W H SCRIPT",
                         art_canvas}),
     probe::add_command({"art-theme", "ascii|unicode|emoji", art_theme}), true);

} // namespace
