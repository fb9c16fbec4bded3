/*
 * Connects the simulated variable hardware to a boot and logs successful variable writes. Install
 * sets up the board's services and registers for the variable write protocol; when that appears,
 * the notification puts LoggedSetVariable into the runtime table in front of the driver's own
 * function. The replaced pointer is kept in a file-wide variable, so there is one logged driver at
 * a time.
 */
#include "var_store_sim.h"

#include <cstdio>
#include <string>

#include "host/protocols.h"
#include "uefi/protocols/variable_arch.h"

namespace boardsim {
namespace {
constexpr uint64_t kFchSmiWindow = 0xFED80200;  // SMI control: 0x29B, 0x2B2
// The window ends at 0xFED802FF, so both control bytes fall inside it, at offsets 0x9B and 0xB2.
constexpr uint64_t kFchSmiWindowLength = 0x100;

// The boot log's line for every variable written, as the drivers' SetVariable answers it.
EFI_SET_VARIABLE gDriverSetVariable = nullptr;

// Passes the call on unchanged and returns the driver's status; only a successful write is logged.
EFI_STATUS EFIAPI LoggedSetVariable(const CHAR16 *name, const EFI_GUID *guid, UINT32 attributes, UINTN size,
                                    const VOID *data) {
  EFI_STATUS status = gDriverSetVariable(name, guid, attributes, size, data);
  if (status == EFI_SUCCESS && name != nullptr && guid != nullptr) {
    std::string text;
    // The name is cut at 128 characters and anything outside ASCII becomes '?'.
    for (const CHAR16 *c = name; *c != 0 && text.size() < 128; c++) text += (*c < 0x80) ? (char)*c : '?';
    // Size zero or no access attribute counts as a deletion: 5 bytes with attributes 0x1 are
    // logged as 0x0 and 0 bytes.
    bool deleted = size == 0 || (attributes & (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) == 0;
    std::printf("   variable %s %s attributes 0x%x, %zu bytes\n", text.c_str(), host::GuidToText(*guid).c_str(),
                deleted ? 0u : attributes, deleted ? (size_t)0 : (size_t)size);
  }
  return status;
}

// Once the variable driver has put its SetVariable in the table, the log follows it.
void EFIAPI OnVariableWriteArch(EFI_EVENT, void *) {
  host::Boot *boot = host::Boot::Current();
  void *present = nullptr;
  if (boot == nullptr ||
      EFI_ERROR(boot->BootServices()->LocateProtocol(&gEfiVariableWriteArchProtocolGuid, nullptr, &present))) {
    return;
  }
  EFI_RUNTIME_SERVICES *rt = boot->RuntimeServices();
  // A second notification must stop here, or the logger would save itself as the driver's function
  // and call itself without end.
  if (rt->SetVariable == LoggedSetVariable) return;
  gDriverSetVariable = rt->SetVariable;
  rt->SetVariable = LoggedSetVariable;
  // The table header's CRC32 covers the function pointers, so it must be renewed after the change.
  boot->UpdateTableCrcs();
}
}  // namespace

EFI_STATUS VarStoreSim::Install(host::Boot &boot) {
  EFI_STATUS status = board_.Install(boot);
  if (EFI_ERROR(status)) return status;
  EFI_EVENT event = nullptr;
  status = boot.BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnVariableWriteArch, nullptr, &event);
  if (EFI_ERROR(status)) return status;
  void *registration = nullptr;
  return boot.BootServices()->RegisterProtocolNotify(&gEfiVariableWriteArchProtocolGuid, event, &registration);
}

VarStoreSim::VarStoreSim(host::Machine &machine) : board_(machine) {
  smi_window_ = std::make_unique<host::FchRegisterWindow>(machine, kFchSmiWindow, kFchSmiWindowLength);
  smi_window_->Map();
}

}  // namespace boardsim
