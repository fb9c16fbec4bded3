// The toolkit's start chooses the blend kernel from the board's processor: the widest its
// feature report and enabled register state allow, before anything is drawn.
#include <gtest/gtest.h>

#include "toolkit/raster_blit_path.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

class ToolkitBlendPath : public ToolkitFixture {
 protected:
  void SetUp() override {
    SetBlendPath(GUI_BLEND_PATH_SSE2);
    ToolkitFixture::SetUp();
  }
};

TEST_F(ToolkitBlendPath, StartChoosesTheWidestKernelTheProcessorRuns) {
  // The board's processor reports AVX2 with OSXSAVE set; XCR0 is the host processor's.
  EXPECT_EQ(GetBlendPath(), __builtin_cpu_supports("avx2") ? GUI_BLEND_PATH_AVX2 : GUI_BLEND_PATH_SSE41);
}

}  // namespace
}  // namespace setup_gui_test
