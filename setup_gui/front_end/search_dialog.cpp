// The option search screen over the search index. The engine's current page is 9999 while
// the search is the current screen and is set back on every way out (leave, close,
// deactivation, exit, destruction). Outside input: the stored key words (the settings
// record's user text, which a variable the OS can write brings): at most 80 characters are
// copied, and every walk over the list stops there.
#include "front_end/search_dialog.h"

#include "front_end/advanced_frame.h"
#include "front_end/dashboard.h"
#include "front_end/easy_mode_page.h"
#include "front_end/page_view.h"
#include "front_end/question_access.h"
#include "front_end/session.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "setup_gui/gui_message.h"
#include "toolkit/control_common.h"
#include "toolkit/edit.h"
#include "toolkit/focus.h"
#include "toolkit/full_screen_page.h"
#include "toolkit/host_services.h"
#include "toolkit/label.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/window_helpers.h"

namespace setup_gui {
namespace {

constexpr UINT32 TITLE_ID = 0x14530100, PAGE_LINK_ID = 0x14530101, OPTION_HELP_ID = 0x14530102,
                 SEARCH_HELP_TITLE_ID = 0x14530103, SEARCH_HELP_TEXT_ID = 0x14535001, KEY_WORDS_ID = 0x14532000;
constexpr UINT32 PROMPT_CHARS = 128, HELP_CHARS = 2049;
constexpr UINT32 SEARCH_PATH_SEPARATOR_ID = 0x14534200, SEARCH_CHIP_ID = 0x14532100;
constexpr INT32 ROW_HEIGHT = 48;
constexpr UINT32 COLOUR_TEXT = 36, COLOUR_HIGHLIGHT = 52, COLOUR_LINE = 53;
constexpr UINT32 SEARCH_EDIT_ICON = 4639, SEARCH_HELP_ICON = 4661;
constexpr UINT64 LABEL_ALIGN_TOP_LEFT = 0x11, LABEL_FRAME_UNDERLINE = 1;
constexpr CHAR16 mSearchHelp[] =
    u"\r\nKey in word(s) to search (English only)\r\n\r\nIt's 'AND' operation among key words, i.e. every key word must "
    u"appear in option description.";

static_assert(sizeof(GUI_FULL_SCREEN_PAGE_DATA) + sizeof(SEARCH_DIALOG_DATA) <= GUI_CLASS_DATA_SIZE);

SEARCH_DIALOG_DATA *DialogData(GUI_WINDOW *Dialog) {
  return IsWindowAlive(Dialog) && IsWindowOfClass(Dialog, GUI_CLASS_SEARCH_DIALOG)
             ? (SEARCH_DIALOG_DATA *)GetWindowClassData(Dialog, GUI_CLASS_SEARCH_DIALOG)
             : NULL;
}

GUI_WINDOW *DialogOf(GUI_WINDOW *Child) { return Child != NULL ? Child->Parent : NULL; }

SETUP_STATEMENT *ResultAt(const SEARCH_DIALOG_DATA *Data, INT32 Row) {
  if (Data->Index == NULL || Row < 0 || (UINT32)Row >= Data->Index->ResultCount) {
    return NULL;
  }
  return Data->Index->Results[Row];
}

VOID PromptOf(const SETUP_STATEMENT *Statement, CHAR16 *Out, UINTN Chars) {
  Out[0] = 0;
  GetItemString(GetControlPromptId(&Statement->Control), Out, Chars, Statement->Control.HiiHandle);
  CutAtColumnMark(Out);
  TrimString(Out);
}

// The path bar: one button per page of the result's path, the tab's first page first, each
// followed by a "\" separator but the result's own page, lines wrapping at the bar's edge.
VOID LayoutSearchPath(GUI_WINDOW *Dialog, SEARCH_DIALOG_DATA *Data, const SETUP_STATEMENT *Statement) {
  GUI_WINDOW *Bar = FindChild(Dialog, SEARCH_PATH_ID);
  if (Bar == NULL) {
    return;
  }
  for (UINT32 Step = 0; Step < SEARCH_PATH_MAX; Step++) {
    GUI_WINDOW *Old = FindChild(Bar, SEARCH_PATH_BUTTON_ID + Step);
    if (Old != NULL) {
      DestroyWindow(Old);
    }
    Old = FindChild(Bar, SEARCH_PATH_SEPARATOR_ID + Step);
    if (Old != NULL) {
      DestroyWindow(Old);
    }
  }
  Data->PathCount = Statement != NULL ? GetSearchPath(Data->Index, Statement->Control.PageIndex, Data->Path) : 0;
  GUI_RECT Box = ClientBox(Bar);
  const INT32 Line = ScaleY(32), Gap = ScaleX(4);
  INT32 X = Gap, Y = ScaleY(4);
  GUI_FONT Font = MakeFont(ScaleY(24), 0);
  for (UINT32 Step = Data->PathCount; Step > 0; Step--) {
    const UINT32 At = Step - 1;
    const SETUP_PAGE_RECORD *Record = GetPageRecord(Data->Path[At]);
    if (Data->PathTitles == NULL) {
      return;
    }
    CHAR16 *Title = Data->PathTitles + At * SEARCH_PATH_TITLE_CHARS;
    Title[0] = 0;
    if (Record != NULL) {
      GetItemString(Record->TitleId, Title, SEARCH_PATH_TITLE_CHARS, Record->HiiHandle);
    }
    INT32 Size[2] = {0, 0};
    MeasureInFont(Title, &Font, Size);
    const INT32 Width = Size[0] + ScaleX(12);
    if (X + Width > Box.Right - Gap && X > Gap) {
      X = Gap;
      Y += Line;
    }
    CreateDashboardButton(SEARCH_PATH_BUTTON_ID + At, Bar, X, Y, Width, Line, (GUI_TEXT_REF)(UINTN)Title, 0);
    X += Width + Gap;
    if (At != 0) {
      CreateLabel(SEARCH_PATH_SEPARATOR_ID + At, Bar, X, Y, ScaleX(12), Line, (GUI_TEXT_REF)(UINTN)u"\\");
      X += ScaleX(12) + Gap;
    }
  }
}

// ---- the key-word chips ----

struct SEARCH_CHIP_BAR_DATA {
  INT32 NextX;  // where the next chip goes
  UINT32 ChipCount;
};
static_assert(sizeof(SEARCH_CHIP_BAR_DATA) == 8);

SEARCH_CHIP_BAR_DATA *ChipBarData(GUI_WINDOW *Bar) {
  return IsWindowOfClass(Bar, GUI_CLASS_SEARCH_CHIP_BAR)
             ? (SEARCH_CHIP_BAR_DATA *)GetWindowClassData(Bar, GUI_CLASS_SEARCH_CHIP_BAR)
             : NULL;
}

VOID ClearChips(GUI_WINDOW *Bar, SEARCH_CHIP_BAR_DATA *Data) {
  for (UINT32 Index = 0; Index < SEARCH_KEY_WORD_CHARS; Index++) {
    GUI_WINDOW *Chip = FindChild(Bar, SEARCH_CHIP_ID + Index);
    if (Chip != NULL) {
      DestroyWindow(Chip);
    }
  }
  Data->NextX = ScaleX(24);
  Data->ChipCount = 0;
  InvalidateRect(Bar, NULL, FALSE);
}

// A chip for Word (the caller keeps the text) after the last one; chips past the bar's
// right edge are clipped, there is no second row.
VOID AddChip(GUI_WINDOW *Bar, SEARCH_CHIP_BAR_DATA *Data, const CHAR16 *Word) {
  INT32 Size[2] = {0, 0};
  MeasureTextWithFont(Word, &Bar->Font, Size);
  GUI_WINDOW *Chip = CreateWindow(SEARCH_CHIP_ID + Data->ChipCount, Bar, Data->NextX, ScaleY(8), Size[0] + 42, 32,
                                  (GUI_TEXT_REF)(UINTN)Word, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                  GUI_CLASS_CHIP, NULL);
  if (Chip == NULL) {
    DEBUG((DEBUG_ERROR, "Option search: key-word chip %d not created\n", Data->ChipCount));
    return;
  }
  SendMessage(Chip, GUI_MSG_SET_DBLCLK_MODE, FALSE, 0);  // one click, no close box
  Data->NextX += ScaleX(16) + (Chip->Rect.Right - Chip->Rect.Left);
  Data->ChipCount++;
  InvalidateRect(Bar, NULL, FALSE);
}

UINT64 SearchChipBar(GUI_MESSAGE *Message, GUI_WINDOW *Bar, SEARCH_CHIP_BAR_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      Bar->Font = MakeFont(ScaleY(24), Bar->Font.Colour);
      Data->NextX = ScaleX(24);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_LIST_ADD:
      if (Message->Param1 != 0) {
        AddChip(Bar, Data, (const CHAR16 *)(UINTN)Message->Param1);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_CLEAR:
      ClearChips(Bar, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_COMMAND: {
      const UINT64 Chip = Message->Param1 - SEARCH_CHIP_ID;
      if (Message->Param1 >= SEARCH_CHIP_ID && Chip < Data->ChipCount && Bar->Parent != NULL) {
        PostMessage(Bar->Parent, GUI_MSG_COMMAND, KEY_WORDS_ID, Chip | Message->Param2 << 16);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// The path bar passes its buttons' clicks to the dialog.
UINT64 EFIAPI SearchPathBarProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Bar = MessageWindow(Message);
  if (Message->Message == GUI_MSG_COMMAND) {
    const UINT32 Id = (UINT32)Message->Param1;
    if (Id >= SEARCH_PATH_BUTTON_ID && Id < SEARCH_PATH_BUTTON_ID + SEARCH_PATH_MAX) {
      OpenSearchPathPage(DialogOf(Bar), Id - SEARCH_PATH_BUTTON_ID);
    }
    return AnswerWith(Message, 0);
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// The path and help labels show the focused result.
VOID ShowFocusedResult(GUI_WINDOW *Dialog, SEARCH_DIALOG_DATA *Data) {
  SETUP_STATEMENT *Statement = ResultAt(Data, Data->Focused);
  CHAR16 *Text = (CHAR16 *)AllocateZeroPool(HELP_CHARS * sizeof(CHAR16));
  if (Text == NULL) {
    return;
  }
  LayoutSearchPath(Dialog, Data, Statement);
  Text[0] = 0;
  if (Statement != NULL && Statement->Control.HelpId != 0) {
    GetItemString(Statement->Control.HelpId, Text, HELP_CHARS - 1, Statement->Control.HiiHandle);
  }
  SetWindowText(FindChild(Dialog, SEARCH_HELP_ID), (GUI_TEXT_REF)(UINTN)Text);
  FreePool(Text);
}

// ---- the result list ----

UINT64 EFIAPI SearchResultListProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *List = MessageWindow(Message);
  GUI_WINDOW *Dialog = DialogOf(List);
  SEARCH_DIALOG_DATA *Data = DialogData(Dialog);
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  const INT32 Row = ScaleY(ROW_HEIGHT);
  const INT32 Visible = (List->Rect.Bottom - List->Rect.Top) / (Row > 0 ? Row : 1);
  switch (Message->Message) {
    case GUI_MSG_PAINT: {
      PAINT_SCOPE Paint(Message);
      if (!Paint) {
        return AnswerWith(Message, 0);
      }
      GUI_PAINT_CONTEXT *Pc = Paint.Get();
      GUI_RECT Box = ClientBox(List);
      FrameRect(Pc, &Box, ThemeColour(COLOUR_LINE));
      SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_TEXT));
      for (INT32 Index = Data->Top; Index < Data->Top + Visible; Index++) {
        SETUP_STATEMENT *Statement = ResultAt(Data, Index);
        if (Statement == NULL) {
          break;
        }
        GUI_RECT Rect = {Box.Left + 1, (Index - Data->Top) * Row + 1, Box.Right - 1, (Index - Data->Top + 1) * Row};
        GUI_COLOUR Text = ThemeColour(COLOUR_TEXT);
        if (Index == Data->Focused && (List->Flags & GUI_WINDOW_FLAG_FOCUSED) != 0) {
          FillRect(Pc, &Rect, ThemeColour(COLOUR_HIGHLIGHT));
          Text = ContrastingText(ThemeColour(COLOUR_HIGHLIGHT));
        }
        CHAR16 Prompt[PROMPT_CHARS];
        PromptOf(Statement, Prompt, PROMPT_CHARS);
        SetPaintFontColour(Pc, Text);
        INT32 Size[2] = {0, 0};
        MeasureText(Pc, Prompt, Size);
        DrawText(Pc, ScaleX(16), Rect.Top + (Row - Size[1]) / 2, Prompt);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_FOCUS_CHANGED:
      InvalidateRect(List, NULL, FALSE);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_BUTTON1_DOWN:
    case GUI_MSG_BUTTON1_DBLCLK: {
      // A click of the primary button focuses the result under the pointer, a double click
      // chooses it as Enter does.
      const INT32 At = Data->Top + (INT32)Message->Param2 / (Row > 0 ? Row : 1);
      if ((INT32)Message->Param2 < 0 || ResultAt(Data, At) == NULL) {
        return AnswerWith(Message, 0);
      }
      Data->Focused = At;
      SetFocus(List);
      ShowFocusedResult(Dialog, Data);
      InvalidateRect(List, NULL, FALSE);
      if (Message->Message == GUI_MSG_BUTTON1_DBLCLK) {
        OpenSearchPathPage(Dialog, 0);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_PAGE_REPLACED:
      // The results changed: the rows are drawn afresh from them.
      InvalidateRect(List, NULL, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY: {
      const UINT32 Code = (UINT32)Message->Param1;
      const INT32 Count = Data->Index != NULL ? (INT32)Data->Index->ResultCount : 0;
      if ((Code == GUI_KEY_UP || Code == GUI_KEY_DOWN) && Count > 0) {
        INT32 Next = Data->Focused + (Code == GUI_KEY_DOWN ? 1 : -1);
        if (Next < 0) {
          // Up from the first result goes back to the edit.
          SetFocus(FindChild(Dialog, SEARCH_EDIT_ID));
          return AnswerWith(Message, 0);
        }
        Data->Focused = Next < Count ? Next : Count - 1;
        if (Data->Focused < Data->Top) {
          Data->Top = Data->Focused;
        } else if (Data->Focused >= Data->Top + Visible) {
          Data->Top = Data->Focused - Visible + 1;
        }
        ShowFocusedResult(Dialog, Data);
        InvalidateRect(List, NULL, FALSE);
        return AnswerWith(Message, 0);
      }
      if (Code == GUI_KEY_ENTER) {
        if (ResultAt(Data, Data->Focused) != NULL) {
          OpenSearchPathPage(Dialog, 0);  // the found option's own page
        }
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// ---- the dialog ----

VOID FreeDialogData(SEARCH_DIALOG_DATA *Data) {
  if (Data->Index != NULL) {
    FreeSearchIndex(Data->Index);
    FreePool(Data->Index);
    Data->Index = NULL;
  }
  if (Data->EditBuffer != NULL) {
    FreePool(Data->EditBuffer);
    Data->EditBuffer = NULL;
  }
  if (Data->KeyWords != NULL) {
    FreePool(Data->KeyWords);
    Data->KeyWords = NULL;
  }
  if (Data->PathTitles != NULL) {
    FreePool(Data->PathTitles);
    Data->PathTitles = NULL;
  }
}

GUI_WINDOW *Label(GUI_WINDOW *Dialog, UINT32 Id, INT32 X, INT32 Y, INT32 W, INT32 H, const CHAR16 *Text) {
  return CreateLabel(Id, Dialog, ScaleX(X), ScaleY(Y), ScaleX(W), ScaleY(H), (GUI_TEXT_REF)(UINTN)Text);
}

// A heading: a label underlined by a one-pixel bar in the line colour, with an optional icon.
VOID Heading(GUI_WINDOW *Dialog, UINT32 Id, INT32 Y, const CHAR16 *Text, UINT32 Icon) {
  GUI_WINDOW *Title = Label(Dialog, Id, 1300, Y, 580, 32, Text);
  if (Title == NULL) {
    DEBUG((DEBUG_ERROR, "Option search: heading %x not created\n", Id));
    return;
  }
  SendMessage4(Title, GUI_MSG_SET_FRAME, GUI_SKIN_STATE_ALL, 1, ThemeColour(COLOUR_LINE), LABEL_FRAME_UNDERLINE);
  if (Icon != 0) {
    SetSkinImage(Title, GUI_SKIN_STATE_ALL, GuiSkinIcon, Icon);
  }
}

// A text block: top-left aligned and word-wrapped to the label's width.
VOID TextBlock(GUI_WINDOW *Dialog, UINT32 Id, INT32 Y, INT32 W, INT32 H, const CHAR16 *Text) {
  GUI_WINDOW *Block = Label(Dialog, Id, 1332, Y, W, H, u"");
  if (Block == NULL) {
    DEBUG((DEBUG_ERROR, "Option search: text block %x not created\n", Id));
    return;
  }
  SendMessage3(Block, GUI_MSG_SET_TEXT_ALIGN, LABEL_ALIGN_TOP_LEFT, 0, 1);
  SetWindowText(Block, (GUI_TEXT_REF)(UINTN)Text);
}

// One chip per stored key word.
VOID FillKeyWordChips(GUI_WINDOW *Dialog, const SEARCH_DIALOG_DATA *Data) {
  GUI_WINDOW *Bar = FindChild(Dialog, KEY_WORDS_ID);
  if (Bar == NULL) {
    DEBUG((DEBUG_ERROR, "Option search: no chip bar for the key words\n"));
    return;
  }
  SendMessage(Bar, GUI_MSG_LIST_CLEAR, 0, 0);
  for (UINT32 At = 0; Data->KeyWords != NULL && At < SEARCH_KEY_WORD_CHARS && Data->KeyWords[At] != 0;) {
    SendMessage(Bar, GUI_MSG_LIST_ADD, (UINT64)(UINTN)(Data->KeyWords + At), 0);
    while (At < SEARCH_KEY_WORD_CHARS && Data->KeyWords[At] != 0) {
      At++;
    }
    At++;
  }
}

// Word Index of the stored list becomes the edit's text and is searched at once.
VOID UseKeyWordChip(GUI_WINDOW *Dialog, const SEARCH_DIALOG_DATA *Data, UINT32 Index) {
  if (Data->KeyWords == NULL) {
    DEBUG((DEBUG_ERROR, "Option search: no stored key words\n"));
    return;
  }
  UINT32 At = 0;
  for (UINT32 Word = 0; Word < Index && At < SEARCH_KEY_WORD_CHARS && Data->KeyWords[At] != 0; Word++) {
    while (At < SEARCH_KEY_WORD_CHARS && Data->KeyWords[At] != 0) {
      At++;
    }
    At++;
  }
  GUI_WINDOW *Edit = FindChild(Dialog, SEARCH_EDIT_ID);
  if (At >= SEARCH_KEY_WORD_CHARS || Data->KeyWords[At] == 0 || Edit == NULL) {
    DEBUG((DEBUG_ERROR, "Option search: key word %d not there\n", Index));
    return;
  }
  CHAR16 Word[SEARCH_KEY_WORD_CHARS + 1];
  StringCopyN(Word, Data->KeyWords + At, (INT32)(SEARCH_KEY_WORD_CHARS - At + 1));
  SendMessage(Edit, GUI_MSG_SET_TEXT, (UINT64)(UINTN)Word, 0);
  SetFocus(Edit);
  UpdateSearchResults(Dialog, FALSE);
}

VOID CreateDialogControls(GUI_WINDOW *Dialog, SEARCH_DIALOG_DATA *Data) {
  Label(Dialog, TITLE_ID, 40, 128, 1200, 32, u"Option Search");
  GUI_WINDOW *Edit = CreateEdit(SEARCH_EDIT_ID, Dialog, ScaleX(40), ScaleY(180), ScaleX(640), ScaleY(48),
                                Data->EditBuffer, (INT32)SEARCH_TEXT_LENGTH);
  if (Edit != NULL) {
    SetSkinImage(Edit, GUI_SKIN_STATE_ALL, GuiSkinIcon, SEARCH_EDIT_ICON);
  }
  GUI_WINDOW *Count = Label(Dialog, SEARCH_COUNT_ID, 548, 188, 108, 30, u"");
  if (Count != NULL) {
    BringWindowToTop(Count);
    ShowWindow(Count, FALSE);
  }
  CreateWindow(KEY_WORDS_ID, Dialog, ScaleX(40), ScaleY(232), ScaleX(1840), ScaleY(48), 0, GUI_WINDOW_FLAG_VISIBLE,
               GUI_CLASS_SEARCH_CHIP_BAR, NULL);
  GUI_WINDOW *List = CreateWindow(SEARCH_RESULT_LIST_ID, Dialog, ScaleX(40), ScaleY(304), ScaleX(1200), ScaleY(680), 0,
                                  GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_SEARCH_RESULT_LIST, NULL);
  Heading(Dialog, PAGE_LINK_ID, 304, u"Page Link", 0);
  CreateWindow(SEARCH_PATH_ID, Dialog, ScaleX(1332), ScaleY(348), ScaleX(548), ScaleY(96), 0, GUI_WINDOW_FLAG_VISIBLE,
               GUI_CLASS_SEARCH_PATH_BAR, NULL);
  Heading(Dialog, OPTION_HELP_ID, 464, u"Option Help", 0);
  TextBlock(Dialog, SEARCH_HELP_ID, 508, 548, gThemeIdOver30 ? 274 : 242, u"");
  Heading(Dialog, SEARCH_HELP_TITLE_ID, gThemeIdOver30 ? 802 : 770, u"Search Help", SEARCH_HELP_ICON);
  if (gThemeIdOver30) {
    TextBlock(Dialog, SEARCH_HELP_TEXT_ID, 842, 548, 164, mSearchHelp);
  } else {
    TextBlock(Dialog, SEARCH_HELP_TEXT_ID, 810, 386, 196, mSearchHelp);
  }
  if (Edit == NULL || List == NULL) {
    DEBUG((DEBUG_ERROR, "Option search: controls not created\n"));
  }
  FillKeyWordChips(Dialog, Data);
}

VOID FocusEdit(GUI_WINDOW *Dialog) {
  GUI_WINDOW *Edit = FindChild(Dialog, SEARCH_EDIT_ID);
  if (Edit != NULL) {
    SetFocus(Edit);
  }
}

UINT64 OptionSearchDialog(GUI_MESSAGE *Message, GUI_WINDOW *Dialog, SEARCH_DIALOG_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      Data->Index = (SEARCH_INDEX *)AllocateZeroPool(sizeof(SEARCH_INDEX));
      Data->EditBuffer = (CHAR16 *)AllocateZeroPool((SEARCH_TEXT_LENGTH + 1) * sizeof(CHAR16));
      Data->KeyWords = (CHAR16 *)AllocateZeroPool((SEARCH_KEY_WORD_CHARS + 1) * sizeof(CHAR16));
      Data->PathTitles = (CHAR16 *)AllocateZeroPool(SEARCH_PATH_MAX * SEARCH_PATH_TITLE_CHARS * sizeof(CHAR16));
      Data->Focused = -1;
      if (Data->Index == NULL || Data->EditBuffer == NULL || Data->KeyWords == NULL || Data->PathTitles == NULL) {
        DEBUG((DEBUG_ERROR, "Option search: no memory\n"));
        FreeDialogData(Data);
        return AnswerWith(Message, EFI_OUT_OF_RESOURCES);
      }
      EnterSearchPage(&Data->PageState);
      const CHAR16 *Stored = (const CHAR16 *)HostValue(SETUP_VALUE_SEARCH_TEXT);
      if (Stored != NULL) {
        CopyStringList(Data->KeyWords, Stored, (INT32)SEARCH_KEY_WORD_CHARS);
      }
      if (EFI_ERROR(BuildSearchIndex(Data->Index))) {
        DEBUG((DEBUG_ERROR, "Option search: index not built\n"));
      }
      UINT64 Result = CallParentClass(GUI_CLASS_SEARCH_DIALOG, Message);
      CreateDialogControls(Dialog, Data);
      GUI_FULL_SCREEN_PAGE_DATA *Page = (GUI_FULL_SCREEN_PAGE_DATA *)GetWindowClassData(Dialog, GUI_CLASS_FULL_SCREEN_PAGE);
      Page->FirstFocus = FindChild(Dialog, SEARCH_EDIT_ID);
      FocusEdit(Dialog);
      return Result;
    }
    case GUI_MSG_DESTROY:
      if (gRootWindow != NULL && Data->KeyWords != NULL) {
        SendMessage(gRootWindow, GUI_MSG_ROOT_SET_USER_TEXT, (UINT64)(UINTN)Data->KeyWords, SEARCH_KEY_WORD_CHARS);
      }
      RestoreSearchPage(&Data->PageState);
      FreeDialogData(Data);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_EXITING:
    case GUI_MSG_DEACTIVATE_SCREEN:
      RestoreSearchPage(&Data->PageState);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_REACTIVATE: {
      EnterSearchPage(&Data->PageState);
      UINT64 Result = CallParentClass(GUI_CLASS_SEARCH_DIALOG, Message);
      if (Data->Index != NULL) {
        BuildSearchIndex(Data->Index);
      }
      UpdateSearchResults(Dialog, FALSE);
      FocusEdit(Dialog);
      return Result;
    }
    case GUI_MSG_ACTIVATE:
      FocusEdit(Dialog);
      return AnswerWith(Message, 0);
    case GUI_MSG_CHILD_TEXT_CHANGED:
      if ((UINT32)Message->Param1 == SEARCH_EDIT_ID) {
        UpdateSearchResults(Dialog, FALSE);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_CHILD_ENTER:
      if ((UINT32)Message->Param1 == SEARCH_EDIT_ID) {
        UpdateSearchResults(Dialog, TRUE);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_KEY:
      // Down in the edit goes into the results.
      if ((UINT32)Message->Param1 == GUI_KEY_DOWN && GetFocus() == FindChild(Dialog, SEARCH_EDIT_ID)) {
        GUI_WINDOW *List = FindChild(Dialog, SEARCH_RESULT_LIST_ID);
        if (List != NULL && IsWindowVisible(List)) {
          SetFocus(List);
        }
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_COMMAND:
      if ((UINT32)Message->Param1 == GUI_PAGE_BACK_ID) {
        PostMessage(Dialog, GUI_MSG_CLOSE_REQUEST, 0, 0);
      } else if ((UINT32)Message->Param1 == KEY_WORDS_ID) {
        UseKeyWordChip(Dialog, Data, (UINT32)(Message->Param2 & 0xFFFF));
      } else if ((UINT32)Message->Param1 == GUI_PAGE_TO_EASY_MODE) {
        LeaveSearchDialog(Dialog, gEasyModePage, gEasyModePage, 0);
      } else if ((UINT32)Message->Param1 == GUI_PAGE_TO_ADVANCED) {
        LeaveSearchDialog(Dialog, gAdvancedFrame, gAdvancedFrame, (INT32)Message->Param2);
      }
      return AnswerWith(Message, 0);  // other commands are swallowed
    case GUI_MSG_CLOSE_REQUEST: {
      GUI_FULL_SCREEN_PAGE_DATA *Page = (GUI_FULL_SCREEN_PAGE_DATA *)GetWindowClassData(Dialog, GUI_CLASS_FULL_SCREEN_PAGE);
      LeaveSearchDialog(Dialog, Page->SavedScreen, Page->SavedFocus, 0);
      return AnswerWith(Message, 0);
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

}  // namespace

UINT32 UpdateSearchResults(GUI_WINDOW *Dialog, BOOLEAN FocusResults) {
  SEARCH_DIALOG_DATA *Data = DialogData(Dialog);
  if (Data == NULL || Data->Index == NULL || Data->EditBuffer == NULL) {
    return 0;
  }
  CHAR16 Text[SEARCH_TEXT_LENGTH + 1];
  StringCopyN(Text, Data->EditBuffer, SEARCH_TEXT_LENGTH + 1);
  TrimString(Text);
  Data->Index->ResultCount = 0;
  if (Text[0] != 0) {
    RunOptionSearch(Data->Index, Text);
  }
  Data->Focused = Data->Index->ResultCount > 0 ? 0 : -1;
  Data->Top = 0;
  GUI_WINDOW *Count = FindChild(Dialog, SEARCH_COUNT_ID);
  if (Count != NULL) {
    CHAR16 Found[24];
    UnicodeSPrint(Found, sizeof(Found), u"%d found", Data->Index->ResultCount);
    SetWindowText(Count, (GUI_TEXT_REF)(UINTN)Found);
    ShowWindow(Count, Text[0] != 0);
  }
  GUI_WINDOW *List = FindChild(Dialog, SEARCH_RESULT_LIST_ID);
  if (List != NULL) {
    ShowWindow(List, Data->Index->ResultCount > 0);
    SendMessage(List, GUI_MSG_PAGE_REPLACED, 0, 0);
    if (FocusResults && Data->Index->ResultCount > 0) {
      SetFocus(List);
    }
  }
  ShowFocusedResult(Dialog, Data);
  return Data->Index->ResultCount;
}

VOID LeaveSearchDialog(GUI_WINDOW *Dialog, GUI_WINDOW *Screen, GUI_WINDOW *FocusWindow, INT32 Page) {
  SEARCH_DIALOG_DATA *Data = DialogData(Dialog);
  if (Data == NULL) {
    return;
  }
  if (Data->Index != NULL) {
    Data->Index->ResultCount = 0;
  }
  Data->Focused = -1;
  SendMessage(FindChild(Dialog, SEARCH_RESULT_LIST_ID), GUI_MSG_PAGE_REPLACED, 0, 0);
  ShowWindow(FindChild(Dialog, SEARCH_RESULT_LIST_ID), FALSE);
  ShowFocusedResult(Dialog, Data);
  if (Screen == NULL || !IsWindowAlive(Screen)) {
    Screen = gEasyModePage != NULL && IsWindowAlive(gEasyModePage) ? gEasyModePage : gAdvancedFrame;
    FocusWindow = Screen;
  }
  LeaveSearchPage(&Data->PageState, Page);
  if (Screen != NULL) {
    SetActiveScreen(Screen);
    ShowWindow(Dialog, FALSE);
    SetFocus(FocusWindow != NULL && IsWindowAlive(FocusWindow) ? FocusWindow : Screen);
  }
}

VOID OpenSearchPathPage(GUI_WINDOW *Dialog, UINT32 Step) {
  SEARCH_DIALOG_DATA *Data = DialogData(Dialog);
  if (Data == NULL || Step >= Data->PathCount) {
    DEBUG((DEBUG_ERROR, "Option search: no page %u on the path\n", Step));
    return;
  }
  // Leaving clears the results and the path: what the frame needs is taken first.
  UINT16 Path[SEARCH_PATH_MAX];
  const UINT32 Count = Data->PathCount;
  CopyMem(Path, Data->Path, Count * sizeof(Path[0]));
  const SETUP_STATEMENT *Result = Step == 0 ? ResultAt(Data, Data->Focused) : NULL;
  const UINT64 Key = Result != NULL ? GetRowKey(Result) : 0;
  LeaveSearchDialog(Dialog, gAdvancedFrame, gAdvancedFrame, Path[Step]);
  // The frame shows the page under its tab, the pages above it as the way back and the
  // found question focused.
  GUI_WINDOW *List = gAdvancedFrame != NULL ? FindChild(gAdvancedFrame, GUI_PAGE_LIST_ID) : NULL;
  if (List == NULL ||
      SendMessage3(List, GUI_MSG_RESTORE_PATH, (UINT64)(UINTN)(Path + Step + 1), Count - Step - 1, Key) != 0) {
    DEBUG((DEBUG_ERROR, "Option search: the frame did not take the path to page %u\n", Path[Step]));
  }
}

constexpr GUI_WINDOW_PROC OptionSearchDialogProc = WindowDataProc<SEARCH_DIALOG_DATA, DialogData, OptionSearchDialog>;

EFI_STATUS RegisterSearchDialogClasses() {
  if (GetClassProc(GUI_CLASS_FULL_SCREEN_PAGE) == InvalidClassProc ||
      GetClassProc(GUI_CLASS_SEARCH_DIALOG) == OptionSearchDialogProc) {
    return EFI_SUCCESS;
  }
  EFI_STATUS Status =
      RegisterClass(OptionSearchDialogProc, GUI_CLASS_FULL_SCREEN_PAGE, sizeof(SEARCH_DIALOG_DATA), GUI_CLASS_SEARCH_DIALOG);
  if (!EFI_ERROR(Status)) {
    Status = RegisterClass(SearchResultListProc, GUI_CLASS_BASE, 0, GUI_CLASS_SEARCH_RESULT_LIST);
  }
  if (!EFI_ERROR(Status)) {
    Status = RegisterClass(SearchPathBarProc, GUI_CLASS_BASE, 0, GUI_CLASS_SEARCH_PATH_BAR);
  }
  if (!EFI_ERROR(Status)) {
    Status = RegisterClass(WindowDataProc<SEARCH_CHIP_BAR_DATA, ChipBarData, SearchChipBar>, GUI_CLASS_BASE,
                           sizeof(SEARCH_CHIP_BAR_DATA), GUI_CLASS_SEARCH_CHIP_BAR);
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Option search: classes not registered (%r)\n", Status));
  }
  return Status;
}

}  // namespace setup_gui
