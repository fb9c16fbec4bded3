// The feature pages' file flows in the whole simulator, headless, on the board's USB stick:
// F3 saves the settings as a profile file through the file dialog, a byte changed in that
// file on the host comes back with F4, and a second save shows the store took it. libpng
// judges the files.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "boardsim.h"
#include "scratch_dir.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The one grey row of a profile PNG; empty when libpng sees anything else.
std::vector<uint8_t> GreyRow(const std::string &path) {
  std::vector<uint8_t> bytes = ReadAll(path);
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (bytes.empty() || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  if (image.height != 1 || image.format != PNG_FORMAT_GRAY) {
    png_image_free(&image);
    return {};
  }
  std::vector<uint8_t> row(image.width);
  if (!png_image_finish_read(&image, nullptr, row.data(), 0, nullptr)) return {};
  return row;
}

bool WriteGreyRow(const std::string &path, const std::vector<uint8_t> &row) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = (png_uint_32)row.size();
  image.height = 1;
  image.format = PNG_FORMAT_GRAY;
  return png_image_write_to_file(&image, path.c_str(), 0, row.data(), 0, nullptr) != 0;
}

// The file entry of the profile list (just above "Exit"), then the file dialog on the stick
// (the second drive): the name typed, Enter.
std::string ProfileFileSteps(const char *hot_key, const std::string &name) {
  return std::string("key ") + hot_key + "\nwait 200ms\nkey up\nwait 50ms\nkey enter\nwait 200ms\n" +
         "shift+tab\nwait 50ms\nkey pgdn\nwait 100ms\nkey tab\nwait 50ms\ntext " + name +
         "\nkey enter\nwait 300ms\n";
}

boardsim::Options HeadlessRun(const std::string &dir, const std::string &keys_file) {
  boardsim::Options o;
  o.headless = true;
  o.quiet = true;
  o.state_dir = dir + "/state";
  o.keys_file = keys_file;
  o.run_ms = 100;
  return o;
}

TEST(BoardsimFeatureFiles, SetupProfileSavedToTheStickAndLoadedBack) {
  boardsim_test::ScratchDir scratch("files");
  const std::string &dir = scratch.Path();
  std::string stick = dir + "/state/usb-stick";
  // First run: save, then the message is closed.
  std::ofstream(dir + "/save.txt") << "wait 300ms\n" << ProfileFileSteps("F3", "prof.png") << "key enter\nwait 100ms\n";
  ASSERT_EQ(boardsim::Run(HeadlessRun(dir, dir + "/save.txt")), 0);
  std::vector<uint8_t> saved = GreyRow(stick + "/prof.png");
  ASSERT_EQ(saved.size(), 568u);  // the engine's settings blob, one pixel a byte

  // The file changed on the host; the store takes it (its signature kept) and a second save
  // writes what it took.
  std::vector<uint8_t> changed = saved;
  changed[300] ^= 0x5A;
  ASSERT_TRUE(WriteGreyRow(stick + "/prof.png", changed));
  std::ofstream(dir + "/load.txt") << "wait 300ms\n" << ProfileFileSteps("F4", "prof.png") << "key enter\nwait 100ms\n"
                                   << ProfileFileSteps("F3", "again.png") << "key enter\nwait 100ms\n";
  ASSERT_EQ(boardsim::Run(HeadlessRun(dir, dir + "/load.txt")), 0);
  EXPECT_EQ(GreyRow(stick + "/again.png"), changed);
}

// F8: the notice, the update card, Enter in the browser without a name opens the file
// dialog on the stick, the image's name, "Yes" to the update: the tool flashes the part that
// the next boot sees (kept in the state folder).
TEST(BoardsimFeatureFiles, FirmwareImagePickedFromTheStickIsFlashed) {
  boardsim_test::ScratchDir scratch("files");
  const std::string &dir = scratch.Path();
  std::string stick = dir + "/state/usb-stick";
  ASSERT_EQ(mkdir((dir + "/state").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(stick.c_str(), 0755), 0);
  std::vector<uint8_t> image(64 * 1024);
  for (size_t i = 0; i < image.size(); i++) image[i] = (uint8_t)(0x33 + i * 7);
  std::memcpy(image.data(), "KORVOIMG", 8);
  std::ofstream(stick + "/bios.bin", std::ios::binary).write((const char *)image.data(), (std::streamsize)image.size());
  std::ofstream(dir + "/flash.txt") << "wait 300ms\nkey F8\nwait 300ms\nkey enter\nwait 200ms\nkey enter\nwait 300ms\n"
                                    << "key enter\nwait 300ms\nshift+tab\nwait 50ms\nkey pgdn\nwait 100ms\nkey tab\n"
                                    << "wait 50ms\ntext bios.bin\nkey enter\nwait 300ms\nkey enter\nwait 1s\n";
  ASSERT_EQ(boardsim::Run(HeadlessRun(dir, dir + "/flash.txt")), 0);
  EXPECT_EQ(ReadAll(dir + "/state/flash-tool-part.nv"), image);
}

}  // namespace
