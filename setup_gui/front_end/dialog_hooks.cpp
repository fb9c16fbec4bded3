/*
 * Connects the front end's dialog pointers to the toolkit's message box and choice list by
 * converting arguments. Root hooks name their titles by string id and engine hooks by text
 * pointer; both become text references, which can carry either. The two choice-list adapters build
 * a temporary array of references, run the dialog and free the array once it returns.
 * InstallDialogHooks has to run before any of these pointers is called.
 */
#include "front_end/dialog_hooks.h"

#include "front_end/console_popup.h"
#include "front_end/root_window.h"
#include "front_end/value_popups.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_types.h"
#include "toolkit/dialogs.h"

namespace setup_gui {
namespace {

// The engine's change-list request (its own flag bit) becomes the box's change list.
UINT32 ToolkitFlags(UINT32 Flags) {
  // The engine's bit is removed and the content field replaced, so the buttons and the icon pass
  // through unchanged.
  if ((Flags & SETUP_HOOK_MB_CHANGE_LIST) != 0) {
    Flags &= ~SETUP_HOOK_MB_CHANGE_LIST;
    Flags = (Flags & ~(0xFu << GUI_MSGBOX_CONTENT_SHIFT)) | (GUI_MSGBOX_CONTENT_CHANGES << GUI_MSGBOX_CONTENT_SHIFT);
  }
  return Flags;
}

// An own string id as a text reference (0: none); the box resolves it in the current language.
GUI_TEXT_REF OwnText(UINT32 Id) { return Id == 0 ? 0 : (GUI_TEXT_REF)(GUI_OWN_STRING_BASE | Id); }

UINT64 RootMessageBox(UINT32 TextId, UINT32 TitleId, UINT32 Flags) {
  return (UINT64)MessageBox(OwnText(TextId), OwnText(TitleId), Flags);
}

UINT64 RootTextBox(const CHAR16 *Text, UINT32 TitleId, UINT32 Flags) {
  return (UINT64)MessageBox((GUI_TEXT_REF)(UINTN)Text, OwnText(TitleId), Flags);
}

// Text references of a list of strings: a pool array the caller frees; NULL without memory.
GUI_TEXT_REF *TextRefs(const CHAR16 *const *Items, UINT32 Count) {
  // Only the array is new. The references point at the caller's strings, which must outlive the
  // dialog.
  GUI_TEXT_REF *Refs = (GUI_TEXT_REF *)AllocateZeroPool((UINTN)Count * sizeof(GUI_TEXT_REF));
  if (Refs == NULL) {
    DEBUG((DEBUG_ERROR, "Dialog hooks: no memory for %u choice items\n", Count));
    return NULL;
  }
  for (UINT32 i = 0; i < Count; i++) {
    Refs[i] = (GUI_TEXT_REF)(UINTN)Items[i];
  }
  return Refs;
}

INT32 RootChoiceList(UINT32 TitleId, const CHAR16 *const *Items, UINT32 Count, UINT32 Selected) {
  // The count is narrowed to INT32 for the dialog, hence the upper limit. Bad input and lack of
  // memory both give -1.
  if (Items == NULL || Count == 0 || Count > 0x7FFFFFFF) {
    return -1;
  }
  GUI_TEXT_REF *Refs = TextRefs(Items, Count);
  if (Refs == NULL) {
    return -1;
  }
  INT32 Chosen = ShowChoiceList(OwnText(TitleId), Refs, (INT32)Count, (INT32)Selected, 0);
  FreePool(Refs);
  return Chosen;
}

INT32 EngineChoiceList(const CHAR16 *Title, CHAR16 **Texts, UINT32 Count, INT32 Preselected, const CHAR16 *Help) {
  if (Texts == NULL || Count == 0 || Count > 0x7FFFFFFF) {
    return -1;
  }
  GUI_TEXT_REF *Refs = TextRefs(Texts, Count);
  if (Refs == NULL) {
    return -1;
  }
  // Unlike the root's list, this one can show a help text.
  INT32 Chosen = ShowChoiceList((GUI_TEXT_REF)(UINTN)Title, Refs, (INT32)Count, Preselected, (GUI_TEXT_REF)(UINTN)Help);
  FreePool(Refs);
  return Chosen;
}

UINT64 EngineMessageBox(const CHAR16 *Text, const CHAR16 *Title, UINT32 Flags) {
  // Only the engine's flags need translating; the root's boxes pass theirs straight on.
  return (UINT64)MessageBox((GUI_TEXT_REF)(UINTN)Text, (GUI_TEXT_REF)(UINTN)Title, ToolkitFlags(Flags));
}

}  // namespace

VOID InstallDialogHooks() {
  gRootMessageBox = RootMessageBox;
  gRootTextBox = RootTextBox;
  gRootChoiceList = RootChoiceList;
  gShowChoiceList = EngineChoiceList;
  gShowMessageBox = EngineMessageBox;
  InstallConsolePopup();
}

}  // namespace setup_gui
