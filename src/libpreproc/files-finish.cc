// Finishing a reader: unused macros, the remaining buffers, dependency
// output and the include-guard report.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libpreproc/directives-internal.h"
#include "libpreproc/files-internal.h"
#include "libpreproc/lex-internal.h"
#include "libpreproc/macro-internal.h"

// With no main file set, the directory passed on is the empty string, not null.
void make_write(cpp_preprocessor *reader, std::FILE *stream, unsigned maximum_column) {
  cpp_source_file *main_file = reader->files->main_file;
  deps_make_write(reader->deps, reader->opts.deps, main_file ? _cpp_file_dir_name(main_file) : "",
                  stream, maximum_column);
}

// Reads the guard macros and push counts left on the file records, so it gives full results only
// once the input buffers are popped.
void _cpp_report_unguarded_headers(cpp_preprocessor *reader) {
  cpp_file_tables *tables = reader->files;
  std::vector<const char *> paths;
  for (cpp_file_entry_pool *pool = tables->pool; pool; pool = pool->previous)
    for (unsigned i = 0; i < pool->used; ++i) {
      const cpp_file_table_entry &entry = pool->entries[i];
      // A directory entry keeps a directory in the union, so reading it as a file would
      // misinterpret the pointer.
      if (!entry.start_dir)
        continue;
      const cpp_source_file *file = entry.u.file;
      // A count of 0 means found but never entered, and 2 or more means entered repeatedly; both
      // are left out.
      if (!(file->flags & FILE_ONCE_ONLY) && !file->guard_macro && file->stack_count == 1 &&
          file != tables->main_file)
        paths.push_back(file->path);
    }
  if (paths.empty())
    return;
  // Sorting by text puts equal paths side by side, which std::unique needs to drop them all.
  std::sort(paths.begin(), paths.end(),
            [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
  // A file has an entry for each chain head it was found past: list it
  // once.
  paths.erase(std::unique(paths.begin(), paths.end(),
                          [](const char *a, const char *b) { return std::strcmp(a, b) == 0; }),
              paths.end());
  std::fputs("Multiple include guards may be useful for:\n", stderr);
  for (const char *path : paths) {
    std::fputs(path, stderr);
    std::fputc('\n', stderr);
  }
}

void cpp_finish_reader(cpp_preprocessor *reader, std::FILE *make_stream, std::FILE *p1689_stream) {
  if (reader->opts.warn_unused_macros)
    cpp_for_each_identifier(
        reader,
        [](cpp_preprocessor *r, cpp_identifier_node *node, void *) {
          return _cpp_report_unused_macro(r, node);
        },
        nullptr);
  // Popping a file's buffer leads to _cpp_leave_file, which stores its guard macro, so this must
  // come before the unguarded header report.
  while (reader->buffer)
    _cpp_pop_input_buffer(reader);
  if (reader->deps) {
    // The two outputs are tested separately, so one run can write both.
    if (p1689_stream && reader->opts.deps.format == 1)
      p1689_write(reader->deps, p1689_stream);
    if (make_stream && reader->opts.deps.style != 0)
      make_write(reader, make_stream, 72);
  }
  if (reader->opts.trace_include_names)
    _cpp_report_unguarded_headers(reader);
}
