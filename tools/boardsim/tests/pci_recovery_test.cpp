// A board short of 32-bit MMIO: the first boot lowers the MMIO bottom and resets cold, the
// second places every BAR; a bottom that does not take effect is asked for once only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "boardsim.h"
#include "image_dir.h"
#include "scratch_dir.h"

namespace {

// Runs the simulator in Dir with only the PCI host bridge; its exit code and what it printed.
std::pair<int, std::string> RunPciBoard(const std::string &dir, bool bottom_fixed) {
  std::string image = boardsim_test::BuiltImageDir() + "/PciHostBridgeDxe.so";
  EXPECT_EQ(symlink(image.c_str(), (dir + "/PciHostBridgeDxe.so").c_str()), 0) << image;
  boardsim::Options o;
  o.headless = o.quiet = o.fresh = true;
  o.run_ms = 10;
  o.mode = 0;
  o.state_dir = dir + "/state";
  o.image_dir = dir;
  o.pci_short_of_mmio = true;
  o.pci_bottom_fixed = bottom_fixed;
  boardsim_test::ImageDirGuard images;  // the run points FW_IMAGE_DIR at the folder
  testing::internal::CaptureStdout();
  int code = boardsim::Run(o);
  std::string text = testing::internal::GetCapturedStdout();
  return {code, text};
}

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(BoardsimPci, ShortOfMmioResetsOnceWithALowerBottomAndThenPlacesEveryBar) {
  boardsim_test::ScratchDir scratch("pci");
  auto [code, text] = RunPciBoard(scratch.Path(), false);
  EXPECT_EQ(code, 0) << text;
  EXPECT_EQ(Count(text, "== boot "), 2u) << text;
  EXPECT_EQ(Count(text, "boardsim: reset (cold)"), 1u) << text;
  EXPECT_NE(text.find("PCI: MMIO from 0xd0000000"), std::string::npos) << text;
  EXPECT_NE(text.find("PCI: MMIO from 0xc0000000, 7 of 7 BARs placed, 0 given up"),
            std::string::npos)
      << text;
}

TEST(BoardsimPci, ABottomThatDoesNotTakeEffectStopsAfterOneReset) {
  boardsim_test::ScratchDir scratch("pci");
  auto [code, text] = RunPciBoard(scratch.Path(), true);
  EXPECT_EQ(code, 0) << text;
  EXPECT_EQ(Count(text, "== boot "), 2u) << "no reset loop: " << text;
  EXPECT_NE(text.find("PCI: MMIO from 0xd0000000, 6 of 7 BARs placed, 1 given up"),
            std::string::npos)
      << text;
}

}  // namespace
