// Relocation of configured installation directories to where the running
// program really is, so that a moved installation still finds its files.
#pragma once

// The configured directory `directory` re-expressed relative to the real
// location of `program` (a path, or a name looked up along PATH), given
// that the program was configured to live in `bin_directory`: the
// program's directory, "../" for each component of `bin_directory` beyond
// the leading components it shares with `directory`, then the rest of
// `directory`. Symbolic links in the program's path are resolved.
//
// A heap string (free it with free), or null when the program is where it
// was configured to be, when the program's directory is unknown, when the
// two configured directories share no leading component, when any argument
// is null or empty, or when memory runs out; callers then use the
// configured directory unchanged.
char *relocate_directory_prefix(const char *program, const char *bin_directory,
                                const char *directory);

// The same without resolving symbolic links.
char *relocate_directory_prefix_without_links(const char *program, const char *bin_directory,
                                              const char *directory);

// Splits a non-empty path into components, each running up to and
// including a run of "/" (a trailing part without "/" is one too):
// "/usr//local/bin/z" gives "/", "usr//", "local/", "bin/" and "z". The
// result is one malloc'd block, a null-terminated array of strings, freed
// with free; null when memory runs out. `count` receives the number of
// components.
char **split_directory_components(const char *path, int *count);
