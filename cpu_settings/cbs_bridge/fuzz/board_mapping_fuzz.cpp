// The board mapping reads "Setup" (the OS can write it), the AOD variable and the tuning
// hub's blocks: the input gives all of them; the mapping must stay inside the image, the
// AOD data's own size and its pool, and leave no pool behind.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board_mapping.h"
#include "fake_tuning_hub.h"
#include "host/boot.h"
#include "host/devices/standard_board.h"
#include "host/memory.h"
#include "tuning_hub/tuning_hub_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 4) return 0;
  const bool Phx = Data[0] & 1, WithAod = Data[0] & 2;
  const cbs_bridge::CBS_BUILD_PROFILE &Profile =
      Phx ? cbs_bridge::gCbsProfilePhx : cbs_bridge::gCbsProfileStxKrk;
  uint16_t AodWord;
  std::memcpy(&AodWord, Data + 1, 2);
  const size_t AodSize = AOD_SETUP_MIN_SIZE + AodWord % 1024;
  size_t Next = 3;
  auto Take = [&](uint8_t Fill) { return Next < Size ? Data[Next++] : Fill; };

  host::Machine Machine;
  host::BoardOptions Board;
  Board.cpu_preset = Phx ? "phoenix" : "krackan_point";
  host::BuildStandardBoard(Machine, Board);
  host::BootConfig Config;
  Config.arena_bytes = 16u << 20;
  host::Boot Boot(Machine, Config);
  Boot.BindLibrary();
  tuning_fake::FakeTuningHub Hub;
  Hub.Install();
  std::vector<uint8_t> Setup(TUNING_SETUP_SIZE);
  for (auto &B : Setup) B = Take(0);
  Boot.RuntimeServices()->SetVariable(u"Setup", &gSetupVariableGuid, 7, Setup.size(), Setup.data());
  for (uint32_t S : {1u, 0u, 10u, 5u, 6u, 2u, 4u})
    for (auto &B : Hub.Block(S)) B = Take(0);
  Hub.special_value = Take(0) % 4;

  // Exactly sized heap blocks: a stray write trips the sanitizer.
  std::vector<uint8_t> Image(Profile.ImageSize, 0xFF), Aod(AodSize, 0xFF);
  Aod[0] = uint8_t(AodSize), Aod[1] = uint8_t(AodSize >> 8);
  auto Before = Boot.Memory().Snapshot();
  cbs_bridge::ApplyBoardSettingsToCbs(
      Profile, reinterpret_cast<CBS_SETTINGS_IMAGE *>(Image.data()),
      WithAod ? reinterpret_cast<AOD_SETUP_DATA *>(Aod.data()) : nullptr);
  if (!Boot.Memory().AllocatedSince(Before).empty()) std::abort();
  return 0;
}
