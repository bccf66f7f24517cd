// Tree widgets: a header with its children listed below it, each indented
// three columns and joined to the parent by connector lines.
#pragma once

#include "text-art/theme.h"
#include "text-art/widget.h"

namespace text_art {

// What making tree nodes from text needs: the style table that the texts'
// escape sequences are interned in, the theme of the connectors and the
// connectors' style.
struct tree_widget_context {
  style_table &m_styles;
  const theme &m_theme;
  style::id_t m_tree_style_id;
};

class tree_widget : public widget {
public:
  // HEADER may be null; STYLE_ID is the connectors' style.
  tree_widget(std::unique_ptr<widget> header, const theme &theme, style::id_t style_id)
      : m_header(std::move(header)), m_theme(theme), m_style_id(style_id) {}

  // Nodes whose header is one line of text.
  static std::unique_ptr<tree_widget> make(styled_string &&text, const theme &theme,
                                           style::id_t style_id);
  static std::unique_ptr<tree_widget> from_str(const tree_widget_context &ctxt, const char *text);
  static std::unique_ptr<tree_widget> from_printer_text(const tree_widget_context &ctxt,
                                                        text_printer *pp);
  // DECODER may be null.
  static std::unique_ptr<tree_widget> from_fmt(const tree_widget_context &ctxt, printer_fn decoder,
                                               const char *format, ...);

  void add_child(std::unique_ptr<tree_widget> child) { m_children.push_back(std::move(child)); }

  const char *get_description() const override { return "tree_widget"; }
  grid_size compute_requested_size() override;
  void layout_children() override;
  void paint_to_canvas(canvas &canvas) const override;

private:
  std::unique_ptr<widget> m_header;
  std::vector<std::unique_ptr<tree_widget>> m_children;
  const theme &m_theme;
  style::id_t m_style_id;
};

} // namespace text_art
