// What the board adds for the setup program's easy mode: the dashboard pages the setup
// engine serves (system information from the processor, memory from the modules fitted,
// live sensor readings through the tuning hub, peripherals), the quick access defaults,
// and the boot options with their boot order, read from and saved to "BootOrder".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/boot.h"
#include "host/devices/tuning_devices.h"
#include "host/machine.h"
#include "host/standins/setup_boot_data.h"
#include "host/standins/setup_engine.h"
#include "host/standins/theme_plugin.h"

namespace boardsim {

// The board's sensor inputs as the controllers see them: processor and board temperature,
// core voltage.
void SetBoardSensors(host::TuningDevices &devices);

// What the board tells about itself on the setup pages: the board's name, the firmware
// version, the processor (its brand string) and the memory fitted.
struct BoardFacts {
  std::u16string board, bios_version, processor, memory;
};
BoardFacts ReadBoardFacts(host::Machine &machine);

class EasyBoard {
 public:
  EasyBoard() = default;
  EasyBoard(const EasyBoard &) = delete;
  EasyBoard &operator=(const EasyBoard &) = delete;
  // Closes the refresh event while its boot is still there.
  ~EasyBoard();
  // Adds the dashboard pages and the quick access defaults to the engine's form, and the
  // board's boot options to the boot data (before it is installed).
  void AddToForm(host::SetupEngine &engine, host::Machine &machine, host::standins::SetupBootData &boot_data);
  // After the drivers: the boot order from "BootOrder" (written first when missing), the
  // first sensor readings and a 250 ms timer event that keeps them live.
  void Start(host::Boot &boot);
  // After the setup program: a saved run keeps the boot order in "BootOrder".
  void Finish(host::Boot &boot, bool saved);
  // The board theme's dashboard colours: light text over the root's blue background (at
  // least 3:1 for the 24-pixel panel text), dark highlights under white text; and the
  // images the dashboard's own buttons need (the quick access order button, 838 and 839).
  static void ApplyDashboardPalette(host::ThemePlugin &theme);

  // The live store's sensor fields, in order: CPU and system fan (RPM), CPU and system
  // temperature (degrees C), core voltage (mV).
  static constexpr size_t kLiveFields = 5;
  // The volatile store of the live readings ("BoardLiveData"); the board form adds it.
  static constexpr EFI_GUID kLiveStoreGuid = {0x5d1c7a40, 0x2b8e, 0x4f61, {0x9a, 0x3c, 0x71, 0x0e, 0x52, 0xd4, 0x88, 0x19}};

 private:
  static void EFIAPI Refresh(EFI_EVENT Event, VOID *Context);
  void ReadSensors();
  // The board's languages and the action behind the setup program's language button.
  void AddLanguageChoice(host::SetupEngine &engine);
  void OpenLanguageChooser();

  host::SetupEngine *engine_ = nullptr;
  host::standins::SetupBootData *boot_data_ = nullptr;
  host::Boot *boot_ = nullptr;
  UINT32 live_store_ = 0;
  EFI_EVENT timer_ = nullptr;
  std::vector<UINT32> quick_access_defaults_;
  std::vector<UINT32> memory_options_;
  UINT16 language_question_ = 0;
  EFI_STRING_ID language_hint_ = 0;
};

}  // namespace boardsim
