// Where the boardsim tests find the build's host images, and a guard that puts FW_IMAGE_DIR
// back as it was, so a test binary started by hand behaves as it does under ctest.
#pragma once

#include <cstdlib>
#include <string>

namespace boardsim_test {

// FW_IMAGE_DIR when it names a folder (ctest sets it), else the build's image folder.
inline std::string BuiltImageDir() {
  const char *dir = std::getenv("FW_IMAGE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : BOARDSIM_TEST_IMAGE_DIR;
}

// Puts FW_IMAGE_DIR back as it was on leaving the scope (unset when it was not set).
struct ImageDirGuard {
  bool was_set = std::getenv("FW_IMAGE_DIR") != nullptr;
  std::string saved = was_set ? std::getenv("FW_IMAGE_DIR") : "";
  ImageDirGuard() = default;
  ImageDirGuard(const ImageDirGuard &) = delete;
  ImageDirGuard &operator=(const ImageDirGuard &) = delete;
  ~ImageDirGuard() {
    if (was_set) {
      setenv("FW_IMAGE_DIR", saved.c_str(), 1);
    } else {
      unsetenv("FW_IMAGE_DIR");
    }
  }
};

}  // namespace boardsim_test
