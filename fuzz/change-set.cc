// Fix-its come with diagnostics on the user's files: any bytes, with any
// sequence of edits over them, must apply, diff and give content without
// going wrong.
#include "diagnostics/changes.h"
#include "fuzz-source-file.h"
#include "libpreproc/include/rich-location.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr unsigned max_lines = 32;
constexpr unsigned columns = 80;
// Each edit takes four bytes: kind and line, start column, end column,
// text choice.
constexpr size_t edit_size = 4;
constexpr size_t max_edits = 8;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1)
    return 0;
  static file_cache cache;
  const size_t num_edits = std::min<size_t>(data[0] % (max_edits + 1), (size - 1) / edit_size);
  const uint8_t *edits = data + 1;
  const char *text = reinterpret_cast<const char *>(edits + num_edits * edit_size);
  const size_t length = size - 1 - num_edits * edit_size;
  const fuzz_source_file source(cache, text, length, max_lines, columns, 0);
  const unsigned lines = source.lines();
  auto at = [&](unsigned line, uint8_t column) { return source.at(line, column % columns); };

  static const char *const texts[] = {"", "x", "\n", "line\n", "wide \xcf\x80", "a\nb"};
  {
    diagnostics::change_set changes(cache);
    for (size_t i = 0; i < num_edits; i++) {
      const uint8_t *edit = edits + i * edit_size;
      const unsigned line = 1 + (edit[0] >> 2) % lines;
      const char *replacement = texts[edit[3] % (sizeof texts / sizeof texts[0])];
      rich_location richloc(line_table, at(line, edit[1]));
      switch (edit[0] & 3) {
      case 0:
        richloc.add_insertion_before(at(line, edit[1]), replacement);
        break;
      case 1:
        richloc.add_insertion_after(at(line, edit[1]), replacement);
        break;
      default:
        richloc.add_replacement(at(line, edit[1]), at(line, edit[2]), replacement);
        break;
      }
      changes.add_all_fixits(&richloc);
    }
    std::free(changes.generate_diff(true));
    std::free(changes.get_content("fuzz.c"));
  }
  return 0;
}
