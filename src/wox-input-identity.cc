#include "wox-input-identity.h"

#include "diagnostic-core.h"
#include "portability/file-names.h"
#include "wox.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>

namespace {

struct file_identity {
  std::string name;
  std::string written; // where a write to the name lands
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
};

file_identity identify(const char *name) {
  file_identity identity;
  identity.name = name;
  if (char *written = written_path_copy(name)) {
    identity.written = written;
    std::free(written);
  }
  struct stat info;
  identity.present = stat(name, &info) == 0;
  if (identity.present) {
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
  }
  return identity;
}

bool same_file(const file_identity &a, const file_identity &b) {
  return a.name == b.name || (!a.written.empty() && a.written == b.written) ||
         (a.present && b.present && a.device == b.device && a.inode == b.inode);
}

// The input files, found by each of their names and by their file: learnt
// on first use, so that each input is examined once however many names are
// checked, and a check costs the same however many inputs there are.
struct known_inputs {
  int learnt = -1; // the input count when learnt
  // An input's own text and its written path both name it: a name with
  // either text is that file.
  std::unordered_multimap<std::string, int> by_text;
  std::multimap<std::pair<dev_t, ino_t>, int> by_file;
};
known_inputs &inputs = *new known_inputs;

bool is_file_input(const input_file_entry &input) {
  return !input.language || input.language[0] != '*';
}

void learn_inputs() {
  if (inputs.learnt == n_infiles)
    return;
  forget_input_identities();
  inputs.learnt = n_infiles;
  for (int i = 0; i < n_infiles; i++) {
    if (!is_file_input(infiles[i]))
      continue;
    file_identity identity = identify(infiles[i].name);
    inputs.by_text.emplace(identity.name, i);
    if (!identity.written.empty() && identity.written != identity.name)
      inputs.by_text.emplace(identity.written, i);
    if (identity.present)
      inputs.by_file.emplace(std::make_pair(identity.device, identity.inode), i);
  }
}

// Whether some stage of the run reads input I: its compiler does, and the
// link reads the rest when the run links.  Before the inputs are sorted
// out, every one counts as read.
bool read_by_run(int i) {
  return !have_output_slots() || infiles[i].compiler || !have_c;
}

// Whether NAME is an input file of the run, one that the run reads when
// READ_ONLY.
bool is_input(const file_identity &name, bool read_only) {
  learn_inputs();
  auto matches = [&](int i) { return !read_only || read_by_run(i); };
  for (const std::string *text : {&name.name, &name.written}) {
    auto [first, last] = inputs.by_text.equal_range(*text);
    for (auto it = first; it != last; ++it)
      if (matches(it->second))
        return true;
  }
  if (name.present) {
    auto [first, last] = inputs.by_file.equal_range({name.device, name.inode});
    for (auto it = first; it != last; ++it)
      if (matches(it->second))
        return true;
  }
  return false;
}

bool is_no_file(const char *name) {
  return !std::strcmp(name, "-") || !std::strcmp(name, "/dev/null");
}

bool is_run_output(const file_identity &name) {
  return have_o && output_file && !is_no_file(output_file) &&
         same_file(name, identify(output_file));
}

} // namespace

bool may_write_name(const char *name, written_name role) {
  if (is_no_file(name))
    return true;
  file_identity identity = identify(name);
  if (role == written_name::kept)
    return !is_input(identity, false) && !is_run_output(identity);
  if (is_input(identity, role == written_name::spec_output))
    fatal_error(0, "input file %qs is the same as output file", name);
  return true;
}

void forget_input_identities() {
  inputs.by_text.clear();
  inputs.by_file.clear();
  inputs.learnt = -1;
}
