// Test rig of the variable drivers: a machine with the standard board and the NVRAM
// flash part, boots of it with VarStoreDxe (and VarStoreSmm) dispatched, and the calls an
// OS loader makes through gRT.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/boot.h"
#include "host/devices/fch_registers.h"
#include "host/devices/standard_board.h"
#include "host/events.h"
#include "host/images.h"
#include "host/memory.h"
#include "host/smm.h"
#include "nvram_board.h"
#include "var_store/nvram_attributes.h"
#include "var_store/nvram_comm.h"
#include "var_store/nvram_set_variable.h"

namespace var_drivers_test {

using Bytes = std::vector<uint8_t>;
inline Bytes B(const std::string &s) { return Bytes(s.begin(), s.end()); }

inline constexpr EFI_GUID kVendor = {0x5D1C2A90, 0x1B2C, 0x4D3E, {0x8F, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}};
inline constexpr UINT32 kNvBsRt = var_store::NVRAM_ATTR_NV_BS_RT;
inline constexpr UINT32 kBsRt = var_store::NVRAM_ATTR_BS_RT;

// Holds at most one boot at a time. Boot must run before the methods that reach the drivers, since
// they dereference boot_, which is null until then.
class DriverRig {
 public:
  DriverRig() {
    standard_ = &host::BuildStandardBoard(machine_, {});
    board_ = std::make_unique<var_store_host::NvramBoard>(machine_);
    // The FCH's SMI control bytes, as the board simulator maps them.
    fch_smi_ = std::make_unique<host::FchRegisterWindow>(machine_, 0xFED80200, 0x100);
    fch_smi_->Map();
  }
  ~DriverRig() { boot_.reset(); }

  // A new boot of the machine (a reset: the flash keeps its contents) with the drivers
  // dispatched; with_smm adds VarStoreSmm. Returns the runtime driver's status.
  EFI_STATUS Boot(bool with_smm = true) {
    // The old boot must go before the new one is built; assigning over it below would leave both
    // alive during construction.
    boot_.reset();
    host::BootConfig config;
    board_->AddHobs(&config.hob_list);
    config.pcds = pcds;
    config.hob_list.insert(config.hob_list.end(), extra_hobs.begin(), extra_hobs.end());
    boot_ = std::make_unique<host::Boot>(machine_, std::move(config));
    boot_->SetAssertHandler([](const host::AssertFailure &f) {
      ADD_FAILURE() << "ASSERT " << f.file << ":" << f.line << ": " << f.description;
    });
    // The flash services must be in place before the drivers are dispatched, and before_dispatch
    // can rely on them too.
    EXPECT_EQ(board_->Install(*boot_), EFI_SUCCESS);
    if (before_dispatch) before_dispatch(*boot_);
    EFI_STATUS dxe = boot_->Images().Dispatch({"VarStoreDxe"})[0].status;
    // VarStoreSmm starts only after the DXE driver succeeded. A test that expects its start to
    // fail can call Boot(false) and then StartSmm, which does not check the status.
    if (with_smm && dxe == EFI_SUCCESS) {
      EXPECT_EQ(StartSmm(), EFI_SUCCESS);
    }
    return dxe;
  }
  EFI_STATUS StartSmm() { return smm_status = boot_->Smm().DispatchSmmDrivers({"VarStoreSmm"})[0].status; }
  var_store_host::NvramBoard &Board() { return *board_; }

  EFI_RUNTIME_SERVICES *Rt() { return boot_->RuntimeServices(); }
  host::Boot &B() { return *boot_; }
  host::NvramFlash &Flash() { return board_->Flash(); }
  host::Machine &Machine() { return machine_; }

  EFI_STATUS Set(const char16_t *name, const Bytes &data, UINT32 attributes = kNvBsRt,
                 const EFI_GUID &guid = kVendor) {
    // Empty data goes as size 0 with a null pointer, which UEFI takes as a delete unless the write
    // is an append.
    return Rt()->SetVariable(name, &guid, attributes, data.size(), data.empty() ? nullptr : data.data());
  }
  EFI_STATUS Get(const char16_t *name, Bytes *out, const EFI_GUID &guid = kVendor, UINT32 *attributes = nullptr) {
    // Size 0 makes the first call report the size needed: 24 for a 24-byte variable, then the
    // second call fills 24 bytes. Any other first status is returned, and an error then leaves out
    // untouched.
    UINTN size = 0;
    EFI_STATUS st = Rt()->GetVariable(name, &guid, attributes, &size, nullptr);
    if (st != EFI_BUFFER_TOO_SMALL) {
      if (st == EFI_SUCCESS) out->clear();
      return st;
    }
    out->assign(size, 0);
    return Rt()->GetVariable(name, &guid, attributes, &size, out->data());
  }
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    CHAR16 name[512] = {0};
    EFI_GUID guid{};
    for (int guard = 0; guard < 5000; guard++) {
      // Reset on each pass, because the call replaces it with the length of the name it returned;
      // name and guid carry the position from one pass to the next.
      UINTN size = sizeof(name);
      if (Rt()->GetNextVariableName(&size, name, &guid) != EFI_SUCCESS) break;
      names.emplace_back(name);
    }
    return names;
  }
  UINTN MapKey() {
    EFI_BOOT_SERVICES *bs = boot_->BootServices();
    UINTN size = 0, key = 0, descriptor_size = 0;
    UINT32 version = 0;
    bs->GetMemoryMap(&size, nullptr, &key, &descriptor_size, &version);
    std::vector<uint8_t> map(size + 4096);
    size = map.size();
    EXPECT_EQ(bs->GetMemoryMap(&size, (EFI_MEMORY_DESCRIPTOR *)map.data(), &key, &descriptor_size, &version),
              EFI_SUCCESS);
    return key;
  }
  void ExitBootServices() {
    // The key goes stale when the memory map changes, so it is fetched right at the call. A failed
    // ASSERT_EQ leaves only this method, not the test.
    ASSERT_EQ(boot_->BootServices()->ExitBootServices(boot_->HarnessImageHandle(), MapKey()), EFI_SUCCESS);
  }
  // Moves every runtime range up by Shift and switches the runtime to virtual addresses.
  EFI_STATUS MoveRuntime(uint64_t shift = 0x40000000ull) {
    std::vector<EFI_MEMORY_DESCRIPTOR> map;
    for (EFI_MEMORY_DESCRIPTOR d : boot_->Memory().MemoryMap()) {
      // Each d is a copy, so the boot's own map stays as it is. With the default shift a runtime
      // range at 0x7F000000 gets the virtual address 0xBF000000.
      if (!(d.Attribute & EFI_MEMORY_RUNTIME)) continue;
      d.VirtualStart = d.PhysicalStart + shift;
      map.push_back(d);
    }
    return Rt()->SetVirtualAddressMap(map.size() * sizeof(EFI_MEMORY_DESCRIPTOR), sizeof(EFI_MEMORY_DESCRIPTOR),
                                      1, map.data());
  }

  host::StandardBoard &Standard() { return *standard_; }
  host::FchRegisterWindow &FchSmi() { return *fch_smi_; }

  // Result of the latest StartSmm; a boot without one leaves it as it was.
  EFI_STATUS smm_status = EFI_NOT_STARTED;
  std::vector<host::PcdEntry> pcds;  // of the next boots
  std::function<void(host::Boot &)> before_dispatch;
  std::vector<uint8_t> extra_hobs;  // raw HOBs of the next boots (host::HobBuilder)

 private:
  // Declared first so it is destroyed last, after the boot and the devices built on it.
  host::Machine machine_;
  host::StandardBoard *standard_ = nullptr;
  std::unique_ptr<host::FchRegisterWindow> fch_smi_;
  std::unique_ptr<var_store_host::NvramBoard> board_;
  std::unique_ptr<host::Boot> boot_;
};

}  // namespace var_drivers_test
