#include "wox-input-identity.h"

#include "portability/file-names.h"
#include "wox.h"

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

struct input_identity {
  char *real_path = nullptr;
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
};

// One entry per input, made on first use: each input is examined once
// however many names are checked against it.
std::vector<input_identity> &identities = *new std::vector<input_identity>;

bool is_file_input(const input_file_entry &input) {
  return !input.language || input.language[0] != '*';
}

void learn_input_identities() {
  if (identities.size() == size_t(n_infiles))
    return;
  forget_input_identities();
  identities.resize(size_t(n_infiles));
  for (int i = 0; i < n_infiles; i++) {
    if (!is_file_input(infiles[i]))
      continue;
    input_identity &identity = identities[size_t(i)];
    struct stat info;
    identity.present = stat(infiles[i].name, &info) == 0;
    if (identity.present) {
      identity.device = info.st_dev;
      identity.inode = info.st_ino;
    }
    identity.real_path = real_path_copy(infiles[i].name);
  }
}

} // namespace

bool same_file_identity_p(const char *existing_a, const char *existing_b) {
  struct stat a, b;
  return stat(existing_a, &a) == 0 && stat(existing_b, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool names_input_file(const char *name) {
  learn_input_identities();
  struct stat info;
  bool present = stat(name, &info) == 0;
  char *real = real_path_copy(name);
  bool found = false;
  for (int i = 0; i < n_infiles && !found; i++) {
    const input_identity &identity = identities[size_t(i)];
    if (!is_file_input(infiles[i]))
      continue;
    found = !std::strcmp(name, infiles[i].name) ||
            (present && identity.present && identity.device == info.st_dev &&
             identity.inode == info.st_ino) ||
            (real && identity.real_path && !compare_file_names(real, identity.real_path));
  }
  std::free(real);
  return found;
}

void forget_input_identities() {
  for (input_identity &identity : identities)
    std::free(identity.real_path);
  identities.clear();
}
