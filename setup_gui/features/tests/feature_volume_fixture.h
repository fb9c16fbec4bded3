// The feature pages' file flows on one USB stick (drive A) with scripted dialogs.
#pragma once

#include <string>

#include "feature_script.h"
#include "volume_fixture.h"

namespace setup_gui_test {

class FeatureVolumeFixture : public VolumeFixture {
 protected:
  void SetUp() override {
    VolumeFixture::SetUp();
    AddVolume(0x11, true);
    Boot();
    FeatureScript::Install();
  }
  void TearDown() override {
    FeatureScript::Remove();
    VolumeFixture::TearDown();
  }
  // Puts a file in the stick's root; its path by drive letter.
  std::u16string PutFile(const std::string &name, const std::string &bytes) {
    Put(0, {}, name, bytes);
    std::string path = "A:\\" + name;
    return std::u16string(path.begin(), path.end());
  }
};

}  // namespace setup_gui_test
