// Feature page stand-ins of the simulated board.
#include "feature_standins.h"

#include <cstdio>

#include "easy_board.h"
#include "host/standins/flash_tool.h"
#include "host/standins/led_control.h"
#include "host/standins/profile_store.h"
#include "host/standins/spd_provider.h"
#include "setup_gui/gui_api_protocol.h"
#include "setup_gui/gui_message.h"
#include "uefi/protocols/simple_text_in.h"

namespace boardsim {

namespace {
constexpr uint16_t kLedSettingsPage = 0x2800;
// DDR5-4800 40-40-40-77 and DDR5-6000 30-36-36-97.
constexpr host::Ddr5Timings kModules[] = {{416, 16640, 16640, 16640, 32000}, {333, 9990, 11988, 11988, 32000}};

// The engine's SPD information page of the two modules: each prompt is a row of fields
// (label, then one per module) split at 0x7F; the heading row names the columns of the
// timing rows, whose fields split at '\\' into cells.
constexpr UINT16 kSpdInfoPageId = 0x2A40;
const char16_t *const kSpdInfoRows[] = {
    u"SPD Information\x7F" u"DIMM_A1\x7F" u"DIMM_B1",
    u"Module Type\x7F" u"DDR5 UDIMM\x7F" u"DDR5 UDIMM",
    u"Capacity\x7F" u"16 GB\x7F" u"16 GB",
    u"Manufacturer\x7F" u"Boardsim\x7F" u"Boardsim",
    u"Profile\x7F" u"tCL\x7F" u"tRCD\x7F" u"tRP\x7F" u"tRAS",
    u"JEDEC 4800\x7F" u"40\\40\\40\\77\x7F" u"40\\40\\40\\77",
    u"EXPO 6000\x7F" u"-\\-\\-\\-\x7F" u"30\\36\\36\\97",
};
constexpr size_t kSpdInfoHeadingRow = 4;
constexpr UINT16 kLabelControl = 2;

bool CtrlKey(CHAR16 character, UINT32 shift_state, CHAR16 letter) {
  bool ctrl = (shift_state & (EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED)) != 0;
  return (ctrl && character == letter) || character == (CHAR16)(letter - u'A' + 1);
}
}  // namespace

struct FeatureStandins::Parts {
  explicit Parts(host::Machine &machine) : led(kLedSettingsPage), flash(machine, true) {}
  host::LedControl led;
  host::SpdProvider spd;
  host::FlashTool flash;
  host::ProfileStore profiles;
  BoardFacts facts;  // the firmware version the update page shows as the current flash
};

FeatureStandins::FeatureStandins(host::Machine &machine) : parts_(std::make_unique<Parts>(machine)) {
  for (const auto &m : kModules) parts_->spd.AddModule(m);
  parts_->facts = ReadBoardFacts(machine);
  parts_->profiles.SetRange(1, 2, 32);
  parts_->profiles.SetSlot(1, u"Profile 1", u"Profile 1");
  parts_->profiles.SetSlot(2, u"Profile 2", u"Profile 2");
  parts_->profiles.SetSettings(host::ProfileStore::MakeSettings(568, 0));
}

FeatureStandins::~FeatureStandins() = default;

void FeatureStandins::Install(host::Boot &boot, host::SetupEngine &engine) {
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = parts_->led.Install(boot.BootServices(), &handle);
  if (EFI_ERROR(status)) std::printf("   LED control: status 0x%llx\n", (unsigned long long)status);
  engine.SetTable(SETUP_TABLE_SPD_PROVIDER, parts_->spd.Table());
  engine.SetTable(SETUP_TABLE_PROFILE_STORE, parts_->profiles.Table());
  engine.SetTable(SETUP_TABLE_FLASH_TOOL, parts_->flash.Table());
  AddFlashInfo(engine);
  AddSpdInfoPage(engine);
  // The board's engine takes three keys the setup program hands over: Ctrl+S opens the SPD
  // information, Ctrl+D the SPD setup window, Ctrl+I the credits; the program does all three
  // on root messages.
  EFI_BOOT_SERVICES *bs = boot.BootServices();
  engine.SetHotKeyHandler([bs](CHAR16 character, UINT16, UINT32 shift_state) -> UINT64 {
    UINT64 message = CtrlKey(character, shift_state, u'S')   ? GUI_MSG_ROOT_OPEN_SPD_INFO
                     : CtrlKey(character, shift_state, u'D') ? GUI_MSG_ROOT_OPEN_SPD_SETUP
                     : CtrlKey(character, shift_state, u'I') ? GUI_MSG_ROOT_OPEN_CREDITS
                                                             : 0;
    GUI_API_PROTOCOL *api = nullptr;
    if (message == 0 ||
        EFI_ERROR(bs->LocateProtocol((EFI_GUID *)&gGuiApiProtocolGuid, nullptr, (VOID **)&api)) ||
        api == nullptr || api->PostMessage == nullptr) {
      return GUI_RESULT_NOT_HANDLED;
    }
    api->PostMessage(nullptr, message, 0, 0);  // to the root window
    return 0;
  });
}

// The tool's title and its lines under "Current Flash": the board and the firmware it runs.
void FeatureStandins::AddFlashInfo(host::SetupEngine &engine) {
  EFI_HII_HANDLE hii = engine.MainHiiHandle();
  const UINT32 title = engine.NewString(hii, u"Korvo Flash Utility");
  const UINT32 board = engine.NewString(hii, u"Board: " + parts_->facts.board);
  const UINT32 version = engine.NewString(hii, u"BIOS Version: " + parts_->facts.bios_version);
  parts_->flash.SetInfoTexts(0, {title, board, version});
  parts_->flash.SetInfoTexts(1, {title, version});
}

void FeatureStandins::AddSpdInfoPage(host::SetupEngine &engine) {
  EFI_HII_HANDLE hii = engine.MainHiiHandle();
  UINT32 page = engine.AddPage(kSpdInfoPageId, engine.NewString(hii, u"SPD Information"), 1);
  EFI_STRING_ID heading = 0;
  for (size_t r = 0; r < sizeof(kSpdInfoRows) / sizeof(kSpdInfoRows[0]); r++) {
    host::SetupQuestion q;
    q.type = kLabelControl;
    q.prompt_id = engine.NewString(hii, kSpdInfoRows[r]);
    q.size = 0;
    if (r == kSpdInfoHeadingRow) heading = q.prompt_id;
    engine.AddQuestion(page, q);
  }
  engine.SetValue(SETUP_VALUE_SPD_INFO_PAGE, (UINTN)heading << 16 | kSpdInfoPageId);
}

}  // namespace boardsim
