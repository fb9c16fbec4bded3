// The console set in a boot: the keyboard is the console input, every device can be
// found by protocol, and the set carries its state into the next boot.
#include "host/console/console_devices.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/boot.h"
#include "library/crc32.h"
#include "library/debug.h"

namespace host {
namespace {

ConsoleConfig SmallConsole() {
  ConsoleConfig c;
  c.graphics.modes = {{64, 32}};
  c.touch = true;
  return c;
}

TEST(ConsoleDevices, InstallMakesTheKeyboardTheConsoleInputAndEverythingLocatable) {
  Machine machine;
  ConsoleDevices console(SmallConsole());
  console.AddVolume(FileVolume::InMemory());
  VolumeConfig second;
  second.partition_number = 2;  // two volumes cannot share a device path
  console.AddVolume(FileVolume::InMemory(second));
  Boot boot(machine);
  EFI_BOOT_SERVICES *bs = boot.BootServices();
  EFI_SYSTEM_TABLE *st = boot.SystemTable();
  ASSERT_EQ(console.Install(boot), EFI_SUCCESS);

  EXPECT_EQ(st->ConIn, console.Keys().TextIn());
  EXPECT_EQ(st->ConsoleInHandle, console.KeyboardHandle());
  void *ex = nullptr;
  ASSERT_EQ(bs->HandleProtocol(st->ConsoleInHandle, &gEfiSimpleTextInputExProtocolGuid, &ex),
            EFI_SUCCESS);
  EXPECT_EQ(ex, console.Keys().TextInEx());
  ASSERT_EQ(st->ConOut, console.Text().Protocol());
  EXPECT_EQ(st->StdErr, st->ConOut);
  void *out = nullptr;
  EXPECT_EQ(bs->HandleProtocol(st->ConsoleOutHandle, &gEfiSimpleTextOutProtocolGuid, &out),
            EFI_SUCCESS);
  EXPECT_EQ(st->ConOut->OutputString(st->ConOut, u"POST\r\n"), EFI_SUCCESS);
  EXPECT_EQ(console.Text().Transcript(), u"POST\r\n");
  UINT32 crc = st->Hdr.CRC32;
  st->Hdr.CRC32 = 0;
  EXPECT_EQ(CalculateCrc32(st, st->Hdr.HeaderSize), crc);
  st->Hdr.CRC32 = crc;

  void *gop = nullptr;
  ASSERT_EQ(bs->LocateProtocol(&gEfiGraphicsOutputProtocolGuid, nullptr, &gop), EFI_SUCCESS);
  EXPECT_EQ(gop, console.Graphics().Protocol());
  void *pointer = nullptr;
  EXPECT_EQ(bs->LocateProtocol(&gEfiSimplePointerProtocolGuid, nullptr, &pointer), EFI_SUCCESS);
  EXPECT_EQ(bs->LocateProtocol(&gEfiAbsolutePointerProtocolGuid, nullptr, &pointer), EFI_SUCCESS);
  UINTN count = 0;
  EFI_HANDLE *handles = nullptr;
  ASSERT_EQ(bs->LocateHandleBuffer(ByProtocol, &gEfiSimpleFileSystemProtocolGuid, nullptr, &count,
                                   &handles),
            EFI_SUCCESS);
  EXPECT_EQ(count, 2u);
  bs->FreePool(handles);
  console.Detach();
}

// Driver diagnostics belong to the debug channel: an error line reaches the machine's
// debug log and never the console, which the setup program captures and shows.
TEST(ConsoleDevices, DebugOutputStaysOffTheConsole) {
  Machine machine;
  ConsoleDevices console(SmallConsole());
  Boot boot(machine);
  ASSERT_EQ(console.Install(boot), EFI_SUCCESS);
  boot.BindLibrary();
  DEBUG((DEBUG_ERROR, "driver: a failure line %r\n", EFI_DEVICE_ERROR));
  DEBUG((DEBUG_INFO, "driver: an info line\n"));
  EXPECT_NE(machine.DebugLog().find("driver: a failure line Device Error\n"), std::string::npos);
  EXPECT_NE(machine.DebugLog().find("driver: an info line\n"), std::string::npos);
  EXPECT_EQ(machine.DebugErrorLog(), "driver: a failure line Device Error\n");  // the error level alone
  EXPECT_EQ(console.Text().Transcript(), u"");
  console.Detach();
}

TEST(ConsoleDevices, KeysAndPixelsCarryOverIntoTheNextBoot) {
  Machine machine;
  ConsoleDevices console(SmallConsole());
  InputScript script;
  std::string error;
  ASSERT_TRUE(ParseInputScript("wait 20ms\nkey F2\n", &script, &error)) << error;
  {
    Boot boot(machine);
    ASSERT_EQ(console.Install(boot), EFI_SUCCESS);
    EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = console.Graphics().Protocol();
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL white = {0xFF, 0xFF, 0xFF, 0};
    ASSERT_EQ(gop->Blt(gop, &white, EfiBltVideoFill, 0, 0, 10, 10, 4, 4, 0), EFI_SUCCESS);
    // The script plays on the machine's clock, so a stroke due after this boot ends is
    // waiting in the next one.
    PlayInputScript(machine.Clock(), script, machine.Clock().NowNs(), console.Targets());
    console.Detach();
  }
  machine.Clock().Advance(30000000);
  Boot boot(machine);
  ASSERT_EQ(console.Install(boot), EFI_SUCCESS);
  EXPECT_EQ(console.Graphics().Pixel(11, 11).Red, 0xFF);
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = boot.SystemTable()->ConIn;
  EFI_INPUT_KEY key{};
  ResetKind end = boot.Run([&] {
    UINTN index;
    EFI_EVENT wait = in->WaitForKey;
    ASSERT_EQ(boot.BootServices()->WaitForEvent(1, &wait, &index), EFI_SUCCESS);
    ASSERT_EQ(in->ReadKeyStroke(in, &key), EFI_SUCCESS);
  });
  EXPECT_EQ(end, ResetKind::None);
  EXPECT_EQ(key.ScanCode, SCAN_F2);
  console.Detach();
}

}  // namespace
}  // namespace host
