// Widgets and tree widgets: the two layout passes, each kind's size and
// painting, and trees drawn with both themes.
#include "text-art/widget.h"

#include "text-art-test-support.h"
#include "text-art/tree-widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using text_art::canvas;
using text_art::grid_rect;
using text_art::grid_size;
using text_art::style_table;
using text_art::styled_string;
using text_art::styled_unichar;
using text_art::text_widget;
using text_art::tree_widget;
using text_art::vbox_widget;
using text_art::widget;
using text_art::wrapper_widget;

namespace {

// Requests a given size and paints its whole rectangle with one character.
class fill_widget : public widget {
public:
  // The character is wrapped into one styled cell here, so painting can hand the same cell to the
  // canvas for the whole area.
  fill_widget(grid_size size, char c) : m_size(size), m_cell(c, false, 0) {}
  const char *get_description() const override { return "fill_widget"; }
  // The answer stays fixed whatever the parent later allots, so the requested and the allocated
  // size can differ.
  grid_size compute_requested_size() override { return m_size; }
  // Fills the allocated rectangle and not m_size, which makes the layout visible in the output: a
  // child asking for 1 column in a 4-column box paints 4 characters per row.
  void paint_to_canvas(canvas &c) const override { c.fill_rect(get_allocated_rect(), m_cell); }

private:
  grid_size m_size;
  styled_unichar m_cell;
};

// Rendering also runs both layout passes, so the tests read get_requested_size() and
// get_allocated_rect() only after calling this. The expected strings hold no escape sequences;
// StylesAndMakers, which checks styles, builds its own printer with true instead.
std::string render(widget &w) {
  const style_table styles;
  test_printer pp(false);
  text_art::render_to_canvas(w, styles).print_to_printer(&pp, nullptr);
  return pp.text();
}

// Returns the base type, ready to be moved into a wrapper or a box, which then owns the widget.
std::unique_ptr<widget> fill(int w, int h, char c) {
  return std::make_unique<fill_widget>(grid_size{w, h}, c);
}

std::unique_ptr<text_widget> text(style_table &styles, const char *s) {
  return std::make_unique<text_widget>(styled_string(styles, s));
}

// Compares the origin as well as the size, so a child of the right size on the wrong row still
// fails.
bool same_rect(const grid_rect &a, const grid_rect &b) {
  return a.top_left.x == b.top_left.x && a.top_left.y == b.top_left.y && a.size.w == b.size.w &&
         a.size.h == b.size.h;
}

} // namespace

TEST(Widget, Kinds) {
  style_table styles;
  fill_widget a({3, 3}, 'A');
  EXPECT_EQ(render(a), "AAA\nAAA\nAAA\n");

  text_widget hello(styled_string(styles, "hello world"));
  EXPECT_EQ(render(hello), "hello world\n");

  wrapper_widget wrapped(fill(3, 3, 'B'));
  EXPECT_EQ(render(wrapped), "BBB\nBBB\nBBB\n");
  // A null child is allowed: the wrapper asks for 0 by 0 and renders as no text at all, not as one
  // blank line.
  wrapper_widget empty(nullptr);
  EXPECT_EQ(render(empty), "");
  EXPECT_EQ(empty.get_requested_size().w, 0);
  EXPECT_EQ(empty.get_requested_size().h, 0);

  vbox_widget lines;
  for (int i = 0; i < 5; i++)
    lines.add_child(text(styles, ("this is line " + std::to_string(i)).c_str()));
  EXPECT_EQ(render(lines), "this is line 0\nthis is line 1\nthis is line 2\nthis is line 3\n"
                           "this is line 4\n");

  // The canvas must be filled before it is moved into the widget, which renders it at the canvas's
  // own 5 by 3 size.
  canvas painted({5, 3}, styles);
  painted.fill_rect({{0, 0}, {5, 3}}, styled_unichar('a', false, 0));
  text_art::canvas_widget from_canvas(std::move(painted));
  EXPECT_EQ(render(from_canvas), "aaaaa\naaaaa\naaaaa\n");
}

TEST(Widget, Descriptions) {
  style_table styles;
  const text_art::ascii_box_theme theme;
  // Held as base pointers, so the loop reaches each description through the virtual call. The null
  // children do no harm here because nothing is laid out.
  const std::unique_ptr<widget> kinds[] = {
      std::make_unique<wrapper_widget>(nullptr), std::make_unique<vbox_widget>(), text(styles, "t"),
      std::make_unique<text_art::canvas_widget>(canvas({1, 1}, styles)),
      std::make_unique<tree_widget>(nullptr, theme, 0)};
  // Runs parallel to kinds. The loop bound comes from kinds alone, so a new kind needs its name at
  // the same index.
  const char *names[] = {"wrapper_widget", "vbox_widget", "text_widget", "canvas_widget",
                         "tree_widget"};
  for (std::size_t i = 0; i < std::size(kinds); i++)
    EXPECT_STREQ(kinds[i]->get_description(), names[i]);
}

// Every child gets the box's full width and its own height; asking stores
// each answer and placing lays out the children of children.
TEST(Widget, VboxLayout) {
  // The inner box asks for max(4, 1) = 4 columns and 1 + 2 = 3 rows; with A's 3 rows the outer box
  // becomes 4 by 6.
  vbox_widget box;
  box.add_child(fill(1, 3, 'A'));
  auto inner = std::make_unique<vbox_widget>();
  inner->add_child(fill(4, 1, 'B'));
  auto c = fill(1, 2, 'C');
  // Taken before ownership moves to the box. Moving a unique_ptr leaves the widget where it is, so
  // this pointer and b stay valid as long as box lives.
  const widget *c_ptr = c.get();
  inner->add_child(std::move(c));
  const widget *b = inner.get();
  box.add_child(std::move(inner));
  EXPECT_EQ(render(box), "AAAA\nAAAA\nAAAA\nBBBB\nCCCC\nCCCC\n");
  EXPECT_EQ(box.get_requested_size().w, 4);
  EXPECT_EQ(box.get_requested_size().h, 6);
  EXPECT_EQ(b->get_requested_size().h, 3);
  EXPECT_TRUE(same_rect(b->get_allocated_rect(), {{0, 3}, {4, 3}}));
  // The request keeps the child's own width of 1, although the box allots it 4 columns.
  EXPECT_EQ(c_ptr->get_requested_size().w, 1);
  // Positions are canvas coordinates, not offsets within the inner box: 3 rows of A plus 1 row of
  // B put C at y = 4.
  EXPECT_TRUE(same_rect(c_ptr->get_allocated_rect(), {{0, 4}, {4, 2}}));
}

// A double-width character asks for the two columns it is painted in.
TEST(Widget, TextWidthIsDisplayWidth) {
  style_table styles;
  // The literal is split because a hexadecimal escape takes in every hex digit after it, and "a"
  // is one. The width is 2 + 1 = 3 columns, though the text has two characters and five bytes.
  text_widget smile(styled_string(styles, "\xF0\x9F\x99\x82"
                                          "a"));
  EXPECT_EQ(render(smile), "\xF0\x9F\x99\x82"
                           "a\n");
  EXPECT_EQ(smile.get_requested_size().w, 3);
}

TEST(TreeWidget, Drawings) {
  const text_art::ascii_box_theme ascii;
  const text_art::unicode_box_theme unicode;
  // Each row refers to a theme declared above it, so both themes have to outlive the table.
  const struct {
    const text_art::theme &theme;
    const char *expected;
  } cases[] = {
      {ascii, "Root\n"
              "+- Child 0\n"
              "|  +- Grandchild 0 0\n"
              "|  +- Grandchild 0 1\n"
              "|  `- Grandchild 0 2\n"
              "+- Child 1\n"
              "|  +- Grandchild 1 0\n"
              "|  +- Grandchild 1 1\n"
              "|  `- Grandchild 1 2\n"
              "`- Child 2\n"
              "   +- Grandchild 2 0\n"
              "   +- Grandchild 2 1\n"
              "   `- Grandchild 2 2\n"},
      {unicode, "Root\n"
                "├─ Child 0\n"
                "│  ├─ Grandchild 0 0\n"
                "│  ├─ Grandchild 0 1\n"
                "│  ╰─ Grandchild 0 2\n"
                "├─ Child 1\n"
                "│  ├─ Grandchild 1 0\n"
                "│  ├─ Grandchild 1 1\n"
                "│  ╰─ Grandchild 1 2\n"
                "╰─ Child 2\n"
                "   ├─ Grandchild 2 0\n"
                "   ├─ Grandchild 2 1\n"
                "   ╰─ Grandchild 2 2\n"},
  };
  for (const auto &c : cases) {
    style_table styles;
    const text_art::tree_widget_context ctxt{styles, c.theme, 0};
    std::unique_ptr<tree_widget> root = tree_widget::from_fmt(ctxt, nullptr, "Root");
    for (int i = 0; i < 3; i++) {
      std::unique_ptr<tree_widget> child = tree_widget::from_fmt(ctxt, nullptr, "Child %i", i);
      for (int j = 0; j < 3; j++)
        child->add_child(tree_widget::from_fmt(ctxt, nullptr, "Grandchild %i %i", i, j));
      // The child is complete before it is moved, since the local pointer is empty afterwards.
      root->add_child(std::move(child));
    }
    EXPECT_EQ(render(*root), c.expected);
    // The widest line is a grandchild: two levels of 3 columns plus 14 for "Grandchild 0 0" make
    // 20. The height is 1 + 3 * (1 + 3) = 13. Both themes give the same size because columns are
    // counted, not bytes.
    EXPECT_EQ(root->get_requested_size().w, 20);
    EXPECT_EQ(root->get_requested_size().h, 13);
  }
}

// Connectors carry the style of the tree that paints them (the parent);
// the makers parse escape sequences in the context's style table.
TEST(TreeWidget, StylesAndMakers) {
  style_table styles;
  const text_art::ascii_box_theme ascii;
  // Parsing a one-character string enters the colour in the table, and that character then gives
  // the id to use for the connectors.
  const text_art::style::id_t red = styled_string(styles, "\33[31mx")[0].get_style_id();
  const text_art::tree_widget_context ctxt{styles, ascii, red};
  std::unique_ptr<tree_widget> root = tree_widget::from_str(ctxt, "\33[01mroot");
  test_printer pp(false);
  pp_string(&pp, "leaf");
  root->add_child(tree_widget::from_printer_text(ctxt, &pp));
  // The 0 is this leaf's own style id; its connector still comes out red, because the root paints
  // it.
  root->add_child(tree_widget::make(styled_string(styles, "last"), ascii, 0));
  test_printer out(true);
  text_art::render_to_canvas(*root, styles).print_to_printer(&out, nullptr);
  // The red run covers just the two connector characters and is closed before the blank that
  // precedes the leaf's text.
  EXPECT_EQ(out.text(), "\33[00;01m\33[Kroot\33[00m\33[K\n"
                        "\33[31m\33[K+-\33[m\33[K leaf\n"
                        "\33[31m\33[K`-\33[m\33[K last\n");
}

TEST(TreeWidget, Empty) {
  const text_art::ascii_box_theme ascii;
  tree_widget empty(nullptr, ascii, 0);
  EXPECT_EQ(render(empty), "");
  EXPECT_EQ(empty.get_requested_size().w, 0);
  EXPECT_EQ(empty.get_requested_size().h, 0);

  // A node without a header still indents its children.
  tree_widget headless(nullptr, ascii, 0);
  style_table styles;
  // The missing header takes no row, so the first child's connector is on the first line.
  headless.add_child(tree_widget::make(styled_string(styles, "a"), ascii, 0));
  headless.add_child(tree_widget::make(styled_string(styles, "b"), ascii, 0));
  EXPECT_EQ(render(headless), "+- a\n`- b\n");
}

TEST(TreeWidgetDeathTest, StyleIdOutOfRange) {
  const text_art::ascii_box_theme ascii;
  style_table styles;
  tree_widget t(nullptr, ascii, 128);
  // Construction accepts the id; the failure comes when a connector is painted with it, so the
  // tree needs a child.
  t.add_child(tree_widget::make(styled_string(styles, "a"), ascii, 0));
  EXPECT_CONTRACT_FAILURE(render(t), "styled_unichar");
}
