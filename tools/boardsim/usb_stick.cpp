/*
 * Gives the simulated board its two volumes, an in-memory disk and a stick backed by a host
 * folder, and turns on the setup engine's screenshot value.
 */
#include "usb_stick.h"

#include <filesystem>
#include <system_error>

#include "setup_gui/setup_host_services.h"

namespace boardsim {

std::string UsbStickFolder(const std::string &state_dir) { return state_dir + "/usb-stick"; }

bool AddBoardVolumes(host::ConsoleDevices &console, const std::string &state_dir) {
  host::VolumeConfig disk;
  disk.label = u"BOARDDISK";
  disk.pci = {{0x11, 0}};
  console.AddVolume(host::FileVolume::InMemory(disk));

  // The error_code overload does not throw on a file system failure; whether OnHostFolder returns
  // a volume decides the result.
  std::error_code error;
  std::filesystem::create_directories(UsbStickFolder(state_dir), error);
  host::VolumeConfig stick;
  stick.label = u"USBSTICK";
  stick.pci = {{0x14, 0}};
  stick.usb = {{3, 0}};
  stick.gpt = false;
  stick.signature[0] = 0x5B;
  stick.usb_device.strings = {{USB_LANGUAGE_EN_US, 1, u"Boardsim"},
                              {USB_LANGUAGE_EN_US, 2, u"Flash Drive"},
                              {USB_LANGUAGE_EN_US, 3, u"0000000000B5"}};
  auto volume = host::FileVolume::OnHostFolder(UsbStickFolder(state_dir), stick);
  // The disk has already been added by now, so a false result leaves the console with the disk
  // alone.
  if (volume == nullptr) return false;
  console.AddVolume(std::move(volume));
  return true;
}

void AllowScreenshots(host::SetupEngine &engine) { engine.SetValue(SETUP_VALUE_SCREENSHOT_ALLOWED, 1); }

}  // namespace boardsim
