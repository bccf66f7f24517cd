/*
 * Starts pipeline stages from string arguments and reads whole stdio streams into memory, closing
 * the streams it owns.
 */
#include "pex.h"

#include "wox-assert.h"

#include <algorithm>

const char *process_pipeline::run(int flags, const char *executable,
                                  const std::vector<std::string> &args, const char *output_name,
                                  const char *error_name, int *err) {
  // The pointers borrow the strings of args, which outlive this call; the extra slot holds the
  // closing null.
  std::vector<char *> argv;
  argv.reserve(args.size() + 1);
  for (const std::string &arg : args)
    argv.push_back(const_cast<char *>(arg.c_str()));
  argv.push_back(nullptr);
  return pex_add_stage(m_pex, flags, executable, argv.data(), output_name, error_name, err);
}

file_wrapper::~file_wrapper() {
  if (m_ownership == ownership::owned) {
    // An owned stream must not be null, because fclose requires a real one.
    wox_assert(m_stream);
    fclose(m_stream);
  }
}

std::unique_ptr<std::vector<char>> read_all_of_file(FILE *stream) {
  constexpr size_t chunk_size = 4096;
  auto result = std::make_unique<std::vector<char>>();
  char chunk[chunk_size];
  while (size_t got = fread(chunk, 1, chunk_size, stream)) {
    const size_t needed = result->size() + got;
    // Grow geometrically ourselves, so the cost stays linear whatever the
    // library's reserve policy is.
    if (needed > result->capacity())
      result->reserve(std::max(result->capacity() * 2, needed));
    result->insert(result->end(), chunk, chunk + got);
  }
  // fread returns 0 both at the end and on error, so feof decides; partial data is dropped, while
  // an empty stream gives an empty vector.
  if (!feof(stream))
    return nullptr;
  return result;
}
