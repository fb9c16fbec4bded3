/*
 * Fills the setup engine with the board's dashboard pages, shortcuts, languages and boot options,
 * then keeps the sensor fields live while a boot runs. AddToForm comes first, since it stores the
 * engine and boot data pointers that the later steps use. Start takes the boot, settles the boot
 * order and arms a periodic timer; the timer reaches ReadSensors through Refresh, and ReadSensors
 * copies hub readings into the engine's live store, where the form's questions find them. Finish
 * stops the timer, writes the boot order back after a saved run and drops the boot pointer.
 */
#include "easy_board.h"

#include <cstdio>
#include <string>

#include "board_form.h"
#include "host/standins/hii_package_builder.h"
#include "setup_gui/gui_api_protocol.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "setup_gui/setup_host_services.h"
#include "tuning_hub/tuning_hub_protocol.h"
#include "tuning_hub/tuning_requests.h"
#include "uefi/system_table.h"

namespace boardsim {
namespace {

// The UEFI attribute bits non-volatile (1), boot service access (2) and runtime access (4).
constexpr UINT32 kNonVolatileAttributes = 7;
constexpr UINT64 kRefreshPeriod100ns = 2500000;  // 250 ms

// Hub monitor items of the readings, in live-store order, and the unit each is kept in.
struct Sensor {
  UINT32 item;
  uint64_t scale;  // the reading x scale / divisor
};
// The index is the field number: ReadSensors writes entry i to bytes 2i and 2i+1, and AddToForm's
// reading() calls pass the same numbers, so a reordering here must be made there too. Only the
// core voltage is scaled, from volts to millivolts.
constexpr Sensor kSensors[EasyBoard::kLiveFields] = {{27, 1}, {31, 1}, {19, 1}, {15, 1}, {0, 1000}};

// Dashboard pages (the companion's dashboard keys) and the slot page of the peripherals.
constexpr UINT16 kSystemInfoPage = 0x2A0A, kQuickAccessPage = 0x2A0B, kOptionPage = 0x2A0C,
                 kProcessorPage = 0x2A14, kMemoryPage = 0x2A15, kPeripheralPage = 0x2A17, kFanPage = 0x2A18,
                 kSlotPage = 0x2A33;
constexpr UINT16 kFanQuestionId = 0x09C0;  // the fan page's question: the fan panel works
// Ids are handed out upwards from here, 22 of them (0x0900 to 0x0915). The counter must stay below
// the fixed ids 0x09C0 and 0x09E0, or two questions would share an id.
constexpr UINT16 kFirstQuestionId = 0x0900;
constexpr UINT16 kCorePerformanceBoostOffset = 160;  // "Setup", as the CPU page has it

// The language action: a page of its own (not a tab), the action's question, the engine
// value naming the host action's item, the chooser's window.
constexpr UINT16 kLanguagePage = 0x2A48, kLanguageQuestionId = 0x09E0, kActionControl = 27;
constexpr UINTN kHostActionItem = 121;
constexpr UINT32 kLanguageChooserId = 0x3C2000;

// Serves twice: as the order given to the boot data at first, and as the fallback in Start. The
// numbers must match those in options_list.
constexpr uint16_t kDefaultBootOrder[] = {1, 2, 3, 4};
constexpr UINTN kMemoryOptionTable = 77;

// Widens byte by byte, which is right for ASCII text only.
std::u16string Ascii(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// The three extended CPUID leaves hold the processor's name, 16 bytes each.
std::string BrandString(host::Machine &machine) {
  std::string brand;
  for (uint32_t leaf = 0x80000002; leaf <= 0x80000004; leaf++) {
    uint32_t regs[4] = {};
    machine.Cpuid(leaf, 0, regs);
    for (uint32_t r : regs)
      for (int b = 0; b < 4; b++) {
        // The lowest byte is the first character: 0x20444D41 gives "AMD" and a space. Zero bytes
        // are padding and are dropped.
        char c = (char)(r >> (8 * b));
        if (c != 0) brand.push_back(c);
      }
  }
  while (!brand.empty() && brand.back() == ' ') brand.pop_back();
  return brand.empty() ? "AMD Processor" : brand;
}

constexpr size_t kModules = 2;  // two DDR5 modules are fitted where the board's PMICs answer

}  // namespace

// The memory text comes to "32 GB DDR5" and has to agree with the two 16 GB modules in the memory
// page's table.
BoardFacts ReadBoardFacts(host::Machine &machine) {
  return {u"ZELVEX B850 TUNE WIFI", u"1.02 (12/27/2026)", Ascii(BrandString(machine)),
          Ascii(std::to_string(16 * kModules) + " GB DDR5")};
}

void SetBoardSensors(host::TuningDevices &devices) {
  host::EcEnvironmentController &ec = devices.ec_environment();
  ec.SetTemperature(0, 46);  // processor
  ec.SetTemperature(2, 34);  // board
  // Integer division gives 41666, which is 0.41666 V in steps of 10 microvolts; times three that
  // is 1.24998 V.
  ec.SetVoltage(0, 125000 / 3);  // 1.25 V core through the board's 1:3 divider
}

// Keeps pointers to the engine and the boot data, so both must stay alive as long as this board
// uses them.
void EasyBoard::AddToForm(host::SetupEngine &e, host::Machine &machine, host::standins::SetupBootData &boot_data) {
  engine_ = &e;
  boot_data_ = &boot_data;
  EFI_HII_HANDLE hii = e.MainHiiHandle();
  UINT16 question_id = kFirstQuestionId;
  auto page = [&](UINT16 id, const char16_t *title) { return e.AddPage(id, e.NewString(hii, title), 1); };
  // A line of plain text: a question without storage (size 0), with an id of its own from the
  // counter.
  auto label = [&](UINT32 p, const std::u16string &text) {
    host::SetupQuestion q;
    q.type = 2;
    q.size = 0;
    q.prompt_id = e.NewString(hii, text);
    q.question_id = question_id++;
    e.AddQuestion(p, q);
  };
  // A numeric field of two bytes in the live store. A nonzero id is used as it stands and does not
  // advance the counter; zero takes the next free one.
  auto reading = [&](UINT32 p, const char16_t *prompt, size_t field, UINT16 id = 0) {
    host::SetupQuestion q;
    q.type = 11;
    q.size = 2;
    q.varstore = live_store_;
    q.var_offset = (UINT16)(2 * field);
    q.maximum = 0xFFFF;
    q.prompt_id = e.NewString(hii, prompt);
    q.question_id = id != 0 ? id : question_id++;
    e.AddQuestion(p, q);
  };
  // Must be set before the first reading() call, which copies the store's id into its question.
  live_store_ = kBoardFormLiveStore;

  uint64_t patch = machine.ReadMsr(0x8B);
  // The patch level is in the high or the low half of the MSR, depending on the processor. A
  // nonzero high half wins; otherwise the low half is shown.
  uint64_t microcode = (patch >> 32) != 0 ? patch >> 32 : patch & 0xFFFFFFFF;
  char microcode_text[24];
  std::snprintf(microcode_text, sizeof microcode_text, "0x%08llX", (unsigned long long)microcode);
  UINT32 info = page(kSystemInfoPage, u"System Information");
  const BoardFacts facts = ReadBoardFacts(machine);
  label(info, facts.board);
  label(info, facts.bios_version);
  label(info, u"Processor\x7F" + facts.processor);
  label(info, facts.memory);
  label(info, Ascii(microcode_text));

  page(kQuickAccessPage, u"Quick Access");
  UINT32 options = page(kOptionPage, u"Options");
  reading(options, u"CPU Temp (C)", 2);
  reading(options, u"System Temp (C)", 3);
  reading(options, u"CPU Core (mV)", 4);
  // The processor panel offers the boost switch of "Setup" as mode options.
  UINT32 processor = page(kProcessorPage, u"Processor");
  // The store is left at the question's default here, unlike in reading(); only the offset places
  // the byte.
  host::SetupQuestion boost;
  boost.type = 6;
  boost.size = 1;
  boost.var_offset = kCorePerformanceBoostOffset;
  boost.prompt_id = e.NewString(hii, u"Core Performance Boost");
  boost.question_id = question_id++;
  boost.options = {{0, e.NewString(hii, u"Disabled")}, {1, e.NewString(hii, u"Enabled")}};
  e.AddQuestion(processor, boost);
  // Page id in the high 16 bits, prompt string id in the low 16: page 0x2A14 with string 0x0345
  // gives 0x2A140345.
  e.SetValue(101, (UINTN)((UINT32)kProcessorPage << 16 | boost.prompt_id));
  UINT32 memory = page(kMemoryPage, u"Memory Information");
  label(memory, u"Memory Information");
  // 0x7F parts the columns. The literals are split because a hex escape swallows every hex digit
  // after it: without the split, the D of DIMM or the 1 of 16 would become part of the escape.
  label(memory, u"Slot\x7F" u"DIMM_A1\x7F" u"DIMM_A2\x7F" u"DIMM_B1\x7F" u"DIMM_B2");
  label(memory, u"Size\x7F" u"16\x7F-\x7F" u"16\x7F-");
  label(memory, u"Rank\x7F" u"1R\x7F-\x7F" u"1R\x7F-");
  label(memory, u"Vendor\x7FSK hynix\x7F-\x7FSK hynix\x7F-");
  label(memory, u"Type\x7F" u"DDR5\x7F-\x7F" u"DDR5\x7F-");
  label(memory, u"Speed\x7F" u"4800\x7F-\x7F" u"4800\x7F-");
  page(kPeripheralPage, u"Peripherals");
  UINT32 slots = page(kSlotPage, u"Slot Information");
  label(slots, u"PCIe Slot Info");
  label(slots, u"PCIEX16_1: x16 Gen5 Graphics");
  label(slots, u"PCIEX1_1: N/A");
  label(slots, u"M.2 Slot Info");
  label(slots, u"M2_1: Samsung SSD 990 PRO 2TB");
  UINT32 fans = page(kFanPage, u"Fan Speeds");
  reading(fans, u"CPU Fan Speed", 0, kFanQuestionId);
  reading(fans, u"System Fan Speed", 1);

  // Quick access starts with board settings.
  auto item_of = [&](UINT16 page_id, const char16_t *prompt) -> UINT32 {
    // Finds the prompt by its English text, and the lowest matching id wins. The form's strings
    // must therefore exist already, and the page id is taken from the caller without a check. Zero
    // means not found.
    for (UINT32 id = 0x100; id < 0x1000; id++)
      if (e.StringOf(hii, (EFI_STRING_ID)id, "en-US") == prompt) return (UINT32)page_id << 16 | id;
    return 0;
  };
  e.SetValue(125, 1);
  // A repeated call starts from an empty list instead of appending to the old one.
  quick_access_defaults_.clear();
  for (auto [page_id, prompt] : std::initializer_list<std::pair<UINT16, const char16_t *>>{
           {0x102, u"CPU Ratio"}, {0x102, u"Memory Frequency"}, {0x102, u"EXPO Profile"},
           {0x102, u"Precision Boost Overdrive"}, {0x104, u"Fast Boot"}, {0x101, u"Onboard LAN"},
           {0x101, u"Above 4G Decoding"}, {0x107, u"SVM Mode"}, {0x103, u"Fan 1 Mode"}}) {
    UINT32 item = item_of(page_id, prompt);
    // A prompt that is not found is left out, because a zero in the middle would end the list
    // early.
    if (item != 0) quick_access_defaults_.push_back(item);
  }
  quick_access_defaults_.push_back(0);
  // The engine gets the address of the member's data, so the terminating zero goes in first: a
  // later push_back could move the buffer.
  e.SetValue(SETUP_VALUE_QUICK_ACCESS_DEFAULTS, (UINTN)quick_access_defaults_.data());
  // The memory panel's options: the profile and the frequency.
  memory_options_ = {item_of(0x102, u"EXPO Profile"), item_of(0x102, u"Memory Frequency"), 0};
  e.SetTable(kMemoryOptionTable, memory_options_.data());

  const struct {
    uint16_t number;
    const char16_t *name;
  } options_list[] = {{1, u"UEFI: Samsung SSD 990 PRO 2TB, Partition 1"},
                      {2, u"UEFI: SanDisk Extreme USB 3.2"},
                      {3, u"UEFI: PXE IPv4 Realtek 2.5GbE"},
                      {4, u"Windows Boot Manager"}};
  for (const auto &o : options_list) {
    host::standins::SetupBootOption option;
    option.number = o.number;
    option.name = o.name;
    boot_data.AddOption(option);
  }
  boot_data.SetBootOrder(std::vector<uint16_t>(std::begin(kDefaultBootOrder), std::end(kDefaultBootOrder)));
  AddLanguageChoice(e);
}

// The board offers four languages (the pages' texts untranslated stay English). Its setup
// engine names an action for the language button (value 121): the action opens the setup
// program's language chooser through the GUI API, with a hint in every language.
void EasyBoard::AddLanguageChoice(host::SetupEngine &e) {
  struct Language {
    const char *code;
    const char16_t *name, *hint;
  };
  static const Language kLanguages[] = {
      {"en-US", u"English", u"Choose the language of the setup screens"},
      {"de-DE", u"Deutsch", u"Sprache der Setup-Seiten w\u00e4hlen"},
      {"fr-FR", u"Fran\u00e7ais", u"Choisir la langue des pages de configuration"},
      {"es-ES", u"Espa\u00f1ol", u"Elegir el idioma de las p\u00e1ginas de configuraci\u00f3n"},
  };
  std::vector<host::SetupLanguage> languages;
  // Takes exactly five characters, so each code must have the form "en-US".
  for (const Language &l : kLanguages) languages.push_back({l.code, std::u16string(l.code, l.code + 5), l.name});
  e.SetLanguages(languages);
  e.SetUntranslatedFirst(true);
  EFI_HII_HANDLE hii = e.MainHiiHandle();
  language_hint_ = e.NewString(hii, kLanguages[0].hint);
  // The same string id gets one text per language, so a single id serves as the hint in all four.
  for (const Language &l : kLanguages) e.SetString(hii, language_hint_, l.code, l.hint);
  UINT32 page = e.AddPage(kLanguagePage, e.NewString(hii, u"Language"), 1);
  host::SetupQuestion action;
  action.type = kActionControl;
  action.size = 0;
  action.prompt_id = e.NewString(hii, u"System Language");
  action.question_id = language_question_ = kLanguageQuestionId;
  e.AddQuestion(page, action);
  e.SetValue(kHostActionItem, (UINTN)((UINT32)kLanguagePage << 16 | action.prompt_id));
  // Fetched before the new handler replaces it, so that questions other than the language action
  // still reach it.
  auto earlier = e.ActionHandler();
  // The handler holds this pointer, so the board must outlive the engine's use of it.
  e.SetActionHandler([this, earlier](UINT16 question) {
    if (question == language_question_) {
      OpenLanguageChooser();
    } else if (earlier) {
      earlier(question);
    }
  });
}

void EasyBoard::OpenLanguageChooser() {
  void *interface = nullptr;
  // There is no boot before Start and after Finish; the action then only prints a line.
  if (boot_ == nullptr ||
      boot_->BootServices()->LocateProtocol((EFI_GUID *)&gGuiApiProtocolGuid, nullptr, &interface) != EFI_SUCCESS) {
    std::printf("   board: no GUI API for the language chooser\n");
    return;
  }
  auto *api = static_cast<GUI_API_PROTOCOL *>(interface);
  GUI_WINDOW *chooser = api->CreateWindow(kLanguageChooserId, (GUI_WINDOW *)GUI_PARENT_ROOT, 0, 0, 600, 300, 0,
                                          GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_LANGUAGE_DIALOG, nullptr);
  if (chooser == nullptr) {
    std::printf("   board: the language chooser was not made\n");
    return;
  }
  // Sends the hint's string id, not its text.
  api->SendMessage(chooser, GUI_MSG_SET_TOOLTIP, language_hint_, 0);
  api->RunModal(chooser);
}

void EasyBoard::Start(host::Boot &boot) {
  boot_ = &boot;
  // Without AddToForm there is no boot data, and the boot order is left alone.
  if (boot_data_ != nullptr) {
    EFI_RUNTIME_SERVICES *rt = boot.RuntimeServices();
    std::vector<uint16_t> order(16);
    UINTN size = order.size() * sizeof(uint16_t);
    EFI_STATUS status = rt->GetVariable((CHAR16 *)u"BootOrder", (EFI_GUID *)&gEfiGlobalVariableGuid, nullptr, &size,
                                        order.data());
    if (status == EFI_SUCCESS && size >= sizeof(uint16_t)) {
      // GetVariable has put the stored byte count into size: 8 bytes shrink the 16 entries to 4.
      order.resize(size / sizeof(uint16_t));
    } else {
      order.assign(std::begin(kDefaultBootOrder), std::end(kDefaultBootOrder));
      rt->SetVariable((CHAR16 *)u"BootOrder", (EFI_GUID *)&gEfiGlobalVariableGuid, kNonVolatileAttributes,
                      order.size() * sizeof(uint16_t), order.data());
    }
    boot_data_->SetBootOrder(order);
    boot_data_->Layout();
  }
  // Fills the fields at once, as the timer's first tick comes 250 ms later.
  ReadSensors();
  EFI_BOOT_SERVICES *bs = boot.BootServices();
  // The event carries this object's address as its context. If it cannot be created, the first
  // readings simply stay.
  if (bs->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK, Refresh, this, &timer_) == EFI_SUCCESS)
    bs->SetTimer(timer_, TimerPeriodic, kRefreshPeriod100ns);
}

void EasyBoard::Finish(host::Boot &boot, bool saved) {
  // Clearing the handle keeps the destructor from closing the event a second time.
  if (timer_ != nullptr) {
    boot.BootServices()->CloseEvent(timer_);
    timer_ = nullptr;
  }
  if (saved && boot_data_ != nullptr) {
    // Takes the order from the boot data, not from the variable, so changes made there during the
    // run are what gets stored.
    std::vector<uint16_t> order = boot_data_->BootOrder();
    boot.RuntimeServices()->SetVariable((CHAR16 *)u"BootOrder", (EFI_GUID *)&gEfiGlobalVariableGuid,
                                        kNonVolatileAttributes, order.size() * sizeof(uint16_t), order.data());
  }
  boot_ = nullptr;
}

EasyBoard::~EasyBoard() {
  // Has work only when Finish did not run after Start, since Finish clears both pointers.
  if (timer_ != nullptr && boot_ != nullptr) boot_->BootServices()->CloseEvent(timer_);
}

// UEFI calls a plain function, so this static one gets its object back from the context.
void EFIAPI EasyBoard::Refresh(EFI_EVENT, VOID *Context) { static_cast<EasyBoard *>(Context)->ReadSensors(); }

void EasyBoard::ReadSensors() {
  if (boot_ == nullptr || engine_ == nullptr) return;
  void *interface = nullptr;
  // Until the hub is installed the store keeps what it had.
  if (boot_->BootServices()->LocateProtocol((EFI_GUID *)&gTuningHubProtocolGuid, nullptr, &interface) != EFI_SUCCESS)
    return;
  auto *hub = static_cast<TUNING_HUB_PROTOCOL *>(interface);
  std::vector<uint8_t> &store = engine_->VarStoreBuffer(live_store_);
  // The size test keeps both bytes of a field inside the store.
  for (size_t i = 0; i < kLiveFields && 2 * i + 1 < store.size(); i++) {
    TUNING_MONITOR_REQUEST request = {};
    request.Id = kSensors[i].item;
    // A failed reading leaves the field at its last value; a zero divisor is skipped before it can
    // reach the division.
    if (hub->Monitor.Slot[TUNING_MONITOR_READ](hub, &request) != EFI_SUCCESS || request.Divisor == 0) continue;
    // Multiplying first keeps the fraction: value 125 with divisor 100 gives 1250 mV, while
    // dividing first would give 1000.
    uint64_t value = request.Value * kSensors[i].scale / request.Divisor;
    // The field has 16 bits; uncapped, 65536 would be stored as 0.
    if (value > 0xFFFF) value = 0xFFFF;
    // Low byte first, as the two-byte questions read it.
    store[2 * i] = (uint8_t)value;
    store[2 * i + 1] = (uint8_t)(value >> 8);
  }
}

namespace {

constexpr uint32_t kOrderButtonImage = 838, kOrderButtonHotImage = 839, kOrderButtonSize = 18;

// The order button's icon: three bars (a list to reorder) in Colour on a clear ground.
std::vector<uint8_t> OrderButtonPng(GUI_COLOUR colour) {
  // All zero means fully transparent, so only the bars need drawing.
  std::vector<uint8_t> rgba(kOrderButtonSize * kOrderButtonSize * 4, 0);
  for (uint32_t y = 0; y < kOrderButtonSize; y++) {
    if (y % 6 < 2 || y % 6 > 3) continue;  // bars at rows 2-3, 8-9, 14-15
    // Columns 1 to 16 are drawn, which leaves one clear column on either side.
    for (uint32_t x = 1; x + 1 < kOrderButtonSize; x++) {
      uint8_t *p = &rgba[(y * kOrderButtonSize + x) * 4];
      // The colour is 0xAARRGGBB and the PNG wants R, G, B, A: 0xFFD8E4F0 gives D8, E4, F0. The
      // alpha is set to opaque whatever the colour holds.
      p[0] = (uint8_t)(colour >> 16);
      p[1] = (uint8_t)(colour >> 8);
      p[2] = (uint8_t)colour;
      p[3] = 0xFF;
    }
  }
  return host::RgbaPng(rgba, kOrderButtonSize, kOrderButtonSize);
}

}  // namespace

void EasyBoard::ApplyDashboardPalette(host::ThemePlugin &theme) {
  constexpr GUI_COLOUR kWhite = 0xFFFFFFFF, kPale = 0xFFD8E4F0, kGold = 0xFFFFE9A0, kCream = 0xFFFFF4C8,
                       kNight = 0xFF1C3C5C;
  const struct {
    UINTN index;
    GUI_COLOUR colour;
  } kPalette[] = {
      // panels: labels, values, titles, headings, frames, focus and hover highlights
      {34, kPale}, {36, kWhite}, {54, kWhite}, {97, kGold}, {53, 0xFFB8D0E8}, {52, kNight}, {55, 0xFF2A5078},
      // boost panel and option rows: labels, numbers, prompts, units, focused and hovered numbers
      {35, kPale}, {57, kWhite}, {58, kPale}, {50, kPale}, {102, kGold}, {108, kCream},
      // option widgets and the processor's mode options: text, highlight, hover; checked, plain
      {113, kWhite}, {114, kGold}, {115, kCream}, {76, kWhite}, {78, kPale}, {77, kGold}, {80, kCream},
      // the X3D badge and its words
      {74, kNight}, {66, kGold},
      // the peripherals list's hovered line
      {43, kNight},
      // the advanced frame's help text
      {109, 0xFFC8D2DC},
  };
  // No index appears twice in the table, so the order of its entries does not matter.
  for (const auto &entry : kPalette) theme.SetColour(entry.index, entry.colour);
  // Both images have the same shape and differ in colour only: pale for the plain button, gold for
  // the hot one.
  theme.AddImages({{kOrderButtonImage, OrderButtonPng(kPale)}, {kOrderButtonHotImage, OrderButtonPng(kGold)}});
}

}  // namespace boardsim
