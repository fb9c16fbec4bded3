// "VtSensorVarName" is written by the OS: any content and any size reaches the hub's
// boot-time application of fan settings and outputs, which must read nothing past it.
#include "hub_fuzz_board.h"
#include "setup_companion/companion_variables.h"

// One started hub serves every input (the slot reads the variable afresh each time).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > 2048) return 0;
  static HubFuzzBoard Board;
  static bool Started = Board.Start();
  if (!Started) return 0;
  Board.Machine.ClearDebugLog();  // one machine for every input: its log must not grow
  Board.SetVariable(u"VtSensorVarName", gSensorVariableGuid, Data, Size);  // 0 bytes: deleted
  reinterpret_cast<tuning_hub::TUNING_HUB *>(Board.Hub)->Monitor.SensorTagged = FALSE;
  Board.Hub->Monitor.Slot[TUNING_MONITOR_APPLY_SENSOR_VARIABLE](Board.Hub, nullptr);
  return 0;
}
