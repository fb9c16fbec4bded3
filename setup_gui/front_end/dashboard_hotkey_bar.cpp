// The dashboard's hot-key bar: one button per row whose condition holds, the language
// button named after the current language.
#include "front_end/dashboard_panels.h"

#include "front_end/front_end_state.h"
#include "setup_gui/gui_status.h"
#include "toolkit/host_services.h"
#include "toolkit/own_strings.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"

namespace setup_gui {
namespace dashboard_panels {
namespace {

// Texts of the hot-key buttons (the buttons keep pointers to them).
CHAR16 (&mHotkeyLabels)[DASHBOARD_HOTKEY_ROWS][48] = gFrontEndState.HotkeyLabels;

// ---- hot-key bar ----

constexpr UINT32 LANGUAGE_BUTTON_ID = 0xA200C201;
CHAR16 (&mLanguageName)[48] = gFrontEndState.LanguageName;

// The display name of the current language ("English" when the engine lists none).
VOID LanguageName(CHAR16 *Out) {
  const SETUP_LANGUAGE_ENTRY *Entry = LanguageEntry(GetCurrentLanguageIndex());
  StringCopyN(Out, Entry != NULL && Entry->DisplayName != NULL ? Entry->DisplayName : u"English", 48);
}

}  // namespace

UINT64 EFIAPI HotkeyBarProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Bar = MessageWindow(Message);
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      const DASHBOARD_HOTKEY_ROW *Rows[DASHBOARD_HOTKEY_ROWS];
      UINT32 Count = CollectHotkeyRows(Rows);
      GUI_IMAGE *Shape = GetThemeImageById(1054, FALSE);
      INT32 BarWidth = Bar->Rect.Right - Bar->Rect.Left;
      INT32 Height = Bar->Rect.Bottom - Bar->Rect.Top;
      INT32 Width = Shape != NULL ? ScaleX(Shape->Width) : BarWidth / (INT32)(Count + 1);
      if (Width * (INT32)Count > BarWidth) {
        Width = BarWidth / (INT32)(Count > 0 ? Count : 1);
      }
      INT32 Gap = Count > 1 ? (BarWidth - (INT32)Count * Width) / (INT32)(Count - 1) : 0;
      INT32 X = 0;
      for (UINT32 Index = 0; Index < Count; Index++) {
        GUI_TEXT_REF Text = Rows[Index]->Text;
        GUI_WINDOW *Button = CreateDashboardButton(Rows[Index]->Id, Bar, X, ScaleY(16), Width, Height - ScaleY(32), 0,
                                                   Rows[Index]->Icon);
        if (Button != NULL) {
          CHAR16 *Label = mHotkeyLabels[Index];
          if (Text == 0) {
            LanguageName(Label);
            SetWindowText(Button, (GUI_TEXT_REF)(UINTN)Label);
          } else {
            SetWindowText(Button, Text);  // an own id: resolved again when the texts change
          }
        }
        X += Width + Gap;
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_COMMAND:
      if (Bar->Parent != NULL) {
        return ForwardToParent(Bar, Message, FALSE);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_TEXTS_CHANGED: {
      GUI_WINDOW *Language = FindChild(Bar, LANGUAGE_BUTTON_ID);
      if (Language != NULL) {
        LanguageName(mLanguageName);
        SetWindowText(Language, (GUI_TEXT_REF)(UINTN)mLanguageName);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_PAINT:
      return AnswerWith(Message, 0);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

}  // namespace dashboard_panels
}  // namespace setup_gui
