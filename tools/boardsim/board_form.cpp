/*
 * Builds the setup form of the simulated board from one constant table of rows. LoadBoardForm
 * registers the variable stores, turns pages, prompts, help and options into string ids, expands
 * the rows into engine questions and installs the handlers that load values and refresh live
 * readings. The storage and default functions walk the same table, so a row's offset, size and
 * repeat decide at once what is shown, what is listed as a slot and which bytes a new board starts
 * with. Prompts double as lookup keys for help, defaults, favorites and engine actions, so they
 * must match exactly across the tables.
 */
#include "board_form.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "setup_companion/companion_variables.h"
#include "tuning_hub/tuning_hub_protocol.h"

namespace boardsim {
namespace {

constexpr UINT32 kVarAttributes = 7;  // non-volatile, boot and runtime access
constexpr UINT32 kVolatileAttributes = 6;  // boot and runtime access, not kept
// Covers the last Setup row, the user password, which ends at 440 + 40 = 480. BoardFormDefaults
// drops bytes beyond the store's size without a message, so a row past the end needs this raised
// first.
constexpr size_t kSetupSize = 568;
constexpr size_t kBoardSetupSize = 81;
// The page the setup companion names for the advanced frame's monitor panel.
constexpr UINT16 kMonitorPageId = 0x2A26;

// Control types of the engine.
constexpr UINT16 kSubmenu = 1, kText = 3, kDate = 4, kTime = 5, kOneOf = 6, kCheckBox = 10,
                 kNumeric = 11, kString = 12, kPassword = 13, kAction = 27;

// Option lists of one-of questions.
enum Choice : uint8_t { kNone, kOnOff, kAutoManual, kExpo, kFanMode, kBootMode, kLanguage, kCount };
// Indexed by Choice. An option's position in its list is the value kept in the store, so inserting
// or reordering options changes what bytes already saved mean; new ones belong at the end.
const std::vector<const char16_t *> kChoices[kCount] = {
    {},
    {u"Disabled", u"Enabled"},
    {u"Auto", u"Manual"},
    {u"Disabled", u"Profile 1", u"Profile 2"},
    {u"Silent", u"Standard", u"Performance", u"Full Speed"},
    {u"UEFI", u"Legacy + UEFI"},
    {u"English", u"Deutsch", u"Francais"},
};

struct FormPage {
  const char16_t *title;
  bool in_menu;
};

// Page indexes follow this order.
enum Page : uint16_t {
  // These indexes serve as menu entries, submenu targets and question pages, while PageId gives
  // the separate id a page is registered under.
  kMain,
  kAdvanced,
  kTuning,
  kMonitor,
  kBoot,
  kSecurity,
  kExit,
  kCpu,
  kPci,
  kUsb,
  kFavorites,
  kPages
};
// Matched to Page by position. A page with in_menu false gets no menu entry; the CPU, PCI and USB
// pages are opened by submenu rows of the Advanced page instead.
constexpr FormPage kFormPages[kPages] = {
    {u"Main", true},           {u"Advanced", true},
    {u"Tuning", true},         {u"Hardware Monitor", true},
    {u"Boot", true},           {u"Security", true},
    {u"Save & Exit", true},    {u"CPU Configuration", false},
    {u"PCI Subsystem", false}, {u"USB Configuration", false},
    {u"Favorites", false},
};
// The favorites page has this id; it lists copies of the questions the user marked, at
// first the board's defaults below.
constexpr UINT16 kFavoritesPageId = 0x2809;
// The engine's key names the hot-key legend shows, and the value that lists the fan page
// (F6) in it: this board has the page.
const std::pair<EFI_STRING_ID, const char16_t *> kLegendKeys[] = {
    {0x0AF0, u"Enter"}, {0x0AFE, u"\u2190\u2192"}, {0x0B00, u"\u2191\u2193"}, {0x0B02, u"Enter"}};
constexpr UINTN kSetupValueFanHotKey = 99;
// The engine's question whether a page's text rows are column lists split at their marks:
// not on this board's pages, whose text rows are a prompt and its value.
constexpr UINTN kSetupCommandSplitTextColumns = 113;
constexpr UINTN kSetupValueNoHeaderImage = 132;
constexpr UINT64 kSetupRequestLoadValues = 0x20A0A;
// Compared with the prompts of ungrouped rows only; an entry that matches none is dropped without
// a message.
const char16_t *const kDefaultFavorites[] = {u"CPU Ratio", u"Fast Boot", u"Above 4G Decoding"};

// One row of the form: a question, or a group of `repeat` alike questions whose prompts
// carry their number (%d) and whose storage lies `stride` bytes apart.
struct FormRow {
  Page page;
  UINT16 type;
  const char16_t *prompt;
  UINT32 store;  // 0 "Setup", 1 "ZELVEXSetup"
  UINT16 offset;
  // In bytes. 0 marks a row without storage, which BoardFormStorage and BoardFormDefaults pass
  // over.
  UINT8 size;
  // For numbers the range of the value; for passwords and strings the length in characters, two
  // bytes each, so a 40-byte password holds up to 20.
  UINT64 minimum, maximum;
  Choice choice;
  UINT16 target;  // submenus: the page index
  // Fan rows use stride 4 to interleave: the third fan has its mode at 300 + 2 * 4 = 308, its
  // target at 309 and its duty at 310 and 311. A single row has repeat 1 and needs no stride.
  UINT8 repeat, stride;
  // Non-null is also what marks a row as live; LoadBoardForm then gives it a refresh handler
  // instead of a fixed text.
  const char16_t *unit = nullptr;  // live readings: the unit behind the value
};
// The core voltage is kept in millivolts and shown in volts.
constexpr const char16_t *kVolts = u" V";
// Live readings refresh every 500 ms (100 ms units).
constexpr UINT8 kLiveRefreshInterval = 5;

// clang-format off
const FormRow kForm[] = {
    // page, type, prompt, store, offset, size, min, max, choice, target, repeat, stride
    {kMain, kText, u"BIOS Version", 0, 0, 0, 0, 0, kNone, 0, 1, 0},
    {kMain, kText, u"Processor", 0, 0, 0, 0, 0, kNone, 0, 1, 0},
    {kMain, kText, u"Installed Memory", 0, 0, 0, 0, 0, kNone, 0, 1, 0},
    {kMain, kDate, u"System Date", 0, 0, 0, 0, 0, kNone, 0, 1, 0},
    {kMain, kTime, u"System Time", 0, 0, 0, 0, 0, kNone, 0, 1, 0},
    {kMain, kOneOf, u"System Language", 0, 8, 1, 0, 0, kLanguage, 0, 1, 0},
    {kAdvanced, kSubmenu, u"CPU Configuration", 0, 0, 0, 0, 0, kNone, kCpu, 1, 0},
    {kAdvanced, kSubmenu, u"PCI Subsystem Settings", 0, 0, 0, 0, 0, kNone, kPci, 1, 0},
    {kAdvanced, kSubmenu, u"USB Configuration", 0, 0, 0, 0, 0, kNone, kUsb, 1, 0},
    {kAdvanced, kCheckBox, u"Above 4G Decoding", 0, 17, 1, 0, 0, kNone, 0, 1, 0},
    {kAdvanced, kCheckBox, u"Re-Size BAR Support", 0, 18, 1, 0, 0, kNone, 0, 1, 0},
    {kAdvanced, kOneOf, u"SR-IOV Support", 0, 19, 1, 0, 0, kOnOff, 0, 1, 0},
    {kAdvanced, kOneOf, u"Onboard LAN", 0, 20, 1, 0, 0, kOnOff, 0, 1, 0},
    {kAdvanced, kOneOf, u"Onboard Audio", 0, 21, 1, 0, 0, kOnOff, 0, 1, 0},
    {kAdvanced, kOneOf, u"Serial Port", 0, 22, 1, 0, 0, kOnOff, 0, 1, 0},
    {kAdvanced, kOneOf, u"ErP Ready", 0, 23, 1, 0, 0, kOnOff, 0, 1, 0},
    {kAdvanced, kOneOf, u"Restore on AC Power Loss", 0, 24, 1, 0, 0, kOnOff, 0, 1, 0},
    {kAdvanced, kOneOf, u"RGB LED Lighting", 1, 2, 1, 0, 0, kOnOff, 0, 1, 0},
    {kTuning, kNumeric, u"CPU Ratio", 0, 32, 2, 8, 70, kNone, 0, 1, 0},
    {kTuning, kNumeric, u"Memory Frequency", 0, 34, 2, 1600, 8400, kNone, 0, 1, 0},
    {kTuning, kOneOf, u"EXPO Profile", 0, 36, 1, 0, 0, kExpo, 0, 1, 0},
    {kTuning, kNumeric, u"CPU Core Voltage Offset", 0, 38, 2, 0, 300, kNone, 0, 1, 0},
    {kTuning, kNumeric, u"Memory Timing Seed", 0, 40, 8, 0, 0xFFFFFFFFFFFFull, kNone, 0, 1, 0},
    {kTuning, kOneOf, u"Precision Boost Overdrive", 0, 48, 1, 0, 0, kAutoManual, 0, 1, 0},
    {kTuning, kNumeric, u"PPT Limit", 0, 50, 2, 30, 400, kNone, 0, 1, 0},
    {kTuning, kNumeric, u"TDC Limit", 0, 52, 2, 30, 300, kNone, 0, 1, 0},
    {kTuning, kNumeric, u"EDC Limit", 0, 54, 2, 30, 300, kNone, 0, 1, 0},
    {kTuning, kNumeric, u"Curve Optimizer Core %d", 0, 200, 1, 0, 60, kNone, 0, 16, 1},
    {kTuning, kNumeric, u"DRAM Timing %d", 0, 240, 2, 1, 255, kNone, 0, 24, 2},
    // The live readings (fields of EasyBoard's store), above the fan settings: text rows whose
    // value the board's refresh callback writes from the reading and its unit.
    {kMonitor, kText, u"CPU Temperature", kBoardFormLiveStore, 4, 2, 0, 0xFFFF, kNone, 0, 1, 0, u" C"},
    {kMonitor, kText, u"System Temperature", kBoardFormLiveStore, 6, 2, 0, 0xFFFF, kNone, 0, 1, 0, u" C"},
    {kMonitor, kText, u"CPU Core Voltage", kBoardFormLiveStore, 8, 2, 0, 0xFFFF, kNone, 0, 1, 0, kVolts},
    {kMonitor, kText, u"CPU Fan Speed", kBoardFormLiveStore, 0, 2, 0, 0xFFFF, kNone, 0, 1, 0, u" RPM"},
    {kMonitor, kText, u"System Fan Speed", kBoardFormLiveStore, 2, 2, 0, 0xFFFF, kNone, 0, 1, 0, u" RPM"},
    {kMonitor, kOneOf, u"Fan %d Mode", 0, 300, 1, 0, 0, kFanMode, 0, 7, 4},
    {kMonitor, kNumeric, u"Fan %d Target Temperature", 0, 301, 1, 20, 90, kNone, 0, 7, 4},
    {kMonitor, kNumeric, u"Fan %d Minimum Duty", 0, 302, 2, 0, 100, kNone, 0, 7, 4},
    {kMonitor, kCheckBox, u"Fan %d Fail Warning", 1, 10, 1, 0, 0, kNone, 0, 7, 1},
    {kMonitor, kNumeric, u"CPU Temperature Warning", 0, 330, 1, 60, 100, kNone, 0, 1, 0},
    {kBoot, kOneOf, u"Fast Boot", 0, kBoardFormFastBootOffset, 1, 0, 0, kOnOff, 0, 1, 0},
    {kBoot, kOneOf, u"Boot Mode", 0, 81, 1, 0, 0, kBootMode, 0, 1, 0},
    {kBoot, kNumeric, u"Setup Prompt Timeout", 0, 82, 2, 0, 65535, kNone, 0, 1, 0},
    {kBoot, kCheckBox, u"Bootup NumLock State", 0, 84, 1, 0, 0, kNone, 0, 1, 0},
    {kBoot, kCheckBox, u"Full Screen Logo", 0, 85, 1, 0, 0, kNone, 0, 1, 0},
    {kBoot, kOneOf, u"Boot Option #%d", 0, 86, 1, 0, 0, kOnOff, 0, 6, 1},
    {kSecurity, kPassword, u"Administrator Password", 0, 400, 40, 0, 20, kNone, 0, 1, 0},
    {kSecurity, kPassword, u"User Password", 0, 440, 40, 0, 20, kNone, 0, 1, 0},
    {kSecurity, kOneOf, u"Secure Boot", 1, 0, 1, 0, 0, kOnOff, 0, 1, 0},
    {kSecurity, kOneOf, u"TPM Device", 1, 1, 1, 0, 0, kOnOff, 0, 1, 0},
    {kSecurity, kString, u"Asset Tag", 1, 40, 32, 0, 16, kNone, 0, 1, 0},
    {kExit, kAction, u"Save Changes and Reset", 0, 0, 0, 0, 0, kNone, 0, 1, 0},
    {kExit, kAction, u"Discard Changes and Exit", 0, 0, 0, 0, 0, kNone, 0, 1, 0},
    {kExit, kAction, u"Load Optimized Defaults", 0, 0, 0, 0, 0, kNone, 0, 1, 0},
    {kExit, kAction, u"Save Profile %d", 0, 0, 0, 0, 0, kNone, 0, 3, 0},
    {kExit, kAction, u"Load Profile %d", 0, 0, 0, 0, 0, kNone, 0, 3, 0},
    {kCpu, kOneOf, u"SVM Mode", 0, 16, 1, 0, 0, kOnOff, 0, 1, 0},
    {kCpu, kOneOf, u"Core Performance Boost", 0, 160, 1, 0, 0, kOnOff, 0, 1, 0},
    {kCpu, kOneOf, u"Global C-state Control", 0, 161, 1, 0, 0, kOnOff, 0, 1, 0},
    {kCpu, kOneOf, u"SMT Mode", 0, 162, 1, 0, 0, kAutoManual, 0, 1, 0},
    {kCpu, kNumeric, u"Active Core Count", 0, 164, 1, 1, 16, kNone, 0, 1, 0},
    {kPci, kOneOf, u"PCIe Slot %d Link Speed", 0, 170, 1, 0, 0, kAutoManual, 0, 6, 1},
    {kPci, kCheckBox, u"PCIe Slot %d ASPM", 0, 176, 1, 0, 0, kNone, 0, 6, 1},
    {kUsb, kOneOf, u"USB Port %d", 0, 182, 1, 0, 0, kOnOff, 0, 12, 1},
    {kUsb, kCheckBox, u"Legacy USB Support", 0, 194, 1, 0, 0, kNone, 0, 1, 0},
};
// clang-format on

UINT16 PageId(Page p) {
  // The monitor and favorites pages have fixed ids; the rest count up from 0x100, so Boot, index
  // 4, gets 0x104.
  return p == kMonitor ? kMonitorPageId : p == kFavorites ? kFavoritesPageId : (UINT16)(0x100 + p);
}

// Puts n in place of each %d, so "Fan %d Mode" with 3 becomes "Fan 3 Mode". Other text, a lone
// percent sign included, is copied as it is. Looking at c[1] reads at worst the terminator.
std::u16string Numbered(const char16_t *prompt, unsigned n) {
  std::u16string text;
  for (const char16_t *c = prompt; *c; ++c) {
    if (c[0] == u'%' && c[1] == u'd') {
      for (char ch : std::to_string(n)) text.push_back((char16_t)ch);
      ++c;
    } else {
      text.push_back(*c);
    }
  }
  return text;
}

// What the help pane shows for a question (by its prompt as the table writes it).
const std::pair<const char16_t *, const char16_t *> kHelp[] = {
    {u"BIOS Version", u"The version and date of the firmware on this board."},
    {u"Processor", u"The processor fitted, as it names itself."},
    {u"Installed Memory", u"The memory fitted in all slots together."},
    {u"System Date", u"Sets the date of the board's clock (month/day/year)."},
    {u"System Time", u"Sets the time of the board's clock (hour:minute:second)."},
    {u"System Language", u"The language of the setup program."},
    {u"CPU Configuration", u"Processor features: virtualization, boost, C-states and cores."},
    {u"PCI Subsystem Settings", u"Link speed and power saving of the PCIe slots."},
    {u"USB Configuration", u"Turns the board's USB ports on or off."},
    {u"Above 4G Decoding", u"Lets 64-bit PCIe devices map their memory above 4 GB."},
    {u"Re-Size BAR Support", u"Lets the graphics card map all of its memory at once."},
    {u"SR-IOV Support", u"Lets one PCIe device appear as several to virtual machines."},
    {u"Onboard LAN", u"Turns the board's network controller on or off."},
    {u"Onboard Audio", u"Turns the board's audio controller on or off."},
    {u"Serial Port", u"Turns the board's serial port on or off."},
    {u"ErP Ready", u"Cuts standby power to meet the ErP rules; wake-up by USB or LAN is lost."},
    {u"Restore on AC Power Loss", u"Whether the board powers on again when mains power returns."},
    {u"RGB LED Lighting", u"Turns the board's lighting on or off."},
    {u"CPU Ratio", u"The processor's core clock multiplier."},
    {u"Memory Frequency", u"The memory's data rate in MT/s."},
    {u"EXPO Profile", u"Runs the memory with a profile stored on the modules."},
    {u"CPU Core Voltage Offset", u"Added to the processor's core voltage, in millivolts."},
    {u"Memory Timing Seed", u"The seed of the memory training."},
    {u"Precision Boost Overdrive", u"Raises the processor's power limits beyond its defaults."},
    {u"PPT Limit", u"The processor's package power limit, in watts."},
    {u"TDC Limit", u"The current the regulator may deliver for long, in amperes."},
    {u"EDC Limit", u"The current the regulator may deliver in peaks, in amperes."},
    {u"Curve Optimizer Core %d", u"Shifts this core's voltage curve, in steps."},
    {u"DRAM Timing %d", u"A memory timing, in clock cycles."},
    {u"Fan %d Mode", u"How this fan follows its temperature."},
    {u"Fan %d Target Temperature", u"The temperature this fan holds, in degrees Celsius."},
    {u"Fan %d Minimum Duty", u"The slowest this fan runs, in percent."},
    {u"Fan %d Fail Warning", u"Warns at start when this fan does not turn."},
    {u"CPU Temperature Warning", u"Warns when the processor gets this hot, in degrees Celsius."},
    {u"CPU Temperature", u"The processor's temperature now, as the board's monitor reads it."},
    {u"System Temperature", u"The board's temperature now."},
    {u"CPU Core Voltage", u"The processor's core voltage now, in millivolts."},
    {u"CPU Fan Speed", u"How fast the processor's fan turns now."},
    {u"System Fan Speed", u"How fast the case fan turns now."},
    {u"Fast Boot", u"Starts faster by skipping devices that are not needed to boot."},
    {u"Boot Mode", u"Whether the board also starts older, non-UEFI systems."},
    {u"Setup Prompt Timeout", u"Seconds the board waits for the setup key at start."},
    {u"Bootup NumLock State", u"Whether Num Lock is on when the board starts."},
    {u"Full Screen Logo", u"Shows the logo instead of the start messages."},
    {u"Boot Option #%d", u"Lets this entry of the boot order be used."},
    {u"Administrator Password", u"Guards the setup program; Enter sets or changes it."},
    {u"User Password", u"Guards starting the board; Enter sets or changes it."},
    {u"Secure Boot", u"Starts only systems signed with an allowed key."},
    {u"TPM Device", u"Turns the processor's security module on or off."},
    {u"Asset Tag", u"A name of your own for this computer."},
    {u"Save Changes and Reset", u"Saves every change and starts the board again."},
    {u"Discard Changes and Exit", u"Leaves the setup program without saving."},
    {u"Load Optimized Defaults", u"Sets every question back to the board's default."},
    {u"Save Profile %d", u"Keeps the current settings under this profile."},
    {u"Load Profile %d", u"Brings back the settings kept under this profile (saved with the next save)."},
    {u"SVM Mode", u"Lets the processor run virtual machines."},
    {u"Core Performance Boost", u"Lets cores run above their base clock while there is headroom."},
    {u"Global C-state Control", u"Lets idle cores sleep to save power."},
    {u"SMT Mode", u"Runs two threads on each core."},
    {u"Active Core Count", u"How many of the processor's cores are used."},
    {u"PCIe Slot %d Link Speed", u"The PCIe generation this slot runs at."},
    {u"PCIe Slot %d ASPM", u"Lets this slot's link save power while idle."},
    {u"USB Port %d", u"Turns this USB port on or off."},
    {u"Legacy USB Support", u"Lets USB keyboards and drives work before a system is started."},
};

// Looks up the prompt as the table writes it, before numbering, so all members of a group share
// one text. The strings are compared by content. Null tells LoadBoardForm to leave the question
// without help.
const char16_t *HelpOf(const char16_t *prompt) {
  for (const auto &[name, help] : kHelp)
    if (std::u16string(name) == prompt) return help;
  return nullptr;
}

// Values a new board starts with where the question's minimum is not the board's choice:
// the fitted modules' speed, a fan target above the idle temperature, the usual warning
// temperature and the package limits of a 105 W part.
const std::pair<const char16_t *, UINT64> kBoardDefaults[] = {
    {u"Memory Frequency", 4800}, {u"Fan %d Target Temperature", 60}, {u"CPU Temperature Warning", 90},
    {u"PPT Limit", 142},         {u"TDC Limit", 110},                {u"EDC Limit", 170},
    {u"Active Core Count", 8},
};

// A listed prompt wins; otherwise a number starts at its minimum, since 0 could lie outside its
// range, and other types start at 0, which for a one-of is its first option. Memory Frequency gets
// 4800, CPU Ratio gets 8, EXPO Profile gets Disabled.
UINT64 DefaultValue(const FormRow &row) {
  for (const auto &[prompt, value] : kBoardDefaults)
    if (std::u16string(prompt) == row.prompt) return value;
  return row.type == kNumeric ? row.minimum : 0;
}

// The Save & Exit page's rows that the engine itself serves.
host::SetupEngineAction EngineAction(const std::u16string &prompt) {
  using host::SetupEngineAction;
  // Profile rows are matched with their %d still in place, so the caller passes the table's prompt
  // and not the numbered one. Load Optimized Defaults ends up as kNone and is served by the action
  // handler in LoadBoardForm.
  return prompt == u"Save Changes and Reset"     ? SetupEngineAction::kSaveAndReset
         : prompt == u"Discard Changes and Exit" ? SetupEngineAction::kDiscardAndExit
         : prompt == u"Save Profile %d"          ? SetupEngineAction::kSaveProfile
         : prompt == u"Load Profile %d"          ? SetupEngineAction::kLoadProfile
                                                 : SetupEngineAction::kNone;
}

// A live reading's text: the 16-bit field at Offset of the live store and its unit (volts
// from millivolts, two decimals).
std::u16string LiveReadingText(const std::vector<uint8_t> &store, UINT16 offset, const char16_t *unit) {
  // Low byte first: 0x4C, 0x04 reads as 0x044C = 1100. Both bytes must lie inside the store, else
  // the reading is 0.
  const unsigned value = offset + 1u < store.size() ? store[offset] | store[offset + 1] << 8 : 0;
  char text[32];
  // Compares pointers, not text, so a row in volts has to name kVolts itself; a separate u" V"
  // literal need not match.
  if (unit == kVolts) {
    // Rounds to hundredths of a volt: 1234 gives 123 and "1.23", 1235 gives 124 and "1.24". The
    // %02u keeps the zero in 1050, shown as "1.05".
    const unsigned centi = (value + 5) / 10;
    std::snprintf(text, sizeof text, "%u.%02u", centi / 100, centi % 100);
  } else {
    std::snprintf(text, sizeof text, "%u", value);
  }
  std::u16string out(text, text + std::strlen(text));
  return out + unit;
}

// The value column of a text row: what the board tells about itself.
std::u16string TextValue(const BoardFacts &facts, const std::u16string &prompt) {
  // The memory text is the fallback for every other prompt, so a further text row without a unit
  // needs a case of its own here.
  return prompt == u"BIOS Version" ? facts.bios_version : prompt == u"Processor" ? facts.processor : facts.memory;
}

}  // namespace

// Counts group members singly, and rows without storage as well, so it matches the number of
// AddQuestion calls in LoadBoardForm.
size_t BoardFormQuestionCount() {
  size_t n = 0;
  for (const FormRow &row : kForm) n += row.repeat;
  return n;
}

// Lists one slot per stored question, group members spelled out: the third Fan %d Target
// Temperature becomes offset 301 + 2 * 4 = 309 under the name Fan 3 Target Temperature. Live
// readings are left out, as they are not settings.
std::vector<BoardFormSlot> BoardFormStorage() {
  std::vector<BoardFormSlot> slots;
  for (const FormRow &row : kForm)
    for (unsigned n = 0; n < row.repeat; n++)
      if (row.size != 0 && row.store != kBoardFormLiveStore)
        slots.push_back({row.store, (UINT16)(row.offset + n * row.stride), row.size,
                         row.repeat > 1 ? Numbered(row.prompt, n + 1) : row.prompt});
  return slots;
}

// Starts from zeros and writes each default in little-endian order into every member of its group.
// Memory Frequency, 4800 or 0x12C0, puts 0xC0 at offset 34 and 0x12 at 35.
std::vector<uint8_t> BoardFormDefaults(UINT32 store) {
  std::vector<uint8_t> bytes(BoardFormStoreSize(store), 0);
  for (const FormRow &row : kForm) {
    // Rows wider than a UINT64, the passwords and the asset tag, have no numeric default and stay
    // zero.
    if (row.store != store || row.size == 0 || row.size > sizeof(UINT64)) continue;
    const UINT64 value = DefaultValue(row);
    for (unsigned n = 0; n < row.repeat; n++)
      for (unsigned b = 0; b < row.size && row.offset + n * row.stride + b < bytes.size(); b++)
        bytes[row.offset + n * row.stride + b] = (uint8_t)(value >> (8 * b));
  }
  return bytes;
}

// Writes a variable only when it does not exist yet, so settings already stored are kept. A null
// pointer makes it do nothing.
void StoreBoardFormDefaults(EFI_RUNTIME_SERVICES *rt) {
  if (rt == nullptr) return;
  const std::pair<const char16_t *, const EFI_GUID *> stores[] = {{u"Setup", &gSetupVariableGuid},
                                                                  {u"ZELVEXSetup", &gZelVexSetupGuid}};
  for (UINT32 store = 0; store < 2; store++) {
    UINTN size = 0;
    // A size of 0 turns the call into an existence test: a present variable answers
    // EFI_BUFFER_TOO_SMALL, a missing one EFI_NOT_FOUND. Any answer but the latter leaves the
    // store alone, other errors included.
    if (rt->GetVariable((CHAR16 *)stores[store].first, (EFI_GUID *)stores[store].second, nullptr, &size, nullptr) !=
        EFI_NOT_FOUND)
      continue;
    std::vector<uint8_t> bytes = BoardFormDefaults(store);
    EFI_STATUS status = rt->SetVariable((CHAR16 *)stores[store].first, (EFI_GUID *)stores[store].second,
                                        kVarAttributes, bytes.size(), bytes.data());
    if (EFI_ERROR(status))
      std::printf("   board form: defaults of store %u not written, status 0x%llx\n", store,
                  (unsigned long long)status);
  }
}

// Copies just the ranges that belong to questions, so bytes of the buffers that no row describes
// keep their values. The source is the table's defaults or what the engine has saved.
void LoadBoardFormValues(host::SetupEngine &e, bool defaults) {
  for (UINT32 store = 0; store < 2; store++) {
    const std::vector<uint8_t> source = defaults ? BoardFormDefaults(store) : e.SavedVarStore(store);
    std::vector<uint8_t> &buffer = e.VarStoreBuffer(store);
    // The list covers both stores, so the inner condition picks out this one. Each byte is checked
    // against both lengths because the saved copy and the buffer need not be equally long.
    for (const BoardFormSlot &slot : BoardFormStorage())
      for (size_t b = slot.offset; slot.store == store && b < (size_t)slot.offset + slot.size; b++)
        if (b < buffer.size() && b < source.size()) buffer[b] = source[b];
  }
  e.RefreshStringTexts();
}

size_t BoardFormStoreSize(UINT32 store) { return store == 0 ? kSetupSize : kBoardSetupSize; }

// Fills the engine in a fixed order: stores, pages, option lists, questions, then the remaining
// handlers and values. Questions refer to options by string id, and the favorites and the
// load-defaults handler need ids that exist only after the question loop.
void LoadBoardForm(host::SetupEngine &e, const BoardFacts &facts) {
  e.SetLanguages({{"en-US", u"en-US", u"English"}});
  // The rows' store numbers 0 and 1 rely on these two calls coming first and in this order.
  e.AddVarStore(u"Setup", gSetupVariableGuid, kVarAttributes, BoardFormStoreSize(0));
  e.AddVarStore(u"ZELVEXSetup", gZelVexSetupGuid, kVarAttributes, BoardFormStoreSize(1));
  // Each live field takes two bytes. A different store number is only reported, and the rows go on
  // using kBoardFormLiveStore.
  if (e.AddVarStore(u"BoardLiveData", EasyBoard::kLiveStoreGuid, kVolatileAttributes, 2 * EasyBoard::kLiveFields) !=
      kBoardFormLiveStore)
    std::printf("   board form: the live readings' store is not store %u\n", kBoardFormLiveStore);
  EFI_HII_HANDLE hii = e.MainHiiHandle();
  // Ids count up from 0x100, one per call of text even for equal strings. The legend's fixed ids
  // begin at 0x0AF0, which leaves 2544 for the form; beyond that the legend names set at the end
  // would overwrite form strings.
  EFI_STRING_ID next = 0x100;
  auto text = [&](const std::u16string &s) {
    EFI_STRING_ID id = next++;
    e.SetString(hii, id, "en-US", s);
    return id;
  };
  for (UINT16 p = 0; p < kPages; p++) {
    EFI_STRING_ID title = text(kFormPages[p].title);
    e.AddPage(PageId((Page)p), title, p == kMain ? 0 : 1);
    if (kFormPages[p].in_menu) e.AddMenuEntry(p, title);
  }
  // Built once, so questions with the same list share its string ids. Each pair holds the stored
  // value, which is the option's position, and the id of its text.
  std::vector<std::vector<std::pair<UINT64, UINT16>>> choices(kCount);
  for (size_t c = 0; c < kCount; c++)
    for (size_t i = 0; i < kChoices[c].size(); i++) choices[c].push_back({i, text(kChoices[c][i])});
  // Numbered from 1 in table order with each group member counted, so inserting a row shifts the
  // ids of all later questions. The 0 in load_defaults_id therefore matches no question until the
  // row is found.
  UINT16 question_id = 1, load_defaults_id = 0;
  std::vector<UINT32> favorites;
  for (const FormRow &row : kForm) {
    for (unsigned n = 0; n < row.repeat; n++) {
      host::SetupQuestion q;
      q.type = row.type;
      q.prompt_id = text(row.repeat > 1 ? Numbered(row.prompt, n + 1) : row.prompt);
      q.question_id = question_id++;
      if (std::u16string(row.prompt) == u"Load Optimized Defaults") load_defaults_id = q.question_id;
      q.engine_action = EngineAction(row.prompt);
      q.profile = (UINT8)(n + 1);
      q.varstore = row.store;
      q.var_offset = (UINT16)(row.offset + n * row.stride);
      q.size = row.size;
      q.minimum = row.minimum;
      q.maximum = row.maximum;
      q.target_page = row.target;
      q.options = choices[row.choice];
      if (const char16_t *help = HelpOf(row.prompt)) q.help_id = text(help);
      if (row.type == kText && row.unit == nullptr) q.text_two_id = text(TextValue(facts, row.prompt));
      if (row.unit != nullptr) {
        // The value column follows the reading: the driver rewrites it on every refresh.
        const UINT16 offset = row.offset;
        const char16_t *unit = row.unit;
        // The table's size describes the reading in the live store. The question itself gets size
        // 0 and shows the reading as text.
        q.size = 0;
        q.text_two_id = text(LiveReadingText(e.VarStoreBuffer(kBoardFormLiveStore), offset, unit));
        q.refresh_interval = kLiveRefreshInterval;
        const std::string name(row.prompt, row.prompt + std::char_traits<char16_t>::length(row.prompt));
        // The handler can run after this function's locals are gone, so it copies the ids, offset,
        // unit and name. The engine is held by reference and must outlive the handler.
        e.SetRefreshHandler(q.question_id, [&e, hii, id = q.text_two_id, offset, unit, name]() -> EFI_STATUS {
          const std::u16string now = LiveReadingText(e.VarStoreBuffer(kBoardFormLiveStore), offset, unit);
          // Compares the shown text and not the raw value: 1101 and 1104 millivolts both read 1.10
          // V, so such a change causes neither a new string nor a line of output.
          if (now == e.StringOf(hii, id, "en-US")) return EFI_SUCCESS;  // the driver ran; nothing new
          e.SetString(hii, id, "en-US", now);
          std::printf("   board form: %s reads %s\n", name.c_str(), std::string(now.begin(), now.end()).c_str());
          return EFI_SUCCESS;
        });
      }
      e.AddQuestion(row.page, q);
      // Packs the page id into the high half and the prompt's string id into the low half: CPU
      // Ratio on the Tuning page has 0x0102 on top. The list follows the order of the form table,
      // not that of kDefaultFavorites.
      for (const char16_t *favorite : kDefaultFavorites)
        if (row.repeat == 1 && std::u16string(favorite) == row.prompt)
          favorites.push_back((UINT32)PageId(row.page) << 16 | q.prompt_id);
    }
  }
  // F7 loads the board's defaults, F5 the values last saved (the setup program asks, then
  // refreshes its pages); so does "Load Optimized Defaults" of the Save & Exit page.
  e.SetRequestHandler(kSetupRequestLoadValues, [&e](GUI_MESSAGE *request) {
    // A non-zero Param1 asks for the defaults, 0 for the saved values.
    LoadBoardFormValues(e, request->Param1 != 0);
    request->Result = 0;
  });
  // Takes load_defaults_id by value, so it has to be installed after the loop that finds it. Other
  // actions are ignored here.
  e.SetActionHandler([&e, load_defaults_id](UINT16 question) {
    if (question == load_defaults_id) LoadBoardFormValues(e, true);
  });
  for (const auto &[id, name] : kLegendKeys) e.SetString(hii, id, "en-US", name);
  e.SetValue(kSetupValueFanHotKey, 1);
  e.SetCommandAnswer(kSetupCommandSplitTextColumns, 0);
  e.SetDefaultFavorites(favorites);
  e.SetValue(SETUP_VALUE_FAVORITES_ENABLED, 1);
  e.SetValue(SETUP_VALUE_SEARCH_ALLOWED, 1);  // the option search of the top bar and Alt+F
  // The board's theme carries no logo for the header (the stand-in's image there is a plain
  // coloured block), so the root draws none.
  e.SetValue(kSetupValueNoHeaderImage, 1);
}

}  // namespace boardsim
