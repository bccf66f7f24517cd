// Installation paths that move with the installation: a path under the
// standard prefix is rewritten through a key the environment can redirect.
#include "build-config.h"
#include "portability/alloc-or-die.h"
#include "wox-env.h"
#include "wox-prefix.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string standard_prefix = "/usr/local";

// Keys naming keys can loop; past this many rounds the text stays.
constexpr int max_reference_rounds = 16;

// Removes "component/../" where the component does not exist; stops at the
// first parent that does.
void collapse_missing_parents(std::string &text) {
  size_t i = 1;
  while (i + 2 < text.size()) {
    if (!(text[i] == '.' && text[i - 1] == '/' && text[i + 1] == '.' && text[i + 2] == '/')) {
      i++;
      continue;
    }
    if (access(text.substr(0, i).c_str(), X_OK) == 0)
      return;
    auto component_start = [&](size_t end) {
      while (end > 0 && text[end - 1] == '/')
        end--;
      while (end > 0 && text[end - 1] != '/')
        end--;
      return end;
    };
    size_t start = component_start(i - 1);
    while (start > 0 && text[start] == '.')
      start = component_start(start);
    if (text[start] == '.' || text[start] == '/')
      return;
    size_t after = i + 2;
    while (after < text.size() && text[after] == '/')
      after++;
    text.erase(start, after - start);
    i = start > 0 ? start : 1;
  }
}

} // namespace

void set_std_prefix(const char *prefix, size_t length) {
  standard_prefix.assign(prefix, length);
}

char *expand_prefix_references(char *text) {
  for (int round = 0; round < max_reference_rounds && (text[0] == '@' || text[0] == '$'); round++) {
    const char *slash = std::strchr(text, '/');
    size_t key_length = slash ? size_t(slash - text - 1) : std::strlen(text) - 1;
    std::string key(text + 1, key_length);
    const char *value;
    if (text[0] == '@') {
      value = env.getenv((key + "_ROOT").c_str());
      if (!value)
        value = standard_prefix.c_str();
    } else {
      value = env.getenv(key.c_str());
      if (!value)
        value = "/usr/local";
    }
    char *expanded = asprintf_or_die("%s%s", value, slash ? slash : "");
    std::free(text);
    text = expanded;
  }
  return text;
}

char *translate_install_path(const char *path, const char *key) {
  size_t length = standard_prefix.size();
  char *result;
  if (key && !std::strncmp(path, standard_prefix.c_str(), length) &&
      (path[length] == '/' || path[length] == '\0')) {
    result = asprintf_or_die("%s%s%s", key[0] == '$' ? "" : "@", key, path + length);
    result = expand_prefix_references(result);
  } else {
    result = strdup_or_die(path);
  }
  std::string text = result;
  std::free(result);
  collapse_missing_parents(text);
  return strdup_or_die(text.c_str());
}
