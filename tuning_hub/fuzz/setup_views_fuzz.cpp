// "Setup" values drive the OC blocks' rebuild, the exported table and the option views:
// the input is a "Setup" image followed by option queries (key, command, index, value).
#include <cstring>
#include <vector>

#include "hub_fuzz_board.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > 4096) return 0;
  HubFuzzBoard Board;
  size_t SetupBytes = Size < TUNING_SETUP_SIZE ? Size : TUNING_SETUP_SIZE;
  std::vector<uint8_t> Setup(TUNING_SETUP_SIZE, 0);
  std::memcpy(Setup.data(), Data, SetupBytes);
  Board.SetVariable(u"Setup", gSetupVariableGuid, Setup.data(), Setup.size());
  if (!Board.Start()) return 0;
  TUNING_HUB_PROTOCOL *Hub = Board.Hub;
  for (UINT32 Selector = 0; Selector < 5; ++Selector) {
    TUNING_OC_REQUEST R = {Selector, 0, 0, 0, nullptr};
    Hub->Oc.Slot[TUNING_OC_LOAD_BLOCK](Hub, &R);
  }
  UINT32 Mode = Setup[0] | (UINT32)Setup[1] << 8;
  UINT32 Apply[2] = {0, 0xA55A0000u | (Mode % 8)};
  Hub->Item.Slot[TUNING_ITEM_APPLY_ALL](Hub, Apply);
  Hub->Item.Slot[TUNING_ITEM_EXPORT_TABLE](Hub, nullptr);
  static const CHAR16 *const mTexts[] = {u"", u"a", u"Auto", u"n", u"Manual", u"Disabled", u"1.2", u"9999999999"};
  for (size_t At = TUNING_SETUP_SIZE; At + 13 <= Size; At += 13) {
    TUNING_OPTION_QUERY Q{};
    UINT16 Key;
    std::memcpy(&Key, Data + At, 2);
    Q.Key = Key % 600;
    Q.Command = 0xAA00 + Data[At + 2] % 10;
    std::memcpy(&Q.Index, Data + At + 3, 4);
    std::memcpy(&Q.Value, Data + At + 7, 4);
    Q.Op = Data[At + 11] % 3;
    Q.TypedText = mTexts[Data[At + 12] % 8];
    Hub->Option.Slot[TUNING_OPTION_QUERY_OPTION](Hub, &Q);
  }
  return 0;
}
