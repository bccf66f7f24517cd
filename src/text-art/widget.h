// Widgets: boxes that compose a drawing in two passes. Each widget first
// says what size it wants (children before parents), then is given a
// rectangle and places its children inside it, and finally paints itself
// and its children onto one canvas.
#pragma once

#include "text-art/canvas.h"
#include "text-art/styled-string.h"

#include <memory>
#include <vector>

namespace text_art {

class widget {
public:
  virtual ~widget() = default;

  // The kind's name, for debugging.
  virtual const char *get_description() const = 0;
  virtual grid_size compute_requested_size() = 0;
  // Gives each child its rectangle.
  virtual void layout_children() {}
  virtual void paint_to_canvas(canvas &canvas) const = 0;

  // Asks for the size and keeps the answer.
  grid_size request_size() {
    m_requested_size = compute_requested_size();
    return m_requested_size;
  }
  // Takes RECT as this widget's place, then lays out the children in it.
  void set_allocated_rect(const grid_rect &rect) {
    m_allocated_rect = rect;
    layout_children();
  }

  grid_size get_requested_size() const { return m_requested_size; }
  const grid_rect &get_allocated_rect() const { return m_allocated_rect; }

private:
  grid_size m_requested_size;
  grid_rect m_allocated_rect;
};

// Sizes W, places it at the origin and paints it onto a new canvas of
// its size.
canvas render_to_canvas(widget &w, const style_table &styles);

// A widget that is what its one child is; without a child it is empty.
class wrapper_widget : public widget {
public:
  explicit wrapper_widget(std::unique_ptr<widget> child) : m_child(std::move(child)) {}

  const char *get_description() const override { return "wrapper_widget"; }
  grid_size compute_requested_size() override;
  void layout_children() override;
  void paint_to_canvas(canvas &canvas) const override;

private:
  std::unique_ptr<widget> m_child;
};

class multi_child_widget : public widget {
public:
  void add_child(std::unique_ptr<widget> child) { m_children.push_back(std::move(child)); }
  void paint_to_canvas(canvas &canvas) const override;

protected:
  std::vector<std::unique_ptr<widget>> m_children;
};

// Children stacked top to bottom, each as wide as the widest.
class vbox_widget : public multi_child_widget {
public:
  const char *get_description() const override { return "vbox_widget"; }
  grid_size compute_requested_size() override;
  void layout_children() override;
};

// One line of styled text.
class text_widget : public widget {
public:
  explicit text_widget(styled_string &&text) : m_text(std::move(text)) {}

  const char *get_description() const override { return "text_widget"; }
  // A double-width character takes two columns, as it does when painted.
  grid_size compute_requested_size() override { return {m_text.calc_canvas_width(), 1}; }
  void paint_to_canvas(canvas &canvas) const override {
    canvas.put_text(get_allocated_rect().top_left, m_text);
  }

private:
  styled_string m_text;
};

// A canvas painted elsewhere, copied in cell by cell.
class canvas_widget : public widget {
public:
  explicit canvas_widget(canvas &&c) : m_canvas(std::move(c)) {}

  const char *get_description() const override { return "canvas_widget"; }
  grid_size compute_requested_size() override { return m_canvas.get_size(); }
  void paint_to_canvas(canvas &canvas) const override;

private:
  canvas m_canvas;
};

} // namespace text_art
