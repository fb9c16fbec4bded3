// Paths handed to the file browser (from profile records, plug-ins and typed names): any
// UCS-2 text as GUI_MSG_BROWSER_SET_PATH over a disk with nested folders, then the name
// taken into the browser's path.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "front_end/settings.h"
#include "host/console/file_volume.h"
#include "host/standins/volume_browser.h"
#include "tests/controls_machine.h"
#include "toolkit/file_dialog.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"

using namespace setup_gui;

namespace {

struct Browsing {
  setup_gui_test::ControlsMachine World{640, 480};
  SETUP_SETTINGS Settings = {};
  std::unique_ptr<host::FileVolume> Volume;
  host::VolumeBrowser Browser;
  CHAR16 Path[GUI_FILE_PATH_CHARS] = {};
  GUI_WINDOW *Window = nullptr;
  Browsing() {
    gSettings = &Settings;
    auto Store = host::MakeMemoryStore();
    Store->CreateDirectory({}, "A");
    Store->CreateDirectory({"A"}, "B");
    Store->CreateFile({"A", "B"}, "F.TXT");
    Store->CreateFile({}, "ROOT.BIN");
    Volume = std::make_unique<host::FileVolume>(std::move(Store));
    EFI_HANDLE Handle = nullptr;
    Volume->Install(World.Boot->BootServices(), &Handle);
    Handle = nullptr;
    Browser.Install(World.Boot->BootServices(), &Handle);
    Window = CreateFileBrowser(0x4242, gRootWindow, 0, 0, Path, 0, nullptr);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > 4096) return 0;
  static Browsing *B = new Browsing();
  if (B->Window == nullptr) return 0;
  B->World.Machine.ClearDebugLog();  // one machine for every input: its log must not grow
  std::vector<CHAR16> Text(Size / 2 + 1, 0);
  std::memcpy(Text.data(), Data, Size / 2 * 2);
  SendMessage(B->Window, GUI_MSG_BROWSER_SET_PATH, (UINT64)(UINTN)Text.data(), 0);
  SendMessage(B->Window, GUI_MSG_BROWSER_TAKE_NAME, 0, 0);
  GUI_MESSAGE Message;
  for (int Guard = 0; Guard < 1000 && GetMessage(&Message) == 0; Guard++) DispatchMessage(&Message);
  return 0;
}
