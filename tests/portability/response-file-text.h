// The bytes the response file writer gives for a list of words: how a test
// names a file (whose path may hold blanks) inside a response file, and what
// it expects in one the programs write.
#pragma once

#include "portability/response-files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::string response_file_text(std::vector<std::string> list) {
  std::vector<char *> vector;
  for (std::string &word : list)
    vector.push_back(word.data());
  vector.push_back(nullptr);
  char *bytes = nullptr;
  size_t size = 0;
  FILE *stream = open_memstream(&bytes, &size);
  EXPECT_EQ(write_argument_file(vector.data(), stream), 0);
  std::fclose(stream);
  std::string result(bytes, size);
  std::free(bytes);
  return result;
}
