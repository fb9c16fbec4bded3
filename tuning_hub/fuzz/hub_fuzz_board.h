// A started tuning hub on the simulated board for one fuzz input.
#pragma once

#include <memory>

#include "host/boot.h"
#include "host/devices/fch_registers.h"
#include "host/devices/standard_board.h"
#include "host/devices/tuning_devices.h"
#include "host/standins/tuning_pei_hobs.h"
#include "hub.h"

struct HubFuzzBoard {
  host::Machine Machine;
  std::unique_ptr<host::Boot> Boot;
  host::TuningDevices *Devices = nullptr;
  TUNING_HUB_PROTOCOL *Hub = nullptr;

  HubFuzzBoard() {
    host::BuildStandardBoard(Machine);
    Devices = &host::BuildTuningDevices(Machine);
    // The 24-line GPIO block the output switches drive.
    Machine.Adopt<host::FchRegisterWindow>(Machine, 0xFEC40000, 0x10).Map();
    host::BootConfig Config;
    Config.arena_bytes = 32u << 20;
    Config.smram_bytes = 1u << 20;
    Config.hob_list = host::TuningPeiHobs{}.Build();
    Boot = std::make_unique<host::Boot>(Machine, Config);
    Boot->BindLibrary();
  }
  bool Start() {
    if (tuning_hub::RunTuningHubEntry(nullptr, Boot->SystemTable()) != EFI_SUCCESS) return false;
    void *P = nullptr;
    if (Boot->BootServices()->LocateProtocol(&gTuningHubProtocolGuid, nullptr, &P) != EFI_SUCCESS) return false;
    Hub = static_cast<TUNING_HUB_PROTOCOL *>(P);
    return true;
  }
  void SetVariable(const char16_t *Name, const EFI_GUID &Guid, const uint8_t *Data, size_t Size) {
    Boot->RuntimeServices()->SetVariable((CHAR16 *)Name, const_cast<EFI_GUID *>(&Guid), 7, Size,
                                         const_cast<uint8_t *>(Data));
  }
};
