// Fix-it hints as SARIF fixes: one artifact change per file, one
// replacement per hint, and a description when there is a single hint.
#include "diagnostics/file-cache.h"
#include "diagnostics/sarif-builder.h"
#include "input.h"
#include "libpreproc/include/rich-location.h"
#include "pretty-print.h"

#include <cstring>
#include <string>
#include <vector>

namespace diagnostics {

std::unique_ptr<sarif_fix> sarif_builder::make_fix_object(rich_location &richloc) {
  auto changes = std::make_unique<json::array>();
  // Hints name their own files: each file gets its own change, in the order
  // of its first hint, so that no hint is applied to another file.
  std::vector<const char *> files;
  for (unsigned i = 0; i < richloc.get_num_fixit_hints(); i++) {
    const char *file = expand_location(richloc.get_fixit_hint(i)->get_start_loc()).file;
    if (!file)
      continue;
    bool seen = false;
    for (const char *f : files)
      seen = seen || strcmp(f, file) == 0;
    if (!seen)
      files.push_back(file);
  }
  if (files.empty())
    return nullptr;
  // A fix without one of its edits would be wrong: a hint that cannot say
  // what it replaces leaves the whole fix out.
  for (const char *file : files) {
    std::unique_ptr<sarif_artifact_change> change = make_artifact_change_for_fixits(richloc, file);
    if (!change)
      return nullptr;
    changes->append(change.release());
  }
  auto fix = std::make_unique<sarif_fix>();
  fix->set("artifactChanges", std::move(changes));
  if (richloc.get_num_fixit_hints() == 1)
    if (auto description = make_message_describing_fix_it_hint(*richloc.get_fixit_hint(0)))
      fix->set("description", std::move(description));
  return fix;
}

std::unique_ptr<sarif_artifact_change>
sarif_builder::make_artifact_change_for_fixits(rich_location &richloc, const char *file) {
  auto change = std::make_unique<sarif_artifact_change>();
  change->set("artifactLocation", make_artifact_location_object(file));
  auto replacements = std::make_unique<json::array>();
  for (unsigned i = 0; i < richloc.get_num_fixit_hints(); i++) {
    const fixit_hint &hint = *richloc.get_fixit_hint(i);
    const char *hint_file = expand_location(hint.get_start_loc()).file;
    if (hint_file && strcmp(hint_file, file) == 0) {
      std::unique_ptr<sarif_replacement> replacement = make_replacement_for_fixit(hint);
      if (!replacement)
        return nullptr;
      replacements->append(replacement.release());
    }
  }
  change->set("replacements", std::move(replacements));
  return change;
}

std::unique_ptr<sarif_replacement>
sarif_builder::make_replacement_for_fixit(const fixit_hint &hint) {
  std::unique_ptr<sarif_region> region = make_region_for_fixit_hint(hint);
  if (!region)
    return nullptr;
  auto replacement = std::make_unique<sarif_replacement>();
  replacement->set("deletedRegion", std::move(region));
  replacement->set("insertedContent", make_content_for_text(hint.get_string()));
  return replacement;
}

std::unique_ptr<sarif_message>
sarif_builder::make_message_describing_fix_it_hint(const fixit_hint &hint) {
  text_printer pp;
  if (hint.insertion_p()) {
    pp_printf(&pp, "Insert %qs", hint.get_string());
    return make_message_for_text(pp_formatted_text(&pp));
  }
  expanded_location start = expand_location(hint.get_start_loc());
  expanded_location next = expand_location(hint.get_next_loc());
  if (!start.file || !next.file || strcmp(start.file, next.file) != 0 || start.line != next.line ||
      start.column == 0 || next.column == 0 || start.column >= next.column)
    return nullptr;
  char_span line = m_context.get_file_cache()->read_source_line(start.file, size_t(start.line));
  if (!line)
    return nullptr;
  if (size_t(start.column - 1) >= line.length() || size_t(next.column - 1) > line.length())
    return nullptr;
  std::string old_text(line.get_buffer() + start.column - 1, size_t(next.column - start.column));
  if (hint.get_length() > 0)
    pp_printf(&pp, "Replace %qs with %qs", old_text.c_str(), hint.get_string());
  else
    pp_printf(&pp, "Delete %qs", old_text.c_str());
  return make_message_for_text(pp_formatted_text(&pp));
}

} // namespace diagnostics
