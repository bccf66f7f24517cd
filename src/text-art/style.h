// The style a drawn character carries (attributes, colours, a hyperlink),
// the table that gives each distinct style of a drawing a small id, and the
// SGR and OSC 8 output that moves a terminal from one style to another.
#pragma once

#include <cstdint>
#include <vector>

class text_printer;

namespace text_art {

using cppchar_t = std::uint32_t;

struct style {
  // Styled characters store ids in seven bits.
  using id_t = std::uint8_t;
  static constexpr id_t id_plain = 0;

  // The terminal's own colour, then the eight colours of ECMA-48 in their
  // SGR order.
  enum class named_color : std::uint32_t {
    DEFAULT,
    BLACK,
    RED,
    GREEN,
    YELLOW,
    BLUE,
    MAGENTA,
    CYAN,
    WHITE
  };

  class color {
  public:
    enum class kind : std::uint32_t { NAMED = 0, BITS_8 = 1, BITS_24 = 2 };

    color() : color(named_color::DEFAULT, false) {}
    color(named_color name, bool bright) : m_kind(kind::NAMED), m_named{name, bright} {}
    explicit color(std::uint8_t index) : m_kind(kind::BITS_8), m_8bit(index) {}
    color(std::uint8_t r, std::uint8_t g, std::uint8_t b)
        : m_kind(kind::BITS_24), m_24bit{r, g, b} {}

    bool operator==(const color &other) const;

    kind get_kind() const { return m_kind; }
    named_color get_named() const { return m_named.m_name; }
    bool bright_p() const { return m_named.m_bright; }
    std::uint8_t get_index() const { return m_8bit; }
    std::uint8_t get_r() const { return m_24bit.r; }
    std::uint8_t get_g() const { return m_24bit.g; }
    std::uint8_t get_b() const { return m_24bit.b; }

    // Appends this colour's SGR parameters, with ";" before them when
    // NEED_SEPARATOR; a DEFAULT colour has none and leaves the flag alone.
    void print_sgr(text_printer *pp, bool foreground, bool &need_separator) const;

  private:
    kind m_kind;
    union {
      struct {
        named_color m_name;
        bool m_bright;
      } m_named;
      std::uint8_t m_8bit;
      struct {
        std::uint8_t r, g, b;
      } m_24bit;
    };
  };

  bool operator==(const style &other) const = default;

  // Appends what moves the terminal from OLD_STYLE to NEW_STYLE: SGR only
  // when the printer shows colour, the hyperlink whenever the URLs differ.
  static void print_changes(text_printer *pp, const style &old_style, const style &new_style);

  // The URL is given as UTF-8; bytes that do not decode are dropped.
  void set_url(const char *url);

  bool m_bold = false;
  bool m_underscore = false;
  bool m_blink = false;
  color m_fg_color;
  color m_bg_color;
  std::vector<cppchar_t> m_url;
};

// The SGR code of a named colour other than DEFAULT in one of its four uses.
int named_color_sgr_code(style::named_color name, bool foreground, bool bright);

// The distinct styles of one drawing; id 0 is always the plain style.
class style_table {
public:
  static constexpr std::size_t max_styles = 127;

  style_table();

  // The id of STYLE, added when new; once the table is full, new styles
  // fall back to the plain style's id.
  style::id_t get_or_create_id(const style &s);
  const style &get_style(style::id_t id) const;
  std::size_t get_num_styles() const { return m_styles.size(); }

  void print_any_style_changes(text_printer *pp, style::id_t old_id, style::id_t new_id) const;

private:
  std::vector<style> m_styles;
};

} // namespace text_art
