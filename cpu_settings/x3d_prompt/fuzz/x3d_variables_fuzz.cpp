// The X3D prompt reads variables the OS can write ("AodSetupRpl", "Setup", the one-byte
// mode and request variables) and "AodCoreInfo" or its HOB: the input gives their sizes and
// bytes; the flag and the prompt must stay inside them, leave no pool and, after a reset,
// settle on the next run.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fake_tuning_hub.h"
#include "host/boot.h"
#include "host/devices/standard_board.h"
#include "host/hob_builder.h"
#include "host/memory.h"
#include "host/standins/x3d_board.h"
#include "library/uefi_lib.h"
#include "tuning_hub/tuning_hub_protocol.h"
#include "x3d_prompt.h"

namespace {

// Decodes the input front to back. Once the bytes run out, Take returns its fill value and Next
// stays at Size, so a short input still yields a full machine, with zeros for the rest.
struct Input {
  const uint8_t *Data;
  size_t Size, Next = 0;
  uint8_t Take(uint8_t Fill = 0) { return Next < Size ? Data[Next++] : Fill; }
  std::vector<uint8_t> Bytes(size_t N) {
    std::vector<uint8_t> B(N);
    for (auto &b : B) b = Take();
    return B;
  }
};

}  // namespace

// Builds one machine from the input, boots it twice and aborts on leaked pool or on a second
// reset; reads out of bounds are left to the tools the fuzzer is built with.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  Input In{Data, Size};
  // Bit 0 picks the processor, bit 1 the prompt PCD, bit 2 the HOB, bit 3 the CBS driver and bit 4
  // a matching AOD length field.
  const uint8_t Flags = In.Take();
  host::Machine Machine;
  host::BoardOptions Board;
  Board.cpu_preset = (Flags & 1) ? "granite_ridge" : "raphael";
  host::BuildStandardBoard(Machine, Board);
  host::standins::SmnHostBridge Smn;
  host::standins::SetX3dDies(Smn, (Flags & 1) ? 0x00B40F00 : 0x00A60F00, In.Take() & 3,
                             In.Take() & 3);
  Machine.AttachPci(0, 0, 0, &Smn);
  host::standins::X3dEcRegisters Ec(Machine);
  Machine.MapIo(0xA68, 0xA69, &Ec);
  Ec.Poke(0x5F, In.Take());

  host::BootConfig Config;
  Config.arena_bytes = 16u << 20;
  Config.pcds.push_back({0x10000, {uint8_t(Flags >> 1 & 1), 0, 0, 0}});
  // Taken even when bit 2 leaves the HOB out, so that flipping the flag does not shift the meaning
  // of the bytes after it. At most 255 * 4 = 1020 bytes.
  std::vector<uint8_t> Hob = In.Bytes(In.Take() * 4u);
  if (Flags & 4) Config.hob_list = host::HobBuilder().AddGuid(gAodVariableGuid, Hob).Bytes();
  const std::string Keys(1, "yne"[In.Take() % 3]);
  // The sizes of all variables are drawn before the contents of the first. The AOD size spans 0 to
  // 1023, on both sides of the feature switch; the one-byte variables get 0, 1 or 2 bytes, and
  // size 0 means the variable is not written.
  struct Var {
    const CHAR16 *Name;
    const EFI_GUID *Guid;
    size_t Size;
  } const Vars[] = {
      {X3D_AOD_VARIABLE, &gAodVariableGuid, size_t(In.Take()) << 2 | (In.Take() & 3)},
      {u"Setup", &gSetupVariableGuid, (In.Take() & 1) ? TUNING_SETUP_SIZE : In.Take() * 3u},
      {X3D_CORE_INFO_VARIABLE, &gAodVariableGuid, (In.Take() & 1) ? X3D_CORE_INFO_SIZE : In.Take()},
      {X3D_MODE2_VARIABLE, &gX3dVariableGuid, In.Take() % 3u},
      {X3D_MODE_VARIABLE, &gX3dVariableGuid, In.Take() % 3u},
      {X3D_SOFTWARE_REQUEST_VARIABLE, &gX3dVariableGuid, In.Take() % 3u},
  };
  std::vector<std::vector<uint8_t>> Values;
  for (const Var &V : Vars) {
    Values.push_back(In.Bytes(V.Size));
    std::vector<uint8_t> &B = Values.back();
    // Makes the length field agree with the real size, low byte first: 600 bytes give 0x58, 0x02.
    // Without the flag the field holds whatever the input says.
    if (V.Name == X3D_AOD_VARIABLE && B.size() >= 2 && (Flags & 16)) {
      B[0] = uint8_t(B.size()), B[1] = uint8_t(B.size() >> 8);
    }
  }

  // Two boots of the machine: one that resets must leave the next nothing to reset for.
  host::ResetKind End[2];
  for (int N = 0; N < 2; ++N) {
    host::Boot Boot(Machine, Config);
    Boot.BindLibrary();
    host::standins::MessageBoxStandin Box(Keys);
    Box.Install(Boot);
    host::standins::OutsideCbsDriver Cbs;
    if (Flags & 8) Cbs.Install(Boot);
    tuning_fake::FakeTuningHub Hub;
    Hub.Install();
    host::standins::InstallPromptReady(Boot);
    // Written in the first boot only: the second has to start from what the first left behind.
    if (N == 0) {
      for (size_t i = 0; i < Values.size(); ++i)
        if (!Values[i].empty())
          gRT->SetVariable(Vars[i].Name, Vars[i].Guid, 7, Values[i].size(), Values[i].data());
    }
    EFI_EVENT Event = nullptr;
    gBS->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, x3d_prompt::RunX3dModePrompt, nullptr,
                     &Event);
    // Taken after the event is created, so only what the flag and the prompt allocate is counted.
    auto Before = Boot.Memory().Snapshot();
    End[N] = Boot.Run([&] {
      x3d_prompt::PublishX3dFlag(x3d_prompt::ProcessorSignature());
      x3d_prompt::RunX3dModePrompt(Event, nullptr);
    });
    // A reset leaves the prompt before it frees its AOD copy, so pool is checked only on a boot
    // that ran to its end.
    if (End[N] == host::ResetKind::None && !Boot.Memory().AllocatedSince(Before).empty())
      std::abort();
  }
  if (End[1] != host::ResetKind::None) std::abort();
  return 0;
}
