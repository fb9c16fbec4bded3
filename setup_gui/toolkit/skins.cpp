/*
 * Keeps one table of skins (image, colour, parameter) that windows refer to by 16-bit index, so
 * equal looks share an entry. A window holds four such indices for each state; to change a look, a
 * new skin is interned and its index stored, and the shared entry stays as it was.
 * AllocateSkinTable must run before skins can be interned, and it also installs HandleSkinMessage
 * as the way in for skin messages. Entry 0 is the empty skin, to which unknown indices and failed
 * interning fall back.
 */
#include "toolkit/skins.h"

#include "toolkit/gui_seams.h"
#include "toolkit/image_ref.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_memory.h"
#include "toolkit/window.h"

namespace setup_gui {

// References into gToolkitState, not separate variables. Capacity and count are in entries, and
// the count includes entry 0.
GUI_SKIN *&gSkinTable = gToolkitState.SkinTable;
UINT32 &gSkinCapacity = gToolkitState.SkinCapacity;
UINT32 &gSkinCount = gToolkitState.SkinCount;

namespace {

// Indices are UINT16 and 0xFFFF means "keep" in SetStateSkins: the store ends below it.
constexpr UINT32 SKIN_COUNT_MAX = 0xFFFF;


// The order must match the messages from GUI_MSG_SET_TEXT_SKIN to GUI_MSG_SET_FRAME_SKIN, because
// HandleSkinMessage gets the slot by subtracting the first from the message.
enum SKIN_SLOT { SLOT_TEXT, SLOT_BACKGROUND, SLOT_ICON, SLOT_FRAME };

UINT16 *SlotOf(GUI_STATE_SKINS *Skins, SKIN_SLOT Slot) {
  switch (Slot) {
    case SLOT_TEXT: return &Skins->TextSkin;
    case SLOT_BACKGROUND: return &Skins->BackgroundSkin;
    case SLOT_ICON: return &Skins->IconSkin;
    default: return &Skins->FrameSkin;
  }
}

// Param2 0: no skin; 2^32 or more: the raw index Param2 >> 32; otherwise the slot's current
// skin with the image (or the colour) replaced, and Param3 as its parameter when non-zero.
VOID UpdateSkinSlot(UINT16 *Slot, const GUI_MESSAGE *Message, BOOLEAN Image) {
  // A Param2 of 0x500000000 selects index 5 as it is, without a check against the table.
  if (Message->Param2 == 0) {
    *Slot = 0;
  } else if (Message->Param2 >= (1ULL << 32)) {
    *Slot = (UINT16)(Message->Param2 >> 32);
  } else {
    // Changed as a copy, since other windows and states may share the entry.
    GUI_SKIN Current = {};
    if (GetSkin(*Slot) != nullptr) {
      Current = *GetSkin(*Slot);
    }
    if (Image) {
      Current.Image = GetThemeImage((UINT32)Message->Param2);
    } else {
      Current.Colour = (GUI_COLOUR)Message->Param2;
    }
    // 0 keeps the old parameter, so it cannot be set back to 0 this way.
    if (Message->Param3 != 0) {
      Current.Param = (UINT32)Message->Param3;
    }
    *Slot = InternSkin(Current.Image, Current.Colour, Current.Param);
  }
}

}  // namespace

EFI_STATUS AllocateSkinTable() {
  FreeSkinTable();
  EFI_STATUS Status = AllocateZeroed((VOID **)&gSkinTable, GUI_SKIN_TABLE_STEP * sizeof(GUI_SKIN));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  gSkinCapacity = GUI_SKIN_TABLE_STEP;
  // The zeroed entry 0 counts as used from the start, so new skins get indices from 1.
  gSkinCount = 1;
  gGuiSeams.SkinMessage = HandleSkinMessage;
  return EFI_SUCCESS;
}

VOID FreeSkinTable() {
  // Unhooked before the memory goes, so that no skin message is routed here without a table.
  gGuiSeams.SkinMessage = nullptr;
  FreeAndClear((VOID **)&gSkinTable);
  gSkinCapacity = 0;
  gSkinCount = 0;
}

// An index out of range gives entry 0, so NULL means only that there is no table. Growth in
// InternSkin can move the table: keep the index, not the pointer.
GUI_SKIN *EFIAPI GetSkin(UINT32 Index) {
  if (gSkinTable == nullptr) {
    return nullptr;
  }
  return &gSkinTable[Index < gSkinCount ? Index : 0];
}

// Searches the whole table first, so the same three values give the same index again. 0 stands
// both for the empty skin and for failure.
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
    // Raised only after the resize has succeeded, so a failure leaves it matching the memory held.
    gSkinCapacity = Capacity;
  }
  gSkinTable[gSkinCount] = {Image, Colour, Param};
  return (UINT16)gSkinCount++;
}

GUI_STATE_SKINS *EFIAPI GetStateSkins(GUI_WINDOW *Window, UINT32 State) {
  if (Window == nullptr || State >= GUI_SKIN_STATE_COUNT) {
    return nullptr;
  }
  // Points into the window itself, so a write through it takes effect without a repaint being
  // asked for.
  return &Window->StateSkins[State];
}

EFI_STATUS EFIAPI SetStateSkins(GUI_WINDOW *Window, UINT32 State, const GUI_STATE_SKINS *Skins) {
  if (Window == nullptr || Skins == nullptr || State > GUI_SKIN_STATE_ALL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 First = State == GUI_SKIN_STATE_ALL ? 0 : State;
  UINT32 Last = State == GUI_SKIN_STATE_ALL ? GUI_SKIN_STATE_COUNT - 1 : State;
  // Slots are kept or replaced one by one: text KEEP, background 5, icon KEEP, frame 0 sets the
  // background and removes the frame.
  for (UINT32 S = First; S <= Last; S++) {
    GUI_STATE_SKINS &To = Window->StateSkins[S];
    if (Skins->TextSkin != GUI_SKIN_KEEP) To.TextSkin = Skins->TextSkin;
    if (Skins->BackgroundSkin != GUI_SKIN_KEEP) To.BackgroundSkin = Skins->BackgroundSkin;
    if (Skins->IconSkin != GUI_SKIN_KEEP) To.IconSkin = Skins->IconSkin;
    if (Skins->FrameSkin != GUI_SKIN_KEEP) To.FrameSkin = Skins->FrameSkin;
  }
  return EFI_SUCCESS;
}

UINT64 HandleSkinMessage(GUI_MESSAGE *Message) {
  // A message without a window changes the root window's skins.
  GUI_WINDOW *Window = Message->Window != nullptr ? Message->Window : gRootWindow;
  if (Window == nullptr || Message->Param1 > GUI_SKIN_STATE_ALL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 First = Message->Param1 == GUI_SKIN_STATE_ALL ? 0 : (UINT32)Message->Param1;
  UINT32 Last = Message->Param1 == GUI_SKIN_STATE_ALL ? GUI_SKIN_STATE_COUNT - 1 : First;
  for (UINT32 State = First; State <= Last; State++) {
    GUI_STATE_SKINS *Skins = &Window->StateSkins[State];
    const UINT64 Msg = Message->Message;
    if (Msg >= GUI_MSG_SET_TEXT_SKIN && Msg <= GUI_MSG_SET_FRAME_SKIN) {
      *SlotOf(Skins, (SKIN_SLOT)(Msg - GUI_MSG_SET_TEXT_SKIN)) = (UINT16)Message->Param2;
    } else if (Msg == GUI_MSG_SET_BACKGROUND_IMAGE) {
      UpdateSkinSlot(&Skins->BackgroundSkin, Message, TRUE);
    } else if (Msg == GUI_MSG_SET_ICON_IMAGE) {
      UpdateSkinSlot(&Skins->IconSkin, Message, TRUE);
    } else if (Msg == GUI_MSG_SET_TEXT_COLOUR) {
      UpdateSkinSlot(&Skins->TextSkin, Message, FALSE);
    } else if (Msg == GUI_MSG_SET_FRAME) {
      // Width 0 removes the frame whatever the colour. Otherwise the width becomes the skin's
      // Param, where DrawButtonFrame reads it: width 3 and colour 0x80102030 intern a skin with no
      // image, that colour and Param 3.
      UINT32 Width = (UINT32)(Message->Param2 & 0xFF);
      Skins->FrameSkin = Width != 0 ? InternSkin(nullptr, (GUI_COLOUR)Message->Param3, Width) : 0;
    }
  }
  return 0;
}

}  // namespace setup_gui
