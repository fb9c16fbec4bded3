#include "toolkit/skins.h"

#include "toolkit/toolkit_seams.h"
#include "toolkit/utility_memory.h"

namespace setup_gui {

GUI_SKIN *gSkinTable;
UINT32 gSkinCapacity;
UINT32 gSkinCount;

namespace {

// Indices are UINT16 and 0xFFFF means "keep" in SetStateSkins: the store ends below it.
constexpr UINT32 SKIN_COUNT_MAX = 0xFFFF;

}  // namespace

EFI_STATUS AllocateSkinTable() {
  FreeSkinTable();
  EFI_STATUS Status = AllocateZeroed((VOID **)&gSkinTable, GUI_SKIN_TABLE_STEP * sizeof(GUI_SKIN));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  gSkinCapacity = GUI_SKIN_TABLE_STEP;
  gSkinCount = 1;
  return EFI_SUCCESS;
}

VOID FreeSkinTable() {
  FreeAndClear((VOID **)&gSkinTable);
  gSkinCapacity = 0;
  gSkinCount = 0;
}

GUI_SKIN *EFIAPI GetSkin(UINT32 Index) {
  if (gSkinTable == nullptr) {
    return nullptr;
  }
  return &gSkinTable[Index < gSkinCount ? Index : 0];
}

UINT16 EFIAPI InternSkin(GUI_IMAGE *Image, GUI_COLOUR Colour, UINT32 Param) {
  if (gSkinTable == nullptr) {
    return 0;
  }
  for (UINT32 i = 0; i < gSkinCount; i++) {
    const GUI_SKIN &S = gSkinTable[i];
    if (S.Image == Image && S.Colour == Colour && S.Param == Param) {
      return (UINT16)i;
    }
  }
  // The table grows only when a new entry has no room.
  if (gSkinCount >= gSkinCapacity) {
    UINT32 Capacity = gSkinCapacity + GUI_SKIN_TABLE_STEP;
    if (gSkinCount >= SKIN_COUNT_MAX ||
        EFI_ERROR(ResizeBuffer((VOID **)&gSkinTable, (INT32)(gSkinCapacity * sizeof(GUI_SKIN)),
                               (INT32)(Capacity * sizeof(GUI_SKIN))))) {
      return 0;
    }
    gSkinCapacity = Capacity;
  }
  gSkinTable[gSkinCount] = {Image, Colour, Param};
  return (UINT16)gSkinCount++;
}

GUI_STATE_SKINS *EFIAPI GetStateSkins(GUI_WINDOW *Window, UINT32 State) {
  if (Window == nullptr || State >= GUI_SKIN_STATE_COUNT) {
    return nullptr;
  }
  return &Window->StateSkins[State];
}

EFI_STATUS EFIAPI SetStateSkins(GUI_WINDOW *Window, UINT32 State, const GUI_STATE_SKINS *Skins) {
  if (Window == nullptr || Skins == nullptr || State > GUI_SKIN_STATE_ALL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 First = State == GUI_SKIN_STATE_ALL ? 0 : State;
  UINT32 Last = State == GUI_SKIN_STATE_ALL ? GUI_SKIN_STATE_COUNT - 1 : State;
  for (UINT32 S = First; S <= Last; S++) {
    GUI_STATE_SKINS &To = Window->StateSkins[S];
    if (Skins->TextSkin != GUI_SKIN_KEEP) To.TextSkin = Skins->TextSkin;
    if (Skins->BackgroundSkin != GUI_SKIN_KEEP) To.BackgroundSkin = Skins->BackgroundSkin;
    if (Skins->IconSkin != GUI_SKIN_KEEP) To.IconSkin = Skins->IconSkin;
    if (Skins->FrameSkin != GUI_SKIN_KEEP) To.FrameSkin = Skins->FrameSkin;
  }
  return EFI_SUCCESS;
}

}  // namespace setup_gui
