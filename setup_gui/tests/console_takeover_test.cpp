// Console takeover: what others see of the console while the setup program owns it, what the
// toolkit still reaches, and that everything is put back exactly, also after an outside
// program reconnected the console meanwhile.
#include <cstring>

#include "library/crc32.h"
#include "library/uefi_lib.h"
#include "toolkit/captured_console.h"
#include "toolkit/console_takeover.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/keyboard.h"
#include "toolkit/pointer.h"
#include "host/standins/pointing_device.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

struct ConsoleMembers {
  EFI_GRAPHICS_OUTPUT_PROTOCOL_BLT Blt;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_SET_MODE SetMode;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *Mode;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut;
  EFI_INPUT_READ_KEY ReadKey;
  EFI_INPUT_READ_KEY_EX ReadKeyEx;
  bool operator==(const ConsoleMembers &) const = default;
};

class ConsoleTakeoverTest : public ToolkitFixture {
 protected:
  ConsoleTakeoverTest() : ToolkitFixture([] {
    host::GraphicsConfig Config = SmallScreen();
    Config.modes.push_back({32, 24});
    return Config;
  }()) {}
  void TearDown() override {
    ReleaseConsole();
    ToolkitFixture::TearDown();
  }
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop() { return Display().Protocol(); }
  ConsoleMembers Members() {
    return {Gop()->Blt, Gop()->SetMode, Gop()->Mode, gST->ConOut, gST->ConIn->ReadKeyStroke,
            gTextInputEx->ReadKeyStrokeEx};
  }
  static bool SystemTableCrcValid() {
    EFI_SYSTEM_TABLE Copy = *gST;
    Copy.Hdr.CRC32 = 0;
    return CalculateCrc32(&Copy, gST->Hdr.HeaderSize) == gST->Hdr.CRC32;
  }
  static EFI_KEY_DATA Key(CHAR16 Char) {
    EFI_KEY_DATA Data = {};
    Data.Key.UnicodeChar = Char;
    return Data;
  }
};

TEST_F(ConsoleTakeoverTest, OthersSeeTheReplacementsAndEverythingComesBackExactly) {
  const ConsoleMembers Before = Members();
  ASSERT_EQ(TakeOverConsole(), EFI_SUCCESS);
  EXPECT_EQ(TakeOverConsole(), EFI_ALREADY_STARTED);
  const ConsoleMembers During = Members();
  EXPECT_NE(During.Blt, Before.Blt);
  EXPECT_NE(During.SetMode, Before.SetMode);
  EXPECT_NE(During.Mode, Before.Mode);
  EXPECT_EQ(During.ConOut, &gCapturedTextOutput);
  EXPECT_NE(During.ReadKey, Before.ReadKey);
  EXPECT_NE(During.ReadKeyEx, Before.ReadKeyEx);
  EXPECT_TRUE(SystemTableCrcValid());
  // Out while an outside program runs, in again afterwards.
  RestoreConsoleHooks();
  EXPECT_TRUE(Members() == Before);
  InstallConsoleHooks();
  EXPECT_TRUE(Members() == During);
  EXPECT_EQ(ReleaseConsole(), EFI_SUCCESS);
  EXPECT_TRUE(Members() == Before);
  EXPECT_TRUE(SystemTableCrcValid());
  EXPECT_EQ(ReleaseConsole(), EFI_NOT_STARTED);
}

TEST_F(ConsoleTakeoverTest, ForeignDrawingAndModesChangeNothingOnTheScreen) {
  ASSERT_EQ(TakeOverConsole(), EFI_SUCCESS);
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL Red = {0, 0, 0xFF, 0};
  EXPECT_EQ(Gop()->Blt(Gop(), &Red, EfiBltVideoFill, 0, 0, 0, 0, 8, 8, 0), EFI_SUCCESS);
  EXPECT_EQ(Display().Pixel(1, 1).Red, 0);
  // The toolkit still draws.
  EXPECT_EQ(DisplayBlt()(Gop(), &Red, EfiBltVideoFill, 0, 0, 0, 0, 8, 8, 0), EFI_SUCCESS);
  EXPECT_EQ(Display().Pixel(1, 1).Red, 0xFF);
  // A program sets mode 1 and sees it; the display keeps mode 0.
  EXPECT_EQ(Gop()->SetMode(Gop(), 1), EFI_SUCCESS);
  EXPECT_EQ(Gop()->Mode->Mode, 1u);
  EXPECT_EQ(Gop()->Mode->Info->HorizontalResolution, 32u);
  EXPECT_EQ(Display().CurrentMode(), 0u);
  EXPECT_EQ(Gop()->SetMode(Gop(), 7), EFI_INVALID_PARAMETER);
  // The stop re-sets the real mode, which the display and its record agree on.
  EXPECT_EQ(ReleaseConsole(), EFI_SUCCESS);
  EXPECT_EQ(Gop()->Mode->Mode, 0u);
  EXPECT_EQ(Display().Width(), 64u);
}

TEST_F(ConsoleTakeoverTest, TheToolkitsOwnModeSwitchIsReal) {
  const ConsoleMembers Before = Members();
  ASSERT_EQ(TakeOverConsole(), EFI_SUCCESS);
  EXPECT_EQ(SetBestGraphicsMode(MakeScreenSize(32, 24)), EFI_SUCCESS);
  EXPECT_EQ(Display().CurrentMode(), 1u);
  EXPECT_EQ(Gop()->Mode->Mode, 1u);             // what others see follows
  EXPECT_NE(Gop()->SetMode, Before.SetMode);    // and their switches stay recorded only
  EXPECT_NE(Gop()->Mode, Before.Mode);
  EXPECT_EQ(ReleaseConsole(), EFI_SUCCESS);
  EXPECT_EQ(Display().CurrentMode(), 1u);
  EXPECT_TRUE(Members() == Before);
}

TEST_F(ConsoleTakeoverTest, ABlankStopWithoutAForeignMode) {
  ASSERT_EQ(TakeOverConsole(), EFI_SUCCESS);
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL Red = {0, 0, 0xFF, 0};
  DisplayBlt()(Gop(), &Red, EfiBltVideoFill, 0, 0, 0, 0, 64, 48, 0);
  EXPECT_EQ(ReleaseConsole(), EFI_SUCCESS);
  EXPECT_EQ(Display().Pixel(63, 47).Red, 0);
}

TEST_F(ConsoleTakeoverTest, KeysForOutsideReadersWakeBothWaits) {
  ASSERT_EQ(TakeOverConsole(), EFI_SUCCESS);
  for (int i = 0; i < 15; i++) {
    EFI_KEY_DATA K = Key((CHAR16)(L'a' + i));
    EXPECT_EQ(QueueRedirectedKey(&K), EFI_SUCCESS) << i;
  }
  EFI_KEY_DATA Full = Key(L'!');
  EXPECT_EQ(QueueRedirectedKey(&Full), EFI_VOLUME_FULL);
  EXPECT_EQ(gBS->CheckEvent(gST->ConIn->WaitForKey), EFI_SUCCESS);
  EXPECT_EQ(gBS->CheckEvent(gTextInputEx->WaitForKeyEx), EFI_SUCCESS);
  EFI_INPUT_KEY Plain;
  EXPECT_EQ(gST->ConIn->ReadKeyStroke(gST->ConIn, &Plain), EFI_SUCCESS);
  EXPECT_EQ(Plain.UnicodeChar, L'a');
  EFI_KEY_DATA Ex;
  EXPECT_EQ(gTextInputEx->ReadKeyStrokeEx(gTextInputEx, &Ex), EFI_SUCCESS);
  EXPECT_EQ(Ex.Key.UnicodeChar, L'b');
  EXPECT_EQ(QueueRedirectedKey(&Full), EFI_SUCCESS);  // room again
  // Keys typed on the real keyboard still reach the toolkit, not outside readers.
  console_.Keys().Type(SCAN_NULL, L'z');
  EFI_KEY_DATA Own;
  EXPECT_EQ(ReadOwnKeyStroke(gTextInputEx, &Own), EFI_SUCCESS);
  EXPECT_EQ(Own.Key.UnicodeChar, L'z');
}

TEST_F(ConsoleTakeoverTest, ConsoleTextIsCapturedAndAReconnectedConsoleIsKept) {
  ASSERT_EQ(TakeOverConsole(), EFI_SUCCESS);
  ResetConsoleCapture();
  EXPECT_EQ(gST->ConOut->SetCursorPosition(gST->ConOut, 3, 2), EFI_SUCCESS);
  EXPECT_EQ(gST->ConOut->OutputString(gST->ConOut, u"ROM"), EFI_SUCCESS);
  EXPECT_EQ(ConsoleScreenCell(3, 2), L'R');
  EXPECT_EQ(ConsoleScreenCell(5, 2), L'M');
  EXPECT_EQ(console_.Text().Protocol()->Mode->CursorRow, 0);  // the real console saw nothing
  // A program run from setup reconnects the text console while the hooks are out.
  RestoreConsoleHooks();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL Reconnected = *gST->ConOut;
  gST->ConOut = &Reconnected;
  InstallConsoleHooks();
  EXPECT_EQ(gST->ConOut, &gCapturedTextOutput);
  EXPECT_EQ(ReleaseConsole(), EFI_SUCCESS);
  EXPECT_EQ(gST->ConOut, &Reconnected);  // not the one saved at the start
  gST->ConOut = console_.Text().Protocol();
}

// The pointing device's members by offset.
VOID *&PointerSlot(POINTING_DEVICE_PROTOCOL *P, UINTN Offset) { return *(VOID **)((UINT8 *)P + Offset); }
constexpr UINTN kReplacedPointerSlots[] = {0x10, 0x18, 0x20, 0x28, 0x30, 0x48, 0x58, 0x60, 0x68, 0x98};
constexpr UINTN kKeptPointerSlots[] = {0x38, 0x40, 0x50, 0xA0};

EFI_STATUS EFIAPI ProgramsGetState(POINTING_DEVICE_PROTOCOL *, INT32 *X, INT32 *Y, INT32 *Wheel) {
  *X = 7;
  *Y = 7;
  *Wheel = 0;
  return EFI_SUCCESS;
}

TEST_F(ConsoleTakeoverTest, PointerInputReachesOnlyTheToolkit) {
  host::PointingDevice device;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(device.Install(boot_->BootServices(), &handle), EFI_SUCCESS);
  ResetPointerState();
  BindPointerDevices();
  POINTING_DEVICE_PROTOCOL *P = device.Protocol();
  ASSERT_EQ(gPointingDevice, P);
  const POINTING_DEVICE_PROTOCOL before = *P;

  ASSERT_EQ(TakeOverConsole(), EFI_SUCCESS);
  for (UINTN offset : kReplacedPointerSlots) EXPECT_NE(PointerSlot(P, offset), PointerSlot((POINTING_DEVICE_PROTOCOL *)&before, offset)) << offset;
  for (UINTN offset : kKeptPointerSlots) EXPECT_EQ(PointerSlot(P, offset), PointerSlot((POINTING_DEVICE_PROTOCOL *)&before, offset)) << offset;
  device.Move(40, 30);
  device.SetButton(0, true);
  // An outside reader sees nothing.
  INT32 x = -1, y = -1, wheel = -1;
  UINT32 buttons = 0xFF;
  EXPECT_EQ(P->PointerGetState(P, &x, &y, &wheel), EFI_SUCCESS);
  EXPECT_EQ(P->PointerGetButtons(P, &buttons), EFI_SUCCESS);
  EXPECT_EQ(x | y | wheel, 0);
  EXPECT_EQ(buttons, 0u);
  // The toolkit still reads the real device.
  GUI_POINTER_STATE state = {};
  ASSERT_EQ(ReadPointer(&state), EFI_SUCCESS);
  EXPECT_EQ(state.Buttons & 1, 1u);
  EXPECT_GT(state.X, 0);

  // An outside program that puts its own reader in while the hooks are out keeps it.
  RestoreConsoleHooks();
  EXPECT_EQ(std::memcmp(P, &before, sizeof(before)), 0);
  P->PointerGetState = ProgramsGetState;
  InstallConsoleHooks();
  EXPECT_NE((VOID *)P->PointerGetState, (VOID *)ProgramsGetState);
  ASSERT_EQ(ReleaseConsole(), EFI_SUCCESS);
  EXPECT_EQ((VOID *)P->PointerGetState, (VOID *)ProgramsGetState);
  P->PointerGetState = before.PointerGetState;
  EXPECT_EQ(std::memcmp(P, &before, sizeof(before)), 0);  // everything else exactly as it was
  ReleasePointerDevices();
  ResetPointerState();
  device.Detach();
}

}  // namespace
}  // namespace setup_gui_test
