// "VtSensorVarName" is written by the OS: any content and any size reaches the hub's
// boot-time application of fan settings and outputs, which must read nothing past it.
#include "hub_fuzz_board.h"
#include "setup_companion/companion_variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > 2048) return 0;
  HubFuzzBoard Board;
  if (Size > 0) Board.SetVariable(u"VtSensorVarName", gSensorVariableGuid, Data, Size);
  if (!Board.Start()) return 0;
  Board.Hub->Monitor.Slot[TUNING_MONITOR_APPLY_SENSOR_VARIABLE](Board.Hub, nullptr);
  return 0;
}
