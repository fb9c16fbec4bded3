#include "toolkit/utility_scale.h"

#include "toolkit/graphics_mode.h"
#include "toolkit/toolkit_state.h"

namespace setup_gui {
namespace {

INT32 &mScreenWidth = gToolkitState.ScaleScreenWidth;
INT32 &mScreenHeight = gToolkitState.ScaleScreenHeight;

// Reads the screen size when either cached value is 0. Before any mode is set the design
// size stands in, so nothing divides by 0.
VOID FillCache() {
  if (mScreenWidth == 0 || mScreenHeight == 0) {
    UINT64 Size = gCurrentScreenSize;
    mScreenWidth = (INT32)(UINT32)Size;
    mScreenHeight = (INT32)(UINT32)(Size >> 32);
  }
}

INT32 Scale(INT32 Value, INT32 Numerator, INT32 Denominator) {
  if (Numerator <= 0 || Denominator <= 0) {
    return Value;
  }
  return (INT32)((INT64)Value * Numerator / Denominator);
}

}  // namespace

INT32 EFIAPI ScaleX(INT32 Value) {
  FillCache();
  return Scale(Value, mScreenWidth, GUI_DESIGN_WIDTH);
}

INT32 EFIAPI ScaleY(INT32 Value) {
  FillCache();
  return Scale(Value, mScreenHeight, GUI_DESIGN_HEIGHT);
}

INT32 EFIAPI UnscaleX(INT32 Value) {
  FillCache();
  return Scale(Value, GUI_DESIGN_WIDTH, mScreenWidth);
}

INT32 EFIAPI UnscaleY(INT32 Value) {
  FillCache();
  return Scale(Value, GUI_DESIGN_HEIGHT, mScreenHeight);
}

VOID EFIAPI ScaleDesignRect(GUI_RECT *Out, const INT32 *In) {
  if (Out == nullptr || In == nullptr) {
    return;
  }
  *Out = {ScaleX(In[0]), ScaleY(In[1]), ScaleX(In[0] + In[2]), ScaleY(In[1] + In[3])};
}

VOID ClearScaleCache() {
  mScreenWidth = 0;
  mScreenHeight = 0;
}

}  // namespace setup_gui
