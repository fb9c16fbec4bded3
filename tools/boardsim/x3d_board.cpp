#include "x3d_board.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu_settings/cbs_settings.h"
#include "host/boot.h"
#include "host/pcd.h"
#include "host/protocols.h"
#include "host/standins/x3d_board.h"
#include "library/base_memory.h"
#include "tuning_hub/tuning_hub_protocol.h"

namespace boardsim {

// The install observer holds a pointer to this object, so it must stay at its address and alive
// while the boot can still install protocols.
class X3dBoard {
 public:
  X3dBoard(host::Boot &boot, host::Machine &machine, unsigned boot_number)
      : boot_(boot), box_(Env("BOARDSIM_X3D_KEYS")) {
    uint32_t regs[4];
    machine.Cpuid(0x80000001, 0, regs);
    // Drops the stepping and the low model digit, so 0x00B40F40 compares as 0x00B40F00.
    signature_ = regs[0] & 0x0FFF0F00;
    auto &smn = machine.Adopt<host::standins::SmnHostBridge>();
    host::standins::SetX3dDies(smn, signature_, signature_ == 0x00B40F00 ? 3 : 1,
                               Env("BOARDSIM_X3D_STACKED") == "1" ? 1 : 0);
    machine.AttachPci(0, 0, 0, &smn);
    // The board's environment controller owns 0xA68/0xA69; its plain registers hold the
    // EC request register 0x5F there.
    boot.Pcd().SetNumber(X3D_PROMPT_ENABLE_PCD_TOKEN, 1, 4);
    std::string request = Env("BOARDSIM_X3D_REQUEST");
    // Accepts exactly one digit from 0 to 3, and only on the first boot; "4" or "12" leaves
    // request_ at -1, which means no request.
    if (boot_number == 1 && request.size() == 1 && request[0] >= '0' && request[0] <= '3')
      request_ = request[0] - '0';
    box_.Install(boot);
    cbs_.Install(boot);
    host::standins::InstallPromptReady(boot);
    // The variable services are up once the prompt's key map appears: seed then.
    boot.Protocols().AddInstallObserver([this](EFI_HANDLE, const EFI_GUID &guid, void *) {
      if (CompareGuid(&guid, &gX3dKeyMapProtocolGuid)) SeedVariables();
    });
  }

 private:
  static std::string Env(const char *name) {
    const char *v = std::getenv(name);
    return v ? v : "";
  }

  // Writes defaults for variables that are missing, so values stored earlier survive; the mode
  // request alone is written without that check.
  void SeedVariables() {
    EFI_RUNTIME_SERVICES *rt = boot_.RuntimeServices();
    // Asks with a zero-sized buffer: an existing variable answers that the buffer is too small, so
    // only EFI_NOT_FOUND means missing. Other errors leave the variable alone.
    auto missing = [&](const CHAR16 *name, const EFI_GUID &guid) {
      UINTN size = 0;
      return rt->GetVariable(name, &guid, nullptr, &size, nullptr) == EFI_NOT_FOUND;
    };
    if (missing(X3D_AOD_VARIABLE, gAodVariableGuid)) {
      std::vector<uint8_t> aod(600, 0);
      // The first two bytes hold the variable's own size, low byte first: 600 is 0x0258, stored as
      // 0x58, 0x02.
      aod[0] = uint8_t(aod.size()), aod[1] = uint8_t(aod.size() >> 8);
      rt->SetVariable(X3D_AOD_VARIABLE, &gAodVariableGuid, CBS_VARIABLE_ATTRIBUTES, aod.size(),
                      aod.data());
    }
    const bool second = signature_ == 0x00B40F00;
    // Until a setup engine stores them, the board's defaults: "Setup" all zero (the second
    // generation's mode lives there) and the core information of a part the feature
    // applies to.
    if (second && missing(u"Setup", gSetupVariableGuid)) {
      std::vector<uint8_t> setup(TUNING_SETUP_SIZE, 0);
      rt->SetVariable(u"Setup", &gSetupVariableGuid, CBS_VARIABLE_ATTRIBUTES, setup.size(),
                      setup.data());
    }
    if (missing(X3D_CORE_INFO_VARIABLE, gAodVariableGuid)) {
      std::vector<uint8_t> info(X3D_CORE_INFO_SIZE, 0);
      // The one byte that is not zero; it marks the feature as applying to this part.
      info[X3D_CORE_INFO_FEATURE_OFFSET] = 1;
      rt->SetVariable(X3D_CORE_INFO_VARIABLE, &gAodVariableGuid, CBS_VARIABLE_ATTRIBUTES,
                      info.size(), info.data());
    }
    // Each generation has its own mode variable of one byte, starting at X3D_MODE2_ASK on the
    // second and at 0 otherwise.
    const CHAR16 *mode = second ? X3D_MODE2_VARIABLE : X3D_MODE_VARIABLE;
    uint8_t initial = second ? X3D_MODE2_ASK : 0;
    if (missing(mode, gX3dVariableGuid))
      rt->SetVariable(mode, &gX3dVariableGuid, CBS_VARIABLE_ATTRIBUTES, 1, &initial);
    if (request_ >= 0) {
      uint8_t w = uint8_t(request_);
      rt->SetVariable(X3D_SOFTWARE_REQUEST_VARIABLE, &gX3dVariableGuid, CBS_VARIABLE_ATTRIBUTES,
                      1, &w);
      std::printf("   X3D: software mode request %d left for this boot\n", request_);
    }
  }

  host::Boot &boot_;
  uint32_t signature_ = 0;
  int request_ = -1;
  host::standins::MessageBoxStandin box_;
  host::standins::OutsideCbsDriver cbs_;
};

std::shared_ptr<X3dBoard> SetUpX3dBoard(host::Boot &boot, host::Machine &machine,
                                        bool served_by_cbs_bridge, unsigned boot_number) {
  if (served_by_cbs_bridge) return nullptr;
  return std::make_shared<X3dBoard>(boot, machine, boot_number);
}

}  // namespace boardsim
