// The comparison of the final-insns dumps of the two compilations that
// -fcompare-debug runs.
#include "diagnostic-core.h"
#include "wox-driver.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Compares the files as streams, up to the end of the first.
bool compare_as_streams(const char *input, const char *first, const char *second) {
  // Used when mapping fails. It reports its own errors, so the caller returns its answer directly
  // and no failure is reported twice.
  FILE *a = std::fopen(first, "r");
  if (!a) {
    error("%s: could not open compare-debug file %s", input, first);
    return false;
  }
  FILE *b = std::fopen(second, "r");
  if (!b) {
    error("%s: could not open compare-debug file %s", input, second);
    std::fclose(a);
    return false;
  }
  bool same = true;
  // An int keeps EOF apart from a 0xff byte. If the second file ends early, its EOF differs from
  // the byte read and stops the loop.
  for (int c; same && (c = std::getc(a)) != EOF;)
    same = std::getc(b) == c;
  // For "ab" against "abc" the loop finds no difference, and this read then meets the extra "c".
  same = same && std::getc(b) == EOF;
  std::fclose(a);
  std::fclose(b);
  if (!same)
    error("%s: %<-fcompare-debug%> failure", input);
  return same;
}

} // namespace

bool compare_debug_dumps(const char *input, const char *first, const char *second) {
  struct stat st[2];
  const char *names[2] = {first, second};
  for (int i = 0; i < 2; i++)
    if (stat(names[i], &st[i]) != 0 || !S_ISREG(st[i].st_mode)) {
      error("%s: could not determine length of compare-debug file %s", input, names[i]);
      return false;
    }
  // Files of different length cannot match, so no content is read; past this point one length
  // serves both mappings.
  if (st[0].st_size != st[1].st_size) {
    error("%s: %<-fcompare-debug%> failure (length)", input);
    return false;
  }
  int fd[2];
  for (int i = 0; i < 2; i++) {
    fd[i] = open(names[i], O_RDONLY);
    if (fd[i] < 0) {
      error("%s: could not open compare-debug file %s", input, names[i]);
      if (i)
        close(fd[0]);
      return false;
    }
  }
  size_t length = size_t(st[0].st_size);
  void *map[2] = {MAP_FAILED, MAP_FAILED};
  // mmap rejects a length of zero, so two empty files leave both entries at MAP_FAILED. That is
  // why the length is tested before the mapping failure below.
  if (length) {
    map[0] = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd[0], 0);
    map[1] = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd[1], 0);
  }
  // A mapping stays valid after its descriptor is closed.
  close(fd[0]);
  close(fd[1]);
  bool same;
  if (length == 0) {
    same = true;
  } else if (map[0] == MAP_FAILED || map[1] == MAP_FAILED) {
    // One of the two mappings may have succeeded and has to be released before the fallback.
    for (void *m : map)
      if (m != MAP_FAILED)
        munmap(m, length);
    return compare_as_streams(input, first, second);
  } else {
    same = std::memcmp(map[0], map[1], length) == 0;
    munmap(map[0], length);
    munmap(map[1], length);
  }
  if (!same)
    error("%s: %<-fcompare-debug%> failure", input);
  return same;
}
