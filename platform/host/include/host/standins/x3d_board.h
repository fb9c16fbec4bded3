// What the X3D prompt meets on a board: the host bridge's SMN index/data pair with the
// processor's die and cache-stack registers, the embedded controller's request register
// (kept in the "x3d-ec" NV blob, so it survives resets), and the outside components it
// calls: the boot-time message box (answered from a key script), the prompt-ready marker
// and the CBS driver that serves these processors.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cpu_settings/cbs_bridge_protocol.h"
#include "cpu_settings/x3d_prompt_protocols.h"
#include "host/machine.h"

namespace host {

class Boot;

namespace standins {

// PCI 0:0.0 registers 0xB8 (SMN index) and 0xBC (SMN data) over a register map; other
// SMN addresses read 0 and writes to them are kept.
class SmnHostBridge final : public PciFunction {
 public:
  uint32_t ConfigRead(uint16_t offset, unsigned width) override;
  void ConfigWrite(uint16_t offset, unsigned width, uint32_t value) override;
  std::map<uint32_t, uint32_t> registers;
 private:
  uint32_t index_ = 0;
};

// The die-presence and cache-stack registers of a processor: dies present (bit d = die
// d), dies with the stacked cache, for the given gate signature.
void SetX3dDies(SmnHostBridge &smn, uint32_t signature, unsigned present, unsigned stacked);

// The EC's index/data pair at 0xA68/0xA69; its 256 registers live in the NV blob.
class X3dEcRegisters final : public IoDevice {
 public:
  static constexpr const char *kBlobName = "x3d-ec";
  explicit X3dEcRegisters(Machine &machine);
  uint32_t IoRead(uint16_t port, unsigned width) override;
  void IoWrite(uint16_t port, unsigned width, uint32_t value) override;
  uint8_t Peek(uint8_t reg) const;
  void Poke(uint8_t reg, uint8_t value);
 private:
  std::vector<uint8_t> &regs_;
  uint8_t index_ = 0;
};

// MESSAGE_BOX_PROTOCOL: each call takes the next answer of its key script: 'y' (or
// Enter) yes, 'n' (or Esc) no, 'e' the call fails. With the script used up it answers
// no, as a user who dismisses the box would.
class MessageBoxStandin {
 public:
  explicit MessageBoxStandin(std::string keys = "");
  ~MessageBoxStandin();
  EFI_STATUS Install(Boot &boot);
  struct Shown {
    std::u16string title, text;
    uint8_t type;
  };
  const std::vector<Shown> &Calls() const { return calls_; }
 private:
  static EFI_STATUS EFIAPI Show(const CHAR16 *Title, const CHAR16 *Text, UINT8 Type,
                                UINT8 *Selection);
  static MessageBoxStandin *instance_;
  std::string keys_;
  size_t next_ = 0;
  MESSAGE_BOX_PROTOCOL protocol_{};
  std::vector<Shown> calls_;
  EFI_HANDLE handle_ = nullptr;
};

// The outside CBS driver of the X3D families: its sync slot counts the calls.
class OutsideCbsDriver {
 public:
  OutsideCbsDriver();
  ~OutsideCbsDriver();
  EFI_STATUS Install(Boot &boot);
  unsigned SyncCalls() const { return syncs_; }
 private:
  static VOID EFIAPI Sync();
  static EFI_STATUS EFIAPI LoadDefaults();
  static VOID EFIAPI MapKey(UINT16 *, UINT16 *);
  static OutsideCbsDriver *instance_;
  CBS_BRIDGE_PROTOCOL protocol_{};
  unsigned syncs_ = 0;
  EFI_HANDLE handle_ = nullptr;
};

// Installs the prompt-ready marker (NULL interface).
EFI_STATUS InstallPromptReady(Boot &boot);

}  // namespace standins
}  // namespace host
