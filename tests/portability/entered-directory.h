// The current directory moved into a folder for the life of the object, for
// tests that must name files relatively: some texts split words at blanks,
// and TMPDIR may hold blanks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

class entered_directory {
public:
  explicit entered_directory(const std::filesystem::path &folder)
      : saved_(std::filesystem::current_path()) {
    std::error_code error;
    std::filesystem::current_path(folder, error);
    EXPECT_FALSE(error) << folder << ": " << error.message();
  }
  ~entered_directory() {
    std::error_code error;
    std::filesystem::current_path(saved_, error);
    EXPECT_FALSE(error) << saved_ << ": " << error.message();
  }
  entered_directory(const entered_directory &) = delete;
  entered_directory &operator=(const entered_directory &) = delete;

private:
  std::filesystem::path saved_;
};
