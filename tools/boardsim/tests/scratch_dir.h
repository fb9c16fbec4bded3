// A scratch folder for one boardsim test: made under /tmp as "/tmp/boardsim-<tag>-XXXXXX" and
// removed with everything in it when the test is done with it. It is kept (and its path
// printed) when the test has failed, or when BOARDSIM_KEEP_SCRATCH is set to anything but
// "" or "0", so the screenshots and state of a run can be looked at afterwards.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace boardsim_test {

// True when BOARDSIM_KEEP_SCRATCH asks for scratch folders to be kept.
inline bool KeepScratch() {
  const char *keep = std::getenv("BOARDSIM_KEEP_SCRATCH");
  return keep != nullptr && *keep != '\0' && std::strcmp(keep, "0") != 0;
}

class ScratchDir {
 public:
  explicit ScratchDir(const char *tag) {
    std::string name = std::string("/tmp/boardsim-") + tag + "-XXXXXX";
    if (mkdtemp(name.data()) != nullptr) {
      path_ = name;
    } else {
      ADD_FAILURE() << "cannot make the scratch folder " << name;
    }
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  ~ScratchDir() {
    if (path_.empty()) return;
    if (testing::Test::HasFailure() || KeepScratch()) {
      std::printf("boardsim test: scratch folder kept: %s\n", path_.c_str());
      return;
    }
    // Symbolic links inside are removed, never followed.
    std::error_code error;
    std::filesystem::remove_all(path_, error);
    if (error) std::printf("boardsim test: cannot remove %s: %s\n", path_.c_str(), error.message().c_str());
  }

  // The folder's path, without a trailing slash.
  const std::string &Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace boardsim_test
