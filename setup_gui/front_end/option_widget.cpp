// The option widget's choices and texts and the option popup list's items (see
// option_widget.h).
#include "front_end/option_widget.h"

#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "library/strings.h"
#include "toolkit/own_strings.h"

namespace setup_gui {
namespace {

// An id belongs to the setup program when bits 15 to 19 are all set: 0xF8054 passes, while an
// engine id such as 0x1234 does not.
constexpr UINT32 OWN_TEXT_MASK = 0xF8000;

// An option text into Buffer (at most MaxChars characters): the setup program's own texts
// (check-box Enabled/Disabled) or the engine's.
VOID OptionText(UINT64 Id, EFI_HII_HANDLE Handle, CHAR16 *Buffer, UINT32 MaxChars) {
  // Buffer must have room for MaxChars + 1 characters. An id that is neither an own text nor a
  // 16-bit string id leaves it empty.
  Buffer[0] = 0;
  if ((Id & OWN_TEXT_MASK) == OWN_TEXT_MASK) {
    GetString((UINT32)Id, Buffer, (INT32)(MaxChars + 1));
  } else if (Id <= 0xFFFF) {
    GetItemString((EFI_STRING_ID)Id, Buffer, MaxChars + 1, Handle);
  }
  Buffer[MaxChars] = 0;
}

}  // namespace

// The order of the tests decides. With presentation 0, two options give a toggle, three or four a
// combo box and five a value button. Asking for a combo box turns two options into one, but five
// still give a button.
GUI_OPTION_CHILD ChooseOptionChild(UINT32 Kind, UINT64 OptionCount, UINT16 Presentation) {
  switch (Kind) {
    case SETUP_ITEM_KIND_NUMERIC:
      return GUI_OPTION_CHILD_VALUE_BUTTON;
    case SETUP_ITEM_KIND_ONE_OF:
    case SETUP_ITEM_KIND_CHECK_BOX:
      if (Presentation == GUI_OPTION_PRESENT_FULL_BUTTON) {
        return GUI_OPTION_CHILD_FULL_BUTTON;
      }
      if (OptionCount > 4 || Presentation == GUI_OPTION_PRESENT_BUTTON) {
        return GUI_OPTION_CHILD_VALUE_BUTTON;
      }
      if (OptionCount <= 2 && Presentation != GUI_OPTION_PRESENT_COMBO) {
        return GUI_OPTION_CHILD_TOGGLE;
      }
      return GUI_OPTION_CHILD_COMBO_BOX;
    case SETUP_ITEM_KIND_STRING:
    case SETUP_ITEM_KIND_DATE:
    case SETUP_ITEM_KIND_TIME:
    case SETUP_ITEM_KIND_SUBMENU:
    case SETUP_ITEM_KIND_ACTION:
      return GUI_OPTION_CHILD_PROMPT_BUTTON;
    default:
      return GUI_OPTION_CHILD_NONE;
  }
}

UINT32 OptionIconText(UINT32 Kind) {
  switch (Kind) {
    case SETUP_ITEM_KIND_STRING:
    case SETUP_ITEM_KIND_DATE:
    case SETUP_ITEM_KIND_TIME:
      return GUI_OPTION_TEXT_SET;
    case SETUP_ITEM_KIND_SUBMENU:
      return GUI_OPTION_TEXT_GO;
    case SETUP_ITEM_KIND_ACTION:
      return GUI_OPTION_TEXT_RUN;
    default:
      return 0;
  }
}

EFI_STATUS LoadOptionTexts(SETUP_QUESTION_KEY Key, UINT32 MaxChars, GUI_OPTION_TEXTS *Texts) {
  if (Texts == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  Texts->Count = 0;
  Texts->Current = 0;
  // 0 asks for the full length; 0 and values from 128 up become 127, leaving room for the
  // terminator.
  if (MaxChars == 0 || MaxChars >= GUI_OPTION_TEXT_CHARS) {
    MaxChars = GUI_OPTION_TEXT_CHARS - 1;
  }
  SETUP_ITEM_VALUE Value;
  EFI_STATUS Status = GetItemValue(Key, &Value, TRUE);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The value was read successfully, so it has to be freed on this exit too.
  if (Value.Kind != SETUP_ITEM_KIND_ONE_OF && Value.Kind != SETUP_ITEM_KIND_CHECK_BOX) {
    FreeItemValue(&Value);
    return EFI_UNSUPPORTED;
  }
  const UINT64 *Ids = (const UINT64 *)(UINTN)Value.Array2;
  UINT64 Count = Value.Count < GUI_OPTION_MAX ? Value.Count : GUI_OPTION_MAX;
  for (UINT32 i = 0; Ids != NULL && i < Count; i++) {
    OptionText(Ids[i], (EFI_HII_HANDLE)(UINTN)Value.HiiHandle, Texts->Text[i], MaxChars);
  }
  Texts->Count = Ids != NULL ? (UINT32)Count : 0;
  // Stored as read, so it can lie beyond Count: option 70 of 80 is reported although 64 are
  // loaded. Compare it with Count before indexing Text.
  Texts->Current = (UINT32)Value.Current;
  FreeItemValue(&Value);
  return EFI_SUCCESS;
}

// Clears the text pointers without freeing them, so release a used list with FreeOptionPopupItems
// first. A Count of -3 becomes 0 and 100 becomes 64.
VOID InitOptionPopupItems(GUI_OPTION_POPUP_ITEMS *Items, INT32 Count) {
  ZeroMem(Items, sizeof(*Items));
  Items->ItemCount = Count < 0 ? 0 : Count > (INT32)GUI_OPTION_MAX ? GUI_OPTION_MAX : Count;
  Items->Selected = -1;
}

EFI_STATUS SetOptionPopupItem(GUI_OPTION_POPUP_ITEMS *Items, UINT32 Position, const CHAR16 *Text,
                              UINT8 Flag) {
  // Checked against the table size, not ItemCount, so an item may be stored beyond the current
  // count.
  if (Items == NULL || Position >= GUI_OPTION_MAX) {
    return GUI_OPTPOPUP_BAD_POSITION;
  }
  const CHAR16 Empty[1] = {0};
  if (Text == NULL) {
    Text = Empty;
  }
  // The copy is made before the old text is freed, so running out of memory keeps the old item,
  // and Text may even be that old text.
  CHAR16 *Copy = (CHAR16 *)AllocateCopyPool((StrLen(Text) + 1) * sizeof(CHAR16), Text);
  if (Copy == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  if (Items->Texts[Position] != NULL) {
    FreePool(Items->Texts[Position]);
  }
  Items->Texts[Position] = Copy;
  Items->Flags[Position] = Flag;
  return EFI_SUCCESS;
}

EFI_STATUS SetOptionPopupSelection(GUI_OPTION_POPUP_ITEMS *Items, UINT32 Position) {
  if (Items == NULL || Position >= GUI_OPTION_MAX) {
    return GUI_OPTPOPUP_BAD_POSITION;
  }
  Items->Selected = (INT32)Position;
  return EFI_SUCCESS;
}

// Goes through the whole table, since items can lie beyond ItemCount. Cleared pointers make a
// repeated call harmless; flags, count and selection stay.
VOID FreeOptionPopupItems(GUI_OPTION_POPUP_ITEMS *Items) {
  if (Items == NULL) {
    return;
  }
  for (UINT32 i = 0; i < GUI_OPTION_MAX; i++) {
    if (Items->Texts[i] != NULL) {
      FreePool(Items->Texts[i]);
      Items->Texts[i] = NULL;
    }
  }
}

}  // namespace setup_gui
