// The file layer's tables: hash entries in pools, directory records, paths
// known not to exist, and the one seam through which files are opened.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "libpreproc/files-internal.h"
#include "portability/alloc-or-die.h"
#include "portability/regular-files.h"

namespace {

// Backs file lookup with tables that live as long as reader->files. File and directory names are
// hashed separately, and each slot heads a chain of entries drawn from pools; the entries point at
// records, while file records are owned by the all_files list and directory records by their
// entries. Paths that failed are kept as plain strings in a third table, so a search can skip
// them. Opening and stat calls pass through two replaceable function pointers shared by the whole
// process. _cpp_create_file_tables must run before any lookup, because the lookups use
// reader->files unchecked.
int default_open(const char *path, int flags, int mode) {
  return open(path, flags, mode);
}

cpp_file_opener file_opener = default_open;

int default_stat(const char *path, struct stat *status) {
  return stat(path, status);
}

cpp_file_stat file_stat = default_stat;

char *copy_string(const char *text) {
  std::size_t length = std::strlen(text) + 1;
  return static_cast<char *>(std::memcpy(malloc_or_die(length), text, length));
}

// File and directory entries hash and compare the name they are kept
// under, which is the file's name or the directory's.
const char *entry_name(const cpp_file_table_entry *entry) {
  // A null start_dir marks a directory entry and so tells which union member is set;
  // _cpp_file_hash_add fills both from the same test.
  return entry->start_dir ? entry->u.file->name : entry->u.dir->name;
}

// Must agree with hashtab_hash_string on the bare name, because lookups pass that hash along with
// a plain string as the key.
std::uint32_t entry_hash(const void *entry) {
  return hashtab_hash_string(entry_name(static_cast<const cpp_file_table_entry *>(entry)));
}

// The arguments differ in kind: the first is a stored entry, the second a bare name. Nonzero means
// equal.
int entry_equal(const void *entry, const void *key) {
  return std::strcmp(entry_name(static_cast<const cpp_file_table_entry *>(entry)),
                     static_cast<const char *>(key)) == 0;
}

int path_equal(const void *entry, const void *key) {
  return std::strcmp(static_cast<const char *>(entry), static_cast<const char *>(key)) == 0;
}

cpp_file_table_entry *new_entry(cpp_file_tables *tables) {
  // A full pool is kept and a new one is linked in front of it. Entries are never moved, so the
  // pointers held in hash slots and next links stay good.
  if (tables->pool->used == cpp_file_entry_pool_size) {
    auto *pool = static_cast<cpp_file_entry_pool *>(calloc_or_die(1, sizeof(cpp_file_entry_pool)));
    pool->previous = tables->pool;
    tables->pool = pool;
  }
  return &tables->pool->entries[tables->pool->used++];
}

void *missing_path_chunk(std::size_t size) {
  return malloc_or_die(size);
}

} // namespace

// Null puts the plain open() back. The setting holds for every reader, not just one.
void cpp_set_file_opener(cpp_file_opener opener) {
  file_opener = opener ? opener : default_open;
}

int _cpp_open_path(const char *path, int flags, int mode) {
  return file_opener(path, flags, mode);
}

void cpp_set_file_stat(cpp_file_stat stat_path) {
  file_stat = stat_path ? stat_path : default_stat;
}

int _cpp_stat_path(const char *path, struct stat *status) {
  return file_stat(path, status);
}

void _cpp_create_file_tables(cpp_preprocessor *reader) {
  auto *tables = static_cast<cpp_file_tables *>(calloc_or_die(1, sizeof(cpp_file_tables)));
  // Even the empty names are heap copies, so that _cpp_free_file_tables can free them like any
  // other name.
  tables->no_search_path.name = copy_string("");
  tables->marker_dir.name = copy_string("");
  tables->file_hash = hashtab_create(127, entry_hash, entry_equal, nullptr);
  tables->dir_hash = hashtab_create(127, entry_hash, entry_equal, nullptr);
  tables->nonexistent_paths = hashtab_create(127, hashtab_hash_string, path_equal, nullptr);
  if (!tables->file_hash || !tables->dir_hash || !tables->nonexistent_paths)
    malloc_or_die(~std::uint64_t(0)); // ends the program as for any allocation
  tables->pool = static_cast<cpp_file_entry_pool *>(calloc_or_die(1, sizeof(cpp_file_entry_pool)));
  obstack_initialize(&tables->nonexistent_obstack, 0, 0, missing_path_chunk, free);
  reader->files = tables;
}

void _cpp_free_file_tables(cpp_preprocessor *reader) {
  cpp_file_tables *tables = reader->files;
  if (!tables)
    return;
  // Files are freed through this list and not through their hash entries: one record may be
  // entered under several start directories, and following the entries would free it more than
  // once.
  for (cpp_source_file *file = tables->all_files, *next; file; file = next) {
    next = file->next_file;
    _cpp_destroy_file_record(file);
  }
  // Directory records made here are owned by the directory hash.
  for (cpp_file_entry_pool *pool = tables->pool, *previous; pool; pool = previous) {
    previous = pool->previous;
    for (unsigned i = 0; i < pool->used; ++i) {
      cpp_file_table_entry &entry = pool->entries[i];
      // no_search_path is a member of the tables themselves, not a heap record, so it must not be
      // freed here.
      if (!entry.start_dir && entry.u.dir != &tables->no_search_path) {
        std::free(entry.u.dir->name);
        std::free(entry.u.dir);
      }
    }
    std::free(pool);
  }
  for (std::size_t i = 0; i < tables->name_map_count; ++i)
    cpp_free_name_map(tables->name_maps[i]);
  std::free(tables->name_maps);
  std::free(tables->no_search_path.name);
  std::free(tables->marker_dir.name);
  hashtab_delete(tables->file_hash);
  hashtab_delete(tables->dir_hash);
  hashtab_delete(tables->nonexistent_paths);
  obstack_free_to(&tables->nonexistent_obstack, nullptr);
  std::free(tables);
  reader->files = nullptr;
}

// Forgets every lookup, so file and directory records obtained earlier dangle afterwards. Without
// clearing name_map, name_map_of would return a freed map instead of reading the directory's map
// again.
void cpp_reset_file_tables(cpp_preprocessor *reader) {
  // The installed chains stay, and their maps go with the tables.
  for (cpp_search_dir *chain : {reader->quote_include, reader->embed_include})
    for (cpp_search_dir *dir = chain; dir; dir = dir->next)
      dir->name_map = nullptr;
  _cpp_free_file_tables(reader);
  _cpp_create_file_tables(reader);
}

// Gives the newest entry for NAME, or null. Entries for other start directories follow through
// next, so the caller must compare start_dir itself, as known_file does.
cpp_file_table_entry *_cpp_file_hash_lookup(cpp_preprocessor *reader, const char *name) {
  return static_cast<cpp_file_table_entry *>(
      hashtab_find_with_hash(reader->files->file_hash, name, hashtab_hash_string(name)));
}

// START picks the table: a file entry when set, a directory entry when null. The name is not
// copied; later comparisons read it from the record, which must therefore outlive the entry.
void _cpp_file_hash_add(cpp_preprocessor *reader, const char *name, cpp_search_dir *start,
                        cpp_source_file *file, cpp_search_dir *dir, location_t location) {
  cpp_file_tables *tables = reader->files;
  hashtab *table = start ? tables->file_hash : tables->dir_hash;
  void **slot = hashtab_find_slot_with_hash(table, name, hashtab_hash_string(name), HASHTAB_INSERT);
  cpp_file_table_entry *entry = new_entry(tables);
  // A fresh slot holds null, which ends the chain; otherwise the older entries for this name stay
  // reachable behind the new one.
  entry->next = static_cast<cpp_file_table_entry *>(*slot);
  entry->start_dir = start;
  entry->location = location;
  if (start)
    entry->u.file = file;
  else
    entry->u.dir = dir;
  *slot = entry;
}

// The name alone is the key: when it is already known, the first record comes back and
// SYSTEM_LEVEL and NEXT are ignored. The name is copied, so callers may pass a temporary string.
cpp_search_dir *_cpp_make_directory(cpp_preprocessor *reader, const char *name,
                                    unsigned system_level, cpp_search_dir *next) {
  auto *entry = static_cast<cpp_file_table_entry *>(
      hashtab_find_with_hash(reader->files->dir_hash, name, hashtab_hash_string(name)));
  if (entry)
    return entry->u.dir;
  auto *dir = static_cast<cpp_search_dir *>(calloc_or_die(1, sizeof(cpp_search_dir)));
  dir->next = next;
  dir->name = copy_string(name);
  dir->name_length = static_cast<std::uint32_t>(std::strlen(name));
  dir->system_level = static_cast<std::uint8_t>(system_level);
  _cpp_file_hash_add(reader, dir->name, nullptr, nullptr, dir, 0);
  return dir;
}

bool _cpp_path_known_missing(cpp_preprocessor *reader, const char *path) {
  return hashtab_find_with_hash(reader->files->nonexistent_paths, path,
                                hashtab_hash_string(path)) != nullptr;
}

// A path recorded here stays missing until the tables are reset, even if the file is created
// meanwhile. The table needs its own copy, since _cpp_locate_file frees the path when it tries the
// next directory.
void _cpp_record_missing_path(cpp_preprocessor *reader, const char *path) {
  cpp_file_tables *tables = reader->files;
  void **slot = hashtab_find_slot_with_hash(tables->nonexistent_paths, path,
                                            hashtab_hash_string(path), HASHTAB_INSERT);
  if (!*slot)
    *slot = obstack_copy_terminated(&tables->nonexistent_obstack, path, std::strlen(path));
}

cpp_source_file *_cpp_make_file_record(const char *name, cpp_search_dir *dir) {
  auto *file = static_cast<cpp_source_file *>(calloc_or_die(1, sizeof(cpp_source_file)));
  file->name = copy_string(name);
  file->dir = dir;
  // Zeroed memory would read as descriptor 0, standard input, which _cpp_destroy_file_record would
  // then close.
  file->descriptor = -1;
  return file;
}

// Takes over MAP, which is freed with the tables. Room grows 8, 16, 32, so keeping the ninth map
// reallocates to 16.
void _cpp_keep_name_map(cpp_preprocessor *reader, char **map) {
  cpp_file_tables *tables = reader->files;
  if (tables->name_map_count == tables->name_map_room) {
    tables->name_map_room = tables->name_map_room ? 2 * tables->name_map_room : 8;
    tables->name_maps = static_cast<char ***>(
        realloc_or_die(tables->name_maps, tables->name_map_room * sizeof(char **)));
  }
  tables->name_maps[tables->name_map_count++] = map;
}

// Gives -1 unless the file was marked read_regular and has a nonempty path. The opener and stat
// hooks are passed on, so a replacement sees this open too.
int _cpp_reopen_regular(const cpp_source_file *file, struct stat *status) {
  if (!file->read_regular || !file->path || file->path[0] == '\0')
    return -1;
  return open_regular_file(file->path, status, file_opener, file_stat);
}

// Unlinks nothing, so it suits only a record not yet in all_files or the hash, or the final
// teardown.
void _cpp_destroy_file_record(cpp_source_file *file) {
  if (file->descriptor >= 0)
    close(file->descriptor);
  std::free(file->buffer_start);
  std::free(file->name);
  std::free(file->path);
  std::free(file->pch_path);
  std::free(file->dir_name);
  std::free(file);
}

// Worked out once and kept in the record, which owns the string: "a/b.h" gives "a", "/b.h" gives
// "/", and "b.h" or no path gives "".
const char *_cpp_file_dir_name(cpp_source_file *file) {
  if (!file->dir_name) {
    const char *path = file->path ? file->path : "";
    const char *slash = std::strrchr(path, '/');
    // A file in the root keeps "/" so joining to it stays absolute.
    std::size_t length = !slash ? 0 : slash == path ? 1 : static_cast<std::size_t>(slash - path);
    file->dir_name = static_cast<char *>(malloc_or_die(length + 1));
    std::memcpy(file->dir_name, path, length);
    file->dir_name[length] = '\0';
  }
  return file->dir_name;
}
