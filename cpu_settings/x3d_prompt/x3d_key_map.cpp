// X3D_KEY_MAP_PROTOCOL: the board's setup keys of the X3D feature in the outside CBS
// driver's forms.
#include "x3d_prompt.h"

namespace x3d_prompt {
namespace {
struct X3D_KEY_ITEM {
  UINT16 Item, PromptId;
};
struct X3D_KEY {
  UINT16 Key, FormId;
  const X3D_KEY_ITEM *Items;
  // Must equal the length of Items, as the lookup walks the array by this number alone.
  UINTN Count;
};
constexpr X3D_KEY_ITEM mModeItems[] = {{1, 0x39C}, {2, 0x39D}, {3, 0x39E}, {8, 0x10}, {9, 0x0B}};
constexpr X3D_KEY_ITEM mMemoryItems[] = {{6, 0x1A0}};
constexpr X3D_KEY_ITEM mBoostItems[] = {{7, 0x3AD}};
constexpr X3D_KEY mKeys[] = {
    {0x26A0, 0x100, mModeItems, 5}, {0x26A2, 0x10D, mMemoryItems, 1}, {0x26A3, 0x136, mBoostItems, 1}};
}  // namespace

// Translates both values in place. A listed key changes even if its item has no entry: 0x26A0 with
// 9 gives 0x100 with 0x0B, but with 4 gives 0x100 with 4. An unlisted key changes nothing.
VOID EFIAPI MapX3dSetupKey(UINT16 *Key, UINT16 *Item) {
  if (Key == nullptr || Item == nullptr) return;
  for (const X3D_KEY &K : mKeys) {
    if (K.Key != *Key) continue;
    *Key = K.FormId;
    for (UINTN i = 0; i < K.Count; ++i) {
      if (K.Items[i].Item == *Item) {
        *Item = K.Items[i].PromptId;
        break;
      }
    }
    return;
  }
}

}  // namespace x3d_prompt
