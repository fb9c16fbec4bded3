// Parts that answer anything: the environment controllers, the voltage controller, the
// regulators, the PMICs and the embedded controller's window hold the input's bytes, and
// every item and monitor reading and a write of each kind must stay bounded and in range.
#include <cstring>

#include "hub_fuzz_board.h"

namespace {

struct INPUT {
  const uint8_t *Data;
  size_t Size, At = 0;
  uint8_t Next() { return At < Size ? Data[At++] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > 4096) return 0;
  static HubFuzzBoard Board;  // one started hub serves every input
  static bool Started = Board.Start();
  if (!Started) return 0;
  Board.Machine.ClearDebugLog();  // one machine for every input: its log must not grow
  INPUT In = {Data, Size};
  host::TuningDevices &D = *Board.Devices;
  for (uint16_t R = 0; R < 0x300; ++R) D.sio_environment().SetReg(R, In.Next());
  for (unsigned R = 0; R < 256; ++R) D.ec_environment().SetReg((uint8_t)R, In.Next());
  for (uint8_t Page : {3, 4})
    for (uint8_t R : {8, 11, 12, 13, 19}) D.voltage_regulator()->SetReg(Page, R, In.Next());
  for (uint8_t A : {0x90, 0x92})
    for (uint8_t R : {0x21, 0x25, 0x27, 0x2B, 0x49, 0x6B, 0xA8, 0xA9}) D.pmic(A)->Poke(R, In.Next());
  for (uint8_t R = 1; R <= 3; ++R) D.asf_watchdog()->Poke(R, In.Next());
  for (uint16_t R = 0x200; R < 0x300; ++R) D.ec().SetRegister(R, In.Next());
  TUNING_HUB_PROTOCOL *Hub = Board.Hub;
  for (UINT32 Kind = 0; Kind < 61; ++Kind) {
    TUNING_ITEM_REQUEST R = {Kind, 0};
    Hub->Item.Slot[TUNING_ITEM_READ](Hub, &R);
    R = {Kind, (In.Next() & 1) ? TUNING_ITEM_VALUE_NORMAL : R.Value};
    Hub->Item.Slot[TUNING_ITEM_WRITE](Hub, &R);
  }
  for (UINT32 Id = 0; Id < 240; ++Id) {
    TUNING_MONITOR_REQUEST R = {Id, 0, 0, 0, 0};
    Hub->Monitor.Slot[TUNING_MONITOR_READ](Hub, &R);
  }
  return 0;
}
