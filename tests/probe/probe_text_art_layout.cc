// Subcommands for the text-art layouts: tables, trees and rulers built from
// a script and printed. Texts take the escapes of probe-escapes.h and are
// parsed as styled strings.
#include "probe-escapes.h"
#include "probe-text-art.h"
#include "probe.h"

#include "diagnostic-core.h"
#include "diagnostics/context.h"
#include "diagnostics/location-text.h"
#include "text-art/ruler.h"
#include "text-art/table.h"
#include "text-art/tree-widget.h"

#include <cstdio>
#include <string>
#include <vector>

using probe_art::parse_number;
using probe_art::take_word;
using text_art::styled_string;

namespace {

// The options the layout subcommands share: --theme=NAME and, where
// allowed, --color. A broken contract of the layouts is reported as the
// programs report it: an internal error with exit status 4.
struct layout_options {
  std::unique_ptr<text_art::theme> theme = probe_art::make_theme("ascii");
  bool color = false;

  layout_options() {
    progname = "wox-probe";
    global_context->initialize(0);
  }

  // Returns the index of the first other word, or -1 on a bad option.
  int take(std::span<char *const> args, bool allow_color) {
    std::size_t i = 0;
    for (; i < args.size(); i++) {
      const std::string_view arg = args[i];
      if (allow_color && arg == "--color") {
        color = true;
      } else if (arg.starts_with("--theme=")) {
        theme = probe_art::make_theme(arg.substr(8));
        if (!theme)
          return -1;
      } else {
        break;
      }
    }
    return int(i);
  }

  void print(const text_art::canvas &canvas) const {
    text_printer pp;
    pp.m_show_color = color;
    canvas.print_to_printer(&pp, nullptr);
    probe_art::write_printed(&pp);
  }
};

styled_string parse_text(text_art::style_table &styles, std::string_view text) {
  return styled_string(styles, probe::unescape(text).c_str());
}

template <typename Align>
std::optional<Align> parse_align(std::string_view word, const char *const (&names)[3]) {
  for (int i = 0; i < 3; i++)
    if (word == names[i])
      return Align(i);
  return std::nullopt;
}

constexpr const char *x_align_names[] = {"left", "center", "right"};
constexpr const char *y_align_names[] = {"top", "center", "bottom"};

// Runs one line of an art-table script; false when it is malformed.
bool run_table_line(std::string_view line, text_art::table &table, text_art::style_table &styles) {
  std::string_view rest = line;
  const std::string_view command = take_word(rest);
  auto number = [&rest] { return parse_number<int>(take_word(rest)); };
  if (command == "row" && rest.empty()) {
    table.add_row();
    return true;
  }
  if (command == "cell") {
    const auto x = number(), y = number();
    if (!x || !y)
      return false;
    table.set_cell({*x, *y}, text_art::table_cell_content(parse_text(styles, rest)));
    return true;
  }
  if (command == "span" || command == "maybe") {
    const auto x = number(), y = number(), w = number(), h = number();
    if (!x || !y || !w || !h)
      return false;
    const text_art::grid_rect rect{{*x, *y}, {*w, *h}};
    if (command == "maybe") {
      table.maybe_set_cell_span(rect, text_art::table_cell_content(parse_text(styles, rest)));
      return true;
    }
    const auto xa = parse_align<text_art::x_align>(take_word(rest), x_align_names);
    const auto ya = parse_align<text_art::y_align>(take_word(rest), y_align_names);
    if (!xa || !ya)
      return false;
    table.set_cell_span(rect, text_art::table_cell_content(parse_text(styles, rest)), *xa, *ya);
    return true;
  }
  return false;
}

// art-table [--theme=NAME] [--color] W H SCRIPT: a table filled by the
// script's lines (span, cell, maybe, row) and drawn.
int art_table(std::span<char *const> args) {
  layout_options options;
  const int i = options.take(args, true);
  if (i < 0 || args.size() - std::size_t(i) != 3)
    return probe::usage_error("art-table");
  const auto w = parse_number<int>(args[i]), h = parse_number<int>(args[i + 1]);
  if (!w || !h || *w < 0 || *h < 0)
    return probe::usage_error("art-table");
  text_art::style_table styles;
  text_art::table table({*w, *h});
  if (const int status = probe_art::run_script(
          args[i + 2], [&](std::string_view line) { return run_table_line(line, table, styles); }))
    return status;
  options.print(table.render_to_canvas(*options.theme, styles));
  return 0;
}

// art-tree [--theme=NAME] SCRIPT: one node per non-empty line, two leading
// spaces per level below the root on the first line; the text follows the
// leading spaces.
int art_tree(std::span<char *const> args) {
  layout_options options;
  const int i = options.take(args, false);
  if (i < 0 || args.size() - std::size_t(i) != 1)
    return probe::usage_error("art-tree");
  text_art::style_table styles;
  const text_art::tree_widget_context ctxt{styles, *options.theme, 0};
  std::unique_ptr<text_art::tree_widget> root;
  // The latest node at each depth, from the root down.
  std::vector<text_art::tree_widget *> path;
  auto add_node = [&](std::string_view line) {
    const std::size_t spaces = std::min(line.find_first_not_of(' '), line.size());
    const std::size_t depth = spaces / 2;
    std::unique_ptr<text_art::tree_widget> node =
        text_art::tree_widget::from_str(ctxt, probe::unescape(line.substr(spaces)).c_str());
    if (!root) {
      if (depth != 0)
        return false;
      root = std::move(node);
      path.push_back(root.get());
      return true;
    }
    if (depth == 0 || depth > path.size())
      return false;
    path.resize(depth);
    path.push_back(node.get());
    path[depth - 1]->add_child(std::move(node));
    return true;
  };
  if (const int status = probe_art::run_script(args[i], add_node))
    return status;
  if (root)
    options.print(text_art::render_to_canvas(*root, styles));
  return 0;
}

// Runs one line of an art-ruler script: START NEXT text|box STYLE TEXT.
bool run_ruler_line(std::string_view line, text_art::horizontal_ruler &ruler,
                    text_art::style_table &styles) {
  std::string_view rest = line;
  const auto start = parse_number<int>(take_word(rest));
  const auto next = parse_number<int>(take_word(rest));
  const std::string_view kind = take_word(rest);
  const std::string_view style = take_word(rest);
  if (!start || !next || *start < 0 || *next < 0 || (kind != "text" && kind != "box") ||
      style.empty())
    return false;
  text_art::style::id_t id = text_art::style::id_plain;
  if (style != "-")
    id = styled_string(styles, ("\33[" + std::string(style) + "mx").c_str())[0].get_style_id();
  ruler.add_label({*start, *next}, parse_text(styles, rest), id,
                  kind == "box" ? text_art::horizontal_ruler::label_kind::text_with_border
                                : text_art::horizontal_ruler::label_kind::text);
  return true;
}

// art-ruler [--theme=NAME] [--color] above|below SCRIPT: a ruler with one
// label per line, painted on a canvas of its size.
int art_ruler(std::span<char *const> args) {
  layout_options options;
  const int i = options.take(args, true);
  if (i < 0 || args.size() - std::size_t(i) != 2)
    return probe::usage_error("art-ruler");
  const std::string_view where = args[i];
  if (where != "above" && where != "below")
    return probe::usage_error("art-ruler");
  text_art::style_table styles;
  text_art::horizontal_ruler ruler(where == "above"
                                       ? text_art::horizontal_ruler::label_placement::above
                                       : text_art::horizontal_ruler::label_placement::below);
  if (const int status = probe_art::run_script(
          args[i + 1], [&](std::string_view line) { return run_ruler_line(line, ruler, styles); }))
    return status;
  text_art::canvas canvas(ruler.get_size(), styles);
  ruler.paint_to_canvas(canvas, {0, 0}, *options.theme);
  options.print(canvas);
  return 0;
}

[[maybe_unused]] const bool registered =
    (probe::add_command(
         {"art-table", "[--theme=ascii|unicode|emoji] [--color] W H SCRIPT", art_table}),
     probe::add_command({"art-tree", "[--theme=ascii|unicode|emoji] SCRIPT", art_tree}),
     probe::add_command(
         {"art-ruler", "[--theme=ascii|unicode|emoji] [--color] above|below SCRIPT", art_ruler}),
     true);

} // namespace
