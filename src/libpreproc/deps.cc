// Building dependency records, and saving their lists with precompiled
// headers.
#include "libpreproc/include/cpp-deps.h"

#include <cstring>

#include "libpreproc/internal.h"
#include "wox-assert.h"

namespace {

// Lists start at 16 entries and double from there.
void add_string(std::vector<std::string> &list, std::string text) {
  if (list.capacity() == 0)
    list.reserve(16);
  list.push_back(std::move(text));
}

// NAME without the first vpath prefix (tried from the last added) it
// starts with, unless what follows climbs out with "../", and without
// leading "./" steps.
std::string strip_vpath(const cpp_deps *deps, const char *name) {
  std::size_t length = std::strlen(name);
  for (auto entry = deps->vpath.rbegin(); entry != deps->vpath.rend(); ++entry) {
    std::size_t prefix = entry->size();
    if (length > prefix && std::memcmp(name, entry->data(), prefix) == 0 && name[prefix] == '/' &&
        std::strncmp(name + prefix + 1, "../", 3) != 0) {
      name += prefix + 1;
      break;
    }
  }
  while (name[0] == '.' && name[1] == '/') {
    name += 2;
    while (*name == '/')
      ++name;
  }
  return std::string(name);
}

} // namespace

cpp_deps *cpp_dependency_state(cpp_preprocessor *reader) {
  if (!reader->deps && reader->opts.deps.style != 0)
    reader->deps = deps_create();
  return reader->deps;
}

cpp_deps *deps_create() {
  return new cpp_deps();
}

void deps_destroy(cpp_deps *deps) {
  delete deps;
}

void deps_add_target_name(cpp_deps *deps, const char *name, bool quote) {
  add_string(deps->targets, strip_vpath(deps, name));
  if (!quote) {
    // Unquoted targets stay ahead of the quoted ones.
    std::swap(deps->targets[deps->targets_not_quoted], deps->targets.back());
    ++deps->targets_not_quoted;
  }
}

void deps_add_fallback_target(cpp_deps *deps, const char *source_name) {
  if (!deps->targets.empty())
    return;
  if (source_name[0] == '\0') {
    deps_add_target_name(deps, "-", false);
    return;
  }
  const char *base = std::strrchr(source_name, '/');
  base = base ? base + 1 : source_name;
  const char *dot = std::strrchr(base, '.');
  std::string target(base, dot ? static_cast<std::size_t>(dot - base) : std::strlen(base));
  target += ".o";
  deps_add_target_name(deps, target.c_str(), true);
}

void deps_add_dependency(cpp_deps *deps, const char *name) {
  if (name[0] == '\0') {
    // Standard input as source: every dependency gets a phony rule.
    if (deps->dependencies.empty())
      deps->first_phony_dependency = 0;
    return;
  }
  std::string stripped = strip_vpath(deps, name);
  // A header found through two records (two spellings of its name) or
  // added again by a missing-header fallback is one dependency.
  if (!deps->dependency_names.insert(stripped).second)
    return;
  add_string(deps->dependencies, std::move(stripped));
}

void deps_add_vpath_list(cpp_deps *deps, const char *path_list) {
  for (const char *part = path_list;;) {
    const char *end = std::strchr(part, ':');
    std::size_t length = end ? static_cast<std::size_t>(end - part) : std::strlen(part);
    // An empty entry would strip the leading slash of every absolute name.
    if (length != 0) {
      if (deps->vpath.capacity() == 0)
        deps->vpath.reserve(16);
      deps->vpath.emplace_back(part, length);
    }
    if (!end)
      break;
    part = end + 1;
  }
}

void deps_add_output(cpp_deps *deps, const char *name, bool primary) {
  std::string stripped = strip_vpath(deps, name);
  if (!primary) {
    add_string(deps->outputs, std::move(stripped));
    return;
  }
  if (deps->has_primary_output)
    add_string(deps->outputs, std::move(deps->primary_output));
  deps->primary_output = std::move(stripped);
  deps->has_primary_output = true;
}

void deps_add_module_target(cpp_deps *deps, const char *module_name, const char *module_file_name,
                            bool header_unit, bool exported) {
  wox_assert(!deps->has_module_name);
  deps->module_name = module_name;
  deps->has_module_name = true;
  deps->module_file_name = module_file_name;
  deps->has_module_file_name = true;
  deps->header_unit = header_unit;
  deps->exported = exported;
}

void deps_add_required_module(cpp_deps *deps, const char *module_name) {
  add_string(deps->required_modules, module_name);
}

int deps_write_list(const cpp_deps *deps, std::FILE *stream) {
  std::uint64_t count = deps->dependencies.size();
  if (std::fwrite(&count, sizeof count, 1, stream) != 1)
    return -1;
  for (const std::string &name : deps->dependencies) {
    std::uint64_t length = name.size();
    if (std::fwrite(&length, sizeof length, 1, stream) != 1 ||
        std::fwrite(name.data(), 1, name.size(), stream) != name.size())
      return -1;
  }
  return 0;
}

int deps_read_list(cpp_deps *deps, std::FILE *stream, const char *own_name) {
  std::uint64_t count;
  if (std::fread(&count, sizeof count, 1, stream) != 1)
    return -1;
  std::vector<char> buffer;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t length;
    if (std::fread(&length, sizeof length, 1, stream) != 1)
      return -1;
    // A saved length larger than what is left is a short read, not a
    // reason to allocate it.
    if (buffer.size() <= length) {
      long here = std::ftell(stream);
      if (here >= 0 && std::fseek(stream, 0, SEEK_END) == 0) {
        long end = std::ftell(stream);
        std::fseek(stream, here, SEEK_SET);
        if (end >= here && length > static_cast<std::uint64_t>(end - here))
          return -1;
      }
      buffer.resize(length + 512);
    }
    if (std::fread(buffer.data(), 1, length, stream) != length)
      return -1;
    buffer[length] = '\0';
    if (own_name && std::strcmp(buffer.data(), own_name) != 0)
      deps_add_dependency(deps, buffer.data());
  }
  return 0;
}
