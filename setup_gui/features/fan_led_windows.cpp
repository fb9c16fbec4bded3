// The fan page with its curve editor and the LED colour page.
#include "features/feature_page_common.h"
#include "features/feature_windows.h"


#include "features/fan_curve_editor.h"
#include "features/fan_led_controls.h"
#include "features/fan_page.h"
#include "features/fan_profile.h"
#include "features/feature_dialogs.h"
#include "features/flash_page.h"
#include "features/led_page.h"
#include "features/setup_profiles.h"
#include "features/spd_setup.h"
#include "front_end/question_access.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/gui_seams.h"
#include "toolkit/full_screen_page.h"
#include "toolkit/host_services.h"
#include "toolkit/image_button.h"
#include "toolkit/image_ref.h"
#include "toolkit/list_box.h"
#include "toolkit/combo_box.h"
#include "setup_gui/gui_controls.h"
#include "library/strings.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/timer.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/window_helpers.h"
#include "toolkit/skins.h"
#include "toolkit/theme.h"
#include "front_end/advanced_frame.h"

namespace setup_gui {
namespace feature_page {

// A page's state, zeroed, in the window's UserData; NULL when there is no memory.
template <typename T>
T *NewState(GUI_WINDOW *Window) {
  // T gets zeroed bytes and no constructor call, so all-zero must be a valid start for each of its
  // fields. Where zero already means something, as row 0 does in SpecialRow, the builder has to
  // overwrite it.
  T *Data = (T *)AllocateZeroPool(sizeof(T));
  if (Data == NULL) {
    DEBUG((DEBUG_ERROR, "FeaturePages: no memory for page %x\n", Window->Id));
    return NULL;
  }
  // From here StateOf finds the state through the window; the destroy cases of both page
  // procedures hand it to FreeState.
  Window->UserData = (UINT64)(UINTN)Data;
  return Data;
}

constexpr UINT32 FAN_PAGE_TITLE_TEXT = 0x9C1;  // engine string
constexpr INT32 FAN_TITLE_CHARS = 48;
constexpr INT32 ROW_TEXT_CHARS = 24;
// Enough for a numeric row running 0 to 100 in steps of one; LoadRowTexts cuts longer lists here.
constexpr UINT32 ROW_VALUES_MAX = 101;
constexpr UINT32 FAN_ROWS_MAX = 12;
constexpr INT32 ROW_HEIGHT = 36;
constexpr INT32 ROW_GAP = 12;
// SelectFan's loop over the option rows starts here. Rows 0 and 1 are read-outs and row 3 has a
// panel of its own, so each of those is placed by separate code.
constexpr UINT32 FAN_FIRST_OPTION_ROW = 5;
constexpr UINT32 FAN_ROW_3 = 3;
constexpr UINT32 FAN_ROW_BYTE6 = 6;
// Handed to FanPageModeChanged when the page holds no window with the id of row 6.
constexpr UINT32 BYTE6_WITHOUT_ROW = 3;
constexpr UINT64 FAN_PAGE_MSG_PLACE_READOUTS = 2328;
constexpr UINT64 FAN_PAGE_MSG_REMOVE_ROWS = 0xD0004;
constexpr UINT64 FAN_PAGE_MSG_SPEED_READOUT = 0xD0005;  // Param1 x | y << 16, Param2 width | height << 16
constexpr UINT64 FAN_PAGE_MSG_GRID = 0xD0006;
constexpr UINT64 FAN_PAGE_MSG_APPLY = 0xD000A;
constexpr UINT32 READOUT_IMAGE_SPEED = 2571;
constexpr UINT32 READOUT_IMAGE_SELECTABLE = 2570;
constexpr UINT32 ROW_3_IMAGE = 2630;
constexpr GUI_COLOUR COLOUR_FAN_SELECTED = 0xFF1E5A8C;
constexpr UINT32 SPECIAL_ROWS = 2;
// Row 0 is a real row, so "none" needs a value that no row number takes.
constexpr UINT32 NO_ROW = 0xFFFFFFFF;
constexpr INT32 READOUT_GAP = 8;
constexpr INT32 READOUT_ROW = 48;
// 28 design units in all, scaled as one sum in ReadoutsNeed.
constexpr INT32 READOUT_MARGINS = 12 + 8 + 8;  // before the prompt, between it and the value, after the value

// The layout grids (design units): columns X1..X4, rows Y1..Y6, with styled buttons and plain.
struct FAN_PAGE_GRID {
  // Column edges: the fan list lies between the first two, the curve editor between the second and
  // third, the option panels between the third and fourth.
  INT32 X[4];
  // The read-outs above the curve hang from the first edge, the list and the editor start at the
  // second, and the panels of PaintFanPage run from the second to the fifth.
  INT32 Y[6];
};
constexpr FAN_PAGE_GRID mStyledGrid = {{40, 360, 1320, 1880}, {124, 188, 502, 572, 860, 1008}};
constexpr FAN_PAGE_GRID mPlainGrid = {{12, 336, 1304, 1884}, {166, 220, 572, 680, 708, 990}};

// The texts one option row shows: its prompt and its choices.
struct FAN_ROW_TEXTS {
  CHAR16 Prompt[FAN_TITLE_CHARS];
  CHAR16 Value[ROW_VALUES_MAX][ROW_TEXT_CHARS];
  // Addresses of the strings in Value of this same object. A copied or moved FAN_ROW_TEXTS would
  // still point into the old one, so LoadRowTexts fills it where it stays.
  UINT64 Item[ROW_VALUES_MAX];
  // The value behind each list position; a box reports a position, and this array turns it into
  // the mode, number or option value meant.
  UINT64 OptionValue[ROW_VALUES_MAX];
  UINT32 Count;
  UINT32 Row;
  // Decides what is written to the question: the number itself for a numeric row, the option's
  // position for the others.
  BOOLEAN Numeric;
};

// Everything the fan page owns, in one allocation. The editor's model and the strings that the
// list and the combo boxes were given live inside it, so it has to outlast their use by the child
// windows.
struct FAN_PAGE_WINDOW {
  FAN_PAGE_STATE Page;
  FAN_CURVE_EDITOR Editor;
  FAN_PAGE_GRID Grid;  // scaled to the screen
  CHAR16 Title[FAN_PAGE_LIST_MAX][FAN_TITLE_CHARS];
  // Pointers into Title, in the array form that RunApplyToDialog takes.
  const CHAR16 *TitleRef[FAN_PAGE_LIST_MAX];
  // Filled in order of creation, not by row number; the first RowCount slots are in use. RowTexts
  // finds the slot of a row.
  FAN_ROW_TEXTS Rows[FAN_ROWS_MAX];
  UINT32 RowCount;
  UINT32 SpecialRow[SPECIAL_ROWS];  // the rows shown as 0xB0005100 and 0xB0005101, NO_ROW when none
  BOOLEAN Row3Shown;
  BOOLEAN PlaceReadouts;  // the read-outs are placed again at the next idle
};

// The window of an option row: one of the two special rows, else 0xB0005000 + row.
UINT32 RowWindowId(const FAN_PAGE_WINDOW *Data, UINT32 Row) {
  // With SpecialRow holding NO_ROW and 7, row 7 has window 0xB0005101, while row 8 has the plain
  // id 0xB0005008. The answer is right only after SelectFan has recorded the special rows.
  for (UINT32 i = 0; i < SPECIAL_ROWS; i++) {
    if (Data->SpecialRow[i] == Row) return FAN_SPECIAL_ROW_ID + i;
  }
  return FAN_ROW_ID_BASE + Row;
}

// The engine names a special row by answering its window id as the icon of the row's prompt.
UINT32 SpecialRowId(UINT64 PromptId) {
  if (gHostServices == NULL || gHostServices->HostSendCommand == NULL) return 0;
  const UINTN Answer = gHostServices->HostSendCommand(SETUP_COMMAND_GET_ICON, (UINTN)PromptId);
  // The same command answers ordinary icons too, so anything outside the two ids counts as "not
  // special" and gives 0. The comparison uses the full UINTN, before the cast could cut a larger
  // answer down into the range.
  return Answer >= FAN_SPECIAL_ROW_ID && Answer < FAN_SPECIAL_ROW_ID + SPECIAL_ROWS ? (UINT32)Answer : 0;
}

// The slot that CreateRow filled for this row, or NULL when the row has no box. The pointer is
// good until RemoveFanRows resets RowCount and the slots are filled for another fan.
FAN_ROW_TEXTS *RowTexts(FAN_PAGE_WINDOW *Data, UINT32 Row) {
  for (UINT32 i = 0; i < Data->RowCount; i++) {
    if (Data->Rows[i].Row == Row) return &Data->Rows[i];
  }
  return NULL;
}

// The bound is Fans, not Entries: the read-out page stored after the fans can't be selected. With
// no fans the answer is NULL, which callers have to test.
FAN_PAGE_ENTRY *SelectedEntry(FAN_PAGE_WINDOW *Data) {
  return Data->Page.Selected < Data->Page.Fans ? &Data->Page.Entry[Data->Page.Selected] : NULL;
}

// Page index in the high 16 bits, row in the low 16: page 0x12, row 5 gives 0x120005. A row number
// must stay below 0x10000 or it would change the page.
SETUP_QUESTION_KEY RowKey(const FAN_PAGE_ENTRY *Fan, UINT32 Row) { return (SETUP_QUESTION_KEY)(Fan->PageIndex << 16 | Row); }

// A fan's title: its form's title in the engine, else "Fan n".
VOID LoadTitle(FAN_PAGE_WINDOW *Data, UINT32 Index) {
  CHAR16 *Title = Data->Title[Index];
  Title[0] = 0;
  const FAN_PAGE_ENTRY &Fan = Data->Page.Entry[Index];
  const SETUP_PAGE_RECORD *Page = Fan.HasPage ? GetPageRecord(Fan.PageIndex) : NULL;
  if (Page == NULL ||
      EFI_ERROR(GetItemString(Page->TitleId, Title, FAN_TITLE_CHARS, Page->HiiHandle)) || Title[0] == 0) {
    // UnicodeSPrint takes the buffer size in bytes, GetItemString above takes it in characters.
    // Index counts from 0 and the title from 1, so index 0 becomes "Fan 1".
    UnicodeSPrint(Title, FAN_TITLE_CHARS * sizeof(CHAR16), (const CHAR16 *)u"Fan %d", Index + 1);
  }
  Data->TitleRef[Index] = Title;
}

// The texts of a one-of row's options, or of a numeric row's values min..max (at most 101).
BOOLEAN LoadRowTexts(const FAN_PAGE_ENTRY *Fan, UINT32 Row, FAN_ROW_TEXTS *T, INT32 *Selected) {
  ZeroMem(T, sizeof(*T));
  T->Row = Row;
  SETUP_ITEM_INFO Info;
  ZeroMem(&Info, sizeof(Info));
  EFI_STATUS Status = GetItemInfo(RowKey(Fan, Row), &Info);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanPage: row %d of fan %x has no question: %r\n", Row, Fan->FormId, Status));
    return FALSE;
  }
  GetItemString((EFI_STRING_ID)Info.PromptId, T->Prompt, FAN_TITLE_CHARS, (EFI_HII_HANDLE)(UINTN)Info.HiiHandle);
  SETUP_ITEM_VALUE Value;
  // TRUE is passed where the option arrays are read afterwards; callers that need just Current
  // pass FALSE.
  Status = GetItemValue(RowKey(Fan, Row), &Value, TRUE);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanPage: reading row %d of fan %x failed: %r\n", Row, Fan->FormId, Status));
    return FALSE;
  }
  *Selected = 0;
  if (Value.Kind == SETUP_ITEM_KIND_NUMERIC) {
    // For a numeric question the three Array fields carry the minimum, maximum and step as plain
    // numbers. A step of 0 is taken as 1, since the loop below would otherwise repeat one value
    // until the list is full.
    const UINT64 Min = Value.Array1, Max = Value.Array2, Step = Value.Array3 != 0 ? Value.Array3 : 1;
    T->Numeric = TRUE;
    // Minimum 20, maximum 100, step 5 gives 17 entries, and a current value of 60 selects index 8.
    // A current value that falls on no step leaves index 0 selected.
    for (UINT64 V = Min; V <= Max && T->Count < ROW_VALUES_MAX; V += Step) {
      UnicodeSPrint(T->Value[T->Count], sizeof(T->Value[0]), (const CHAR16 *)u"%ld", V);
      if (V == Value.Current) *Selected = (INT32)T->Count;
      T->OptionValue[T->Count++] = V;
    }
  } else if ((Value.Kind == SETUP_ITEM_KIND_ONE_OF || Value.Kind == SETUP_ITEM_KIND_CHECK_BOX) && Value.Array1 != 0) {
    // Here the Array fields are addresses instead: the option values and, in parallel, their
    // string ids. Current is the position of the chosen option, not its value, so it is used below
    // as the list index directly.
    const UINT64 *Values = (const UINT64 *)(UINTN)Value.Array1, *Texts = (const UINT64 *)(UINTN)Value.Array2;
    for (UINT64 i = 0; i < Value.Count && T->Count < ROW_VALUES_MAX; i++) {
      GetItemString((EFI_STRING_ID)Texts[i], T->Value[T->Count], ROW_TEXT_CHARS, (EFI_HII_HANDLE)(UINTN)Info.HiiHandle);
      T->OptionValue[T->Count++] = Values[i];
    }
    *Selected = Value.Current < T->Count ? (INT32)Value.Current : 0;
  }
  // Texts and values have been copied into T by now, so nothing kept refers to the arrays being
  // released.
  FreeItemValue(&Value);
  // Done for both kinds of row at once, after the strings are in place.
  for (UINT32 i = 0; i < T->Count; i++) T->Item[i] = (UINT64)(UINTN)T->Value[i];
  // A row without choices counts as a failure, and CreateRow then makes no box for it.
  return T->Count != 0;
}

// The edit fields inside a control show text that reads on their field.
VOID ReadableText(GUI_WINDOW *Window) {
  // Goes through the whole subtree, because the edit field of a combo box may sit several levels
  // below the window passed in.
  for (GUI_WINDOW *Child = Window->FirstChild; Child != NULL; Child = Child->Next) ReadableText(Child);
  if (IsWindowOfClass(Window, GUI_CLASS_EDIT)) UseReadableFieldText(Window);
}

// The width the widest of the first Count read-outs of the read-out page needs for its
// prompt, its value and their margins.
INT32 ReadoutsNeed(const FAN_PAGE_ENTRY *Readouts, UINT32 Count) {
  GUI_FONT Font = MakeFont(ScaleY(TEXT_SIZE), COLOUR_TEXT);
  INT32 Widest = 0;
  for (UINT32 j = 0; j < Count; j++) {
    CHAR16 Prompt[FAN_TITLE_CHARS] = {}, Value[FAN_TITLE_CHARS] = {};
    // A read-out without a prompt is left out of the measurement. With Count 0 the loop doesn't
    // run, so Readouts may be NULL then and the answer is 0.
    if (EFI_ERROR(FanQuestionPrompt(RowKey(Readouts, j), Prompt, FAN_TITLE_CHARS))) {
      DEBUG((DEBUG_ERROR, "FanPage: no prompt for read-out %d\n", j));
      continue;
    }
    INT32 PromptSize[2], ValueSize[2];
    MeasureInFont(Prompt, &Font, PromptSize);
    MeasureInFont(ReadoutValueText(RowKey(Readouts, j), Value, FAN_TITLE_CHARS), &Font, ValueSize);
    // A prompt of 150 pixels and a value of 60 need 150 + 60 + 28 = 238 where one design unit is
    // one pixel.
    const INT32 Need = PromptSize[0] + ValueSize[0] + ScaleX(READOUT_MARGINS);
    if (Need > Widest) Widest = Need;
  }
  return Widest;
}

// Row Row of the selected fan as a labelled combo box; NULL when the row has nothing to offer.
GUI_WINDOW *CreateRow(GUI_WINDOW *Page, FAN_PAGE_WINDOW *Data, UINT32 Row, UINT32 Id, INT32 X, INT32 Y, INT32 Width) {
  FAN_PAGE_ENTRY *Fan = SelectedEntry(Data);
  // The last test keeps the slot taken next inside Rows.
  if (Fan == NULL || !Fan->HasPage || Row >= Fan->Questions || Data->RowCount >= FAN_ROWS_MAX) return NULL;
  // The slot is used but not yet counted. When a later step fails, RowCount stays as it is and the
  // next row clears and reuses the slot.
  FAN_ROW_TEXTS *T = &Data->Rows[Data->RowCount];
  INT32 Selected = 0;
  if (!LoadRowTexts(Fan, Row, T, &Selected)) return NULL;
  // The box gets the addresses of strings in the slot, not strings of its own making; that ties
  // the slot's lifetime to the box. Id comes from the caller because SpecialRow is recorded after
  // this call, so RowWindowId couldn't name the window yet.
  GUI_WINDOW *Box = CreateLabeledComboBox(Id, Page, (GUI_TEXT_REF)(UINTN)T->Prompt, X, Y, Width, Width / 4, T->Item,
                                          (INT32)T->Count, Selected);
  if (Box == NULL) {
    DEBUG((DEBUG_ERROR, "FanPage: row %d of fan %x not created\n", Row, Fan->FormId));
    return NULL;
  }
  Data->RowCount++;
  ReadableText(Box);
  return Box;
}

// Enabled unless grayed, shown unless hidden, for every option row of the selected fan.
VOID RefreshRows(GUI_WINDOW *Page, FAN_PAGE_WINDOW *Data) {
  FAN_PAGE_ENTRY *Fan = SelectedEntry(Data);
  if (Fan == NULL || !Fan->HasPage) return;
  for (UINT32 i = 0; i < Data->RowCount; i++) {
    const UINT32 Row = Data->Rows[i].Row;
    GUI_WINDOW *W = FindChild(Page, RowWindowId(Data, Row));
    SETUP_ITEM_INFO Info;
    if (W == NULL || EFI_ERROR(GetItemInfo(RowKey(Fan, Row), &Info))) continue;
    // The two hidden flags act differently: HIDDEN disables the box here, HIDDEN2 takes it off the
    // screen. An option row that is already HIDDEN while SelectFan builds the page gets no box at
    // all.
    EnableWindow(W, (Info.Flags & (SETUP_ITEM_FLAG_GRAYED | SETUP_ITEM_FLAG_HIDDEN)) == 0);
    ShowWindow(W, (Info.Flags & SETUP_ITEM_FLAG_HIDDEN2) == 0);
    // A one-of row shows the option the question holds now (changed elsewhere, e.g. by a
    // copy to this fan); the box takes it without telling the page, so nothing is written.
    SETUP_ITEM_VALUE Value;
    // Numeric rows are passed over because their Current is a number and not a list position, so
    // it can't be compared with the box's value.
    if (Data->Rows[i].Numeric || EFI_ERROR(GetItemValue(RowKey(Fan, Row), &Value, FALSE))) continue;
    // Taken out before FreeItemValue, so that nothing is read from Value after its release.
    const UINT64 Current = Value.Current;
    FreeItemValue(&Value);
    if (Current < Data->Rows[i].Count && Current != W->Value) {
      W->Value = Current;
      SendMessage(W, GUI_MSG_LIST_SELECT, Current, 0);
      InvalidateRect(W, NULL, FALSE);
    }
  }
}

// Clears what belongs to one fan and leaves the list, the page buttons and the read-out page's
// windows. Boxes go before RowCount is reset, since they were created over the texts in those
// slots.
VOID RemoveFanRows(GUI_WINDOW *Page, FAN_PAGE_WINDOW *Data) {
  // Covers 0xB0005000 to 0xB00050FF: both read-outs above the curve, the mode box at 0xB0005004
  // and the plain option rows. The special rows begin at 0xB0005100, just past the end, and are
  // therefore named separately.
  for (UINT32 Id = FAN_ROW_ID_BASE; Id < FAN_ROW_ID_BASE + 0x100; Id++) {
    GUI_WINDOW *W = FindChild(Page, Id);
    if (W != NULL) DestroyWindow(W);
  }
  constexpr UINT32 Others[] = {FAN_SPECIAL_ROW_ID, FAN_SPECIAL_ROW_ID + 1, FAN_CURVE_EDITOR_ID};
  for (UINT32 Id : Others) {
    GUI_WINDOW *W = FindChild(Page, Id);
    if (W != NULL) DestroyWindow(W);
  }
  Data->RowCount = 0;
  for (UINT32 &Special : Data->SpecialRow) Special = NO_ROW;
  Data->Row3Shown = FALSE;
}

// A missing accessor and a failed read both count as manual mode. Mode is set again after a
// failure because the call may have written to it.
UINT64 ModeOf(FAN_PAGE_ENTRY *Fan) {
  UINT64 Mode = FAN_MODE_MANUAL;
  if (gFanModeAccess.Get == NULL || EFI_ERROR(gFanModeAccess.Get(Fan, &Mode))) Mode = FAN_MODE_MANUAL;
  return Mode;
}

// The selected fan's mode box, option rows, curve editor and read-outs.
VOID SelectFan(GUI_WINDOW *Page, FAN_PAGE_WINDOW *Data, UINT32 Index) {
  // An index past the fans changes nothing, so a page without fans keeps its list and buttons. The
  // index already selected is accepted and rebuilds the view, which FanProfileLoaded relies on.
  if (Index >= Data->Page.Fans) return;
  // The new fan's windows take the same ids and the same slots in Rows, so the old ones must be
  // gone first.
  RemoveFanRows(Page, Data);
  Data->Page.Selected = Index;
  FAN_PAGE_ENTRY *Fan = SelectedEntry(Data);
  const FAN_PAGE_GRID &G = Data->Grid;
  const UINT64 Mode = ModeOf(Fan);
  // May come back NULL, for instance for a fan without an engine page; the box's position is
  // fixed, so the rows below are laid out the same either way.
  GUI_WINDOW *ModeBox = CreateRow(Page, Data, FAN_PAGE_MODE_ROW, FAN_MODE_BOX_ID, G.X[2] + ScaleX(24), G.Y[1] + ScaleY(24),
                                  G.X[3] - G.X[2] - ScaleX(48));
  // The first option row starts 24 + 36 + 12 = 72 units below the panel's top edge: at 260 in the
  // styled grid, where that edge is 188.
  INT32 Y = G.Y[1] + ScaleY(24 + ROW_HEIGHT + ROW_GAP);
  for (UINT32 Row = FAN_FIRST_OPTION_ROW; Fan->HasPage && Row < Fan->Questions; Row++) {
    SETUP_ITEM_INFO Info;
    // Skipped rows leave no gap, because Y moves on after a box has been created and not before.
    if (EFI_ERROR(GetItemInfo(RowKey(Fan, Row), &Info)) || (Info.Flags & SETUP_ITEM_FLAG_HIDDEN) != 0) continue;
    const UINT32 Special = SpecialRowId(Info.PromptId);
    // Each special id can stand for one row. If a window with the id exists, an earlier row took
    // it; a second one would make FindChild and the value notices ambiguous.
    if (Special != 0 && FindChild(Page, Special) != NULL) {
      DEBUG((DEBUG_ERROR, "FanPage: row %d of fan %x names special row %x a second time\n", Row, Fan->FormId, Special));
      continue;
    }
    GUI_WINDOW *W = CreateRow(Page, Data, Row, Special != 0 ? Special : FAN_ROW_ID_BASE + Row, G.X[2] + ScaleX(24), Y,
                              G.X[3] - G.X[2] - ScaleX(48));
    if (W == NULL) continue;
    // Recorded so that a notice from window 0xB0005100 or 0xB0005101 can be led back to its row,
    // and so that RefreshRows finds the window.
    if (Special != 0) Data->SpecialRow[Special - FAN_SPECIAL_ROW_ID] = Row;
    if ((Info.Flags & SETUP_ITEM_FLAG_GRAYED) != 0) EnableWindow(W, FALSE);
    // Uses the box's real bottom edge rather than ROW_HEIGHT, so a box that came out taller isn't
    // overlapped by the next.
    Y = W->Rect.Bottom + ScaleY(ROW_GAP);
  }
  // Runs before the editor is built. After FanProfileLoaded has zeroed the cache, this is where it
  // is filled again for a fan in manual mode.
  if (Mode == FAN_MODE_MANUAL) ReadFanCurve(Fan->FormId, &Fan->Cache);
  // The model is the single one inside Data, so there can be just one editor at a time;
  // RemoveFanRows has already destroyed the previous fan's.
  GUI_WINDOW *Editor = CreateFanCurveEditor(Page, G.X[1] + ScaleX(24), G.Y[1], G.X[2] - G.X[1] - ScaleX(48), G.Y[5] - G.Y[1],
                                            &Data->Editor, (UINT32)Mode, Fan->FormId);
  // The editor decides whether the mode box can be seen: an answer of 0 hides it. That is why the
  // box is made first but shown or hidden here.
  if (ModeBox != NULL && Editor != NULL) ShowWindow(ModeBox, SendMessage(Editor, FAN_EDITOR_MSG_GET_ABSOLUTE, 0, 0) != 0);
  // The fan's two read-outs above the curve: its speed, and the selectable one.
  if (Fan->HasPage && Fan->Questions > 1) {
    // The first as wide as its prompt and a value need, leaving at least 192 units to the second.
    const INT32 Total = G.X[2] - G.X[1] - ScaleX(48), Gap = ScaleX(8);
    CHAR16 Prompt[FAN_TITLE_CHARS] = {};
    FanQuestionPrompt(RowKey(Fan, 0), Prompt, FAN_TITLE_CHARS);
    GUI_FONT Font = MakeFont(ScaleY(TEXT_SIZE), COLOUR_TEXT);
    INT32 Size[2];
    MeasureInFont(Prompt, &Font, Size);
    // 216 units besides the prompt. In the styled grid at one pixel per unit Total is 912, so a
    // 120-pixel prompt gives a first read-out of 336 and leaves 912 - 336 - 8 = 568 for the
    // second.
    INT32 First = Size[0] + ScaleX(4 * 8 + 40 + 144);
    // In the same example the first can't grow beyond 912 - 8 - 192 = 712, however long the prompt
    // is.
    if (First > Total - Gap - ScaleX(192)) First = Total - Gap - ScaleX(192);
    const INT32 X = G.X[1] + ScaleX(24), Y0 = G.Y[0] + ScaleY(4);
    // Goes through the page's own message, so FanPageProc has the one place that creates the speed
    // read-out. Each number is masked to 16 bits to keep it out of its neighbour's half: x 384 and
    // y 128 travel as 0x00800180.
    SendMessage(Page, FAN_PAGE_MSG_SPEED_READOUT, (UINT64)(X & 0xFFFF) | (UINT64)(Y0 & 0xFFFF) << 16,
                (UINT64)(First & 0xFFFF) | (UINT64)(ScaleY(40) & 0xFFFF) << 16);
    GUI_WINDOW *Selectable =
        CreateSensorReadout(FAN_ROW_ID_BASE + 1, Page, GUI_CLASS_SELECTABLE_SENSOR_READOUT, G.X[1] + ScaleX(24) + First + Gap,
                            G.Y[0] + ScaleY(4), Total - First - Gap, ScaleY(40), RowKey(Fan, 1), READOUT_IMAGE_SELECTABLE);
    // The read-out keeps its selected state in UserData. A change by the user comes back as
    // GUI_MSG_CHILD_USER_DATA_CHANGED and is stored for the selected fan.
    if (Selectable != NULL) Selectable->UserData = FanReadoutSelected(Index) ? 1 : 0;
  }
  // The box starts 72 units into the panel because PaintFanPage draws the row's icon at 24.
  // Row3Shown follows the box, so there is no icon without one.
  if (Fan->HasPage && Fan->Questions > FAN_ROW_3) {
    Data->Row3Shown = CreateRow(Page, Data, FAN_ROW_3, FAN_ROW_ID_BASE + FAN_ROW_3, G.X[2] + ScaleX(72), G.Y[2] + ScaleY(24),
                                G.X[3] - G.X[2] - ScaleX(96)) != NULL;
  }
  GUI_WINDOW *List = FindChild(Page, FAN_LIST_ID);
  // The focus may have been on one of the windows destroyed above, so it is given to a window that
  // survives the change of fan.
  if (List != NULL) SetFocus(List);
  GUI_WINDOW *TuneAll = FindChild(Page, FAN_TUNE_ALL_ID);
  // One bit per fan index: a mask of 0x4 hides the button while the third fan is shown.
  if (TuneAll != NULL) ShowWindow(TuneAll, (Data->Page.NoTuneAllMask & (1u << Index)) == 0);
  // Posted, not sent, so the rows are refreshed after this rebuild has returned. FanPageProc
  // answers it by posting GUI_MSG_TEXTS_CHANGED, which runs RefreshRows.
  PostMessage(Page, GUI_MSG_REFRESH_TEXTS, 0, 0);
  InvalidateRect(Page, NULL, FALSE);
}

// The mode box chose option Index: the fan's curve as the new mode asks.
VOID OnModeChosen(GUI_WINDOW *Page, FAN_PAGE_WINDOW *Data, UINT32 Index) {
  FAN_ROW_TEXTS *T = RowTexts(Data, FAN_PAGE_MODE_ROW);
  if (T == NULL || Index >= T->Count) return;
  // The box reports a list position; the mode is the option's value at that position. Unlike
  // OnRowChosen, this path leaves the change to FanPageModeChanged and doesn't write the question
  // itself.
  const UINT64 NewMode = T->OptionValue[Index];
  GUI_WINDOW *Byte6Row = FindChild(Page, FAN_ROW_ID_BASE + FAN_ROW_BYTE6);
  // The window's value is the option's position in the list, as in RefreshRows.
  const UINT32 Byte6 = Byte6Row != NULL ? (UINT32)Byte6Row->Value : BYTE6_WITHOUT_ROW;
  EFI_STATUS Status = FanPageModeChanged(&Data->Page, NewMode, Byte6);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanPage: switching the mode to %ld failed: %r\n", NewMode, Status));
  }
  GUI_WINDOW *Editor = FindChild(Page, FAN_CURVE_EDITOR_ID);
  if (Editor != NULL) SendMessage(Editor, FAN_EDITOR_MSG_SET_MODE, NewMode, 0);
}

// An option row chose option Index: the question takes it, rows 5 and 6 reach the curve, and
// the second special row on any other row sets the editor's step drawing.
VOID OnRowChosen(GUI_WINDOW *Page, FAN_PAGE_WINDOW *Data, UINT32 Row, UINT32 Index) {
  FAN_PAGE_ENTRY *Fan = SelectedEntry(Data);
  FAN_ROW_TEXTS *T = RowTexts(Data, Row);
  if (Fan == NULL || T == NULL || Index >= T->Count) return;
  SETUP_ITEM_VALUE Value;
  // The question is read first so that Value is complete; then just Current is replaced and the
  // whole is written back.
  EFI_STATUS Status = GetItemValue(RowKey(Fan, Row), &Value, FALSE);
  if (!EFI_ERROR(Status)) {
    // Position 8 of a numeric row running from 20 in steps of 5 writes 60; position 8 of a one-of
    // row writes 8.
    Value.Current = T->Numeric ? T->OptionValue[Index] : Index;
    Status = SetItemValue(NULL, &Value);
    FreeItemValue(&Value);
  }
  // When the question didn't take the value, the function stops here, so that the curve doesn't
  // follow a setting the engine doesn't hold.
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanPage: row %d of fan %x not written: %r\n", Row, Fan->FormId, Status));
    return;
  }
  Status = FanPageRowChanged(&Data->Page, Row, Index, T->OptionValue[Index]);
  // EFI_UNSUPPORTED means that the row has no part in the curve. It is an ordinary answer, so it
  // isn't logged, and the test below uses it to give the second special row its other meaning.
  if (EFI_ERROR(Status) && Status != EFI_UNSUPPORTED) {
    DEBUG((DEBUG_ERROR, "FanPage: the curve of fan %x not written after row %d: %r\n", Fan->FormId, Row, Status));
  }
  GUI_WINDOW *Editor = FindChild(Page, FAN_CURVE_EDITOR_ID);
  if (Status == EFI_UNSUPPORTED && Data->SpecialRow[1] == Row && Editor != NULL) {
    SendMessage(Editor, FAN_EDITOR_MSG_SET_STEP, T->OptionValue[Index], 0);
  }
  // One question's new value may gray or hide others, so every option row is looked at again.
  PostMessage(Page, GUI_MSG_REFRESH_TEXTS, 0, 0);
}

// The fan list, the page buttons and the read-out page's read-outs.
VOID BuildFanPage(GUI_WINDOW *Page, FAN_PAGE_WINDOW *Data) {
  const FAN_PAGE_GRID &Design = gThemeIdOver20 ? mStyledGrid : mPlainGrid;
  // Scaled once here; the layout and paint code then take pixels from Data->Grid and scale just
  // their own offsets.
  for (INT32 i = 0; i < 4; i++) Data->Grid.X[i] = ScaleX(Design.X[i]);
  for (INT32 i = 0; i < 6; i++) Data->Grid.Y[i] = ScaleY(Design.Y[i]);
  // The zeroed state would claim row 0 for both special windows. This has to come before anything
  // asks RowWindowId.
  for (UINT32 &Special : Data->SpecialRow) Special = NO_ROW;
  const FAN_PAGE_GRID &G = Data->Grid;
  UINT64 Items[FAN_PAGE_LIST_MAX];
  for (UINT32 i = 0; i < Data->Page.Fans; i++) {
    LoadTitle(Data, i);
    // The list is handed addresses of the titles inside Data, not of locals.
    Items[i] = (UINT64)(UINTN)Data->TitleRef[i];
  }
  GUI_WINDOW *List = CreateListBox(FAN_LIST_ID, Page, G.X[0] + ScaleX(24), G.Y[1] + ScaleY(24), G.X[1] - G.X[0] - ScaleX(48),
                                   G.Y[4] - G.Y[1] - ScaleY(48), Items, (INT32)Data->Page.Fans);
  if (List == NULL) {
    DEBUG((DEBUG_ERROR, "FanPage: the fan list was not created\n"));
  } else {
    // Needed because GUI_MSG_ACTIVATE and SelectFan both put the focus on this list.
    List->Flags |= GUI_WINDOW_FLAG_FOCUSABLE;
    // Selected, hovered, normal and pressed rows.
    SendMessage4(List, GUI_MSG_LIST_SET_COLOURS, COLOUR_FAN_SELECTED, COLOUR_GRID, COLOUR_PANEL, COLOUR_PANEL);
    SetSkinColour(List, GUI_SKIN_STATE_ALL, GuiSkinText, COLOUR_TEXT);
    SendMessage(List, GUI_MSG_LIST_SELECT, 0, 0);
  }
  // "TUNE ALL", save and load: in the left column of the plain layout, along the bottom else.
  constexpr UINT32 Ids[3] = {FAN_TUNE_ALL_ID, FAN_SAVE_PROFILE_ID, FAN_LOAD_PROFILE_ID};
  constexpr GUI_TEXT_REF Texts[3] = {0xF802B, 0xF8024, 0xF8025};
  struct PLACE {
    INT32 X, Y, Width, Height;
  } Place[3];
  if (gThemeIdOver30) {
    Place[0] = {ScaleX(40), ScaleY(952), ScaleX(280), ScaleY(44)};
    // Right-aligned pair: with the last column edge at 1880 this button starts at 1680 and the
    // next at 1472, which ends at 1672 and leaves 8 units between them.
    Place[1] = {G.X[3] - ScaleX(200), ScaleY(952), ScaleX(200), ScaleY(44)};
    Place[2] = {G.X[3] - ScaleX(408), ScaleY(952), ScaleX(200), ScaleY(44)};
  } else if (gThemeIdOver20) {
    Place[0] = {ScaleX(40), ScaleY(952), ScaleX(280), ScaleY(44)};
    // Load starts at 24 and is 184 wide, so it ends at 208 and save follows at 216, again with 8
    // units between.
    Place[1] = {G.X[2] + ScaleX(216), ScaleY(952), ScaleX(184), ScaleY(44)};
    Place[2] = {G.X[2] + ScaleX(24), ScaleY(952), ScaleX(184), ScaleY(44)};
  } else {
    const INT32 X = G.X[0] + ScaleX(24), W = G.X[1] - G.X[0] - ScaleX(48), H = ScaleY(32);
    Place[0] = {X, G.Y[0] + ScaleY(12), W, H};
    // Both are measured up from the grid's last edge: at 990, save spans 902 to 934 and load 958
    // to 990.
    Place[1] = {X, G.Y[5] - ScaleY(32 + 56), W, H};
    Place[2] = {X, G.Y[5] - ScaleY(32), W, H};
  }
  for (UINT32 i = 0; i < 3; i++) {
    CreateFanPageButton(Ids[i], Page, Place[i].X, Place[i].Y, Place[i].Width, Place[i].Height,
                        Texts[i]);
  }
  // The list entry after the fans is the read-out page: its questions in two columns, or in
  // one where a prompt and its value need more than a column and the rows fit under each other.
  const FAN_PAGE_ENTRY *Readouts = Data->Page.Entries > Data->Page.Fans ? &Data->Page.Entry[Data->Page.Fans] : NULL;
  // At most 16 read-outs; without an engine page the count is 0, and nothing below then touches
  // Readouts.
  const UINT32 Count = Readouts != NULL && Readouts->HasPage ? (Readouts->Questions < 16 ? Readouts->Questions : 16) : 0;
  UINT32 Columns = 2;
  INT32 Column = (G.X[3] - G.X[2]) / 2;
  // Styled grid at one pixel per unit: a column is 280 wide and the height left is 1008 - 572 - 24
  // = 412. Up to 8 rows of 48 fit, so 8 read-outs go into one column once the widest needs more
  // than 244. With 9 the two columns stay, whatever the texts need.
  if ((INT32)Count * ScaleY(READOUT_ROW) <= G.Y[5] - G.Y[3] - ScaleY(24) && ReadoutsNeed(Readouts, Count) > Column - ScaleX(36)) {
    Columns = 1;
    Column = G.X[3] - G.X[2];
  }
  for (UINT32 j = 0; j < Count; j++) {
    // Two columns are filled across, not down: read-out 3 lands in the right column of the second
    // row.
    CreateSensorReadout(FAN_READOUT_PAGE_ID_BASE + j, Page, GUI_CLASS_SENSOR_VALUE_READOUT,
                        G.X[2] + ScaleX(12) + (INT32)(j % Columns) * Column,
                        G.Y[3] + ScaleY(24) + (INT32)(j / Columns) * ScaleY(READOUT_ROW), Column - ScaleX(36), ScaleY(31),
                        RowKey(Readouts, j), 0);
  }
  // Comes last because SelectFan looks up the list and the "TUNE ALL" button by id.
  SelectFan(Page, Data, 0);
}

// Draws the frame, the panels and the lines; the child windows draw themselves. A page left
// without state after a failed create still gets its frame.
VOID PaintFanPage(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) {
  const FAN_PAGE_WINDOW *Data = StateOf<FAN_PAGE_WINDOW>(Window);
  PaintPageFrame(Pc, Window);
  if (Data == NULL) return;
  const FAN_PAGE_GRID &G = Data->Grid;
  // Four edges bound three stacked panels, each 4 units inside its pair of edges so that the
  // dividing lines drawn later stay visible.
  const INT32 Rows[4] = {G.Y[1], G.Y[2], G.Y[3], G.Y[4]};
  for (INT32 i = 0; i < 3; i++) {
    GUI_RECT Panel = {G.X[2] + ScaleX(8), Rows[i] + ScaleY(4), G.X[3], Rows[i + 1] - ScaleY(4)};
    FillRect(Pc, &Panel, COLOUR_PANEL);
    FrameRect(Pc, &Panel, COLOUR_GRID);
  }
  GUI_RECT Box = ClientBox(Window);
  DrawLine(Pc, G.X[1], G.Y[1], G.X[1], Box.Bottom - ScaleY(40), COLOUR_GRID);
  DrawLine(Pc, G.X[2], G.Y[1], G.X[2], Box.Bottom - ScaleY(40), COLOUR_GRID);
  DrawLine(Pc, G.X[2], G.Y[2], G.X[3], G.Y[2], COLOUR_GRID);
  DrawLine(Pc, G.X[2], G.Y[3], G.X[3], G.Y[3], COLOUR_GRID);
  GUI_IMAGE *Row3Icon = Data->Row3Shown ? GetThemeImage(ROW_3_IMAGE) : NULL;
  if (Row3Icon != NULL) DrawImage(Pc, Row3Icon, G.X[2] + ScaleX(24), G.Y[2] + ScaleY(24), GUI_ROP_BLEND);
}

// The selectable read-out goes 8 units right of the speed read-out, and the page is redrawn.
VOID PlaceSecondReadout(GUI_WINDOW *Page) {
  GUI_WINDOW *Speed = FindChild(Page, FAN_ROW_ID_BASE), *Second = FindChild(Page, FAN_ROW_ID_BASE + 1);
  if (Speed != NULL && Second != NULL) {
    // Just the left edge is new; top and size are kept. Called at idle after
    // FAN_PAGE_MSG_PLACE_READOUTS, and reads the speed read-out's right edge as it is by then.
    INT32 At[2] = {Speed->Rect.Right + ScaleX(READOUT_GAP), Second->Rect.Top};
    INT32 Size[2] = {Second->Rect.Right - Second->Rect.Left, Second->Rect.Bottom - Second->Rect.Top};
    SetWindowPos(Second, NULL, At, Size);
  }
  InvalidateRect(Page, NULL, FALSE);
}

// A profile was loaded: the selected fan's cached manual curve goes and its view is rebuilt.
VOID FanProfileLoaded() {
  GUI_WINDOW *Page = gRootWindow != NULL ? FindChild(gRootWindow, FAN_PAGE_ID) : NULL;
  FAN_PAGE_WINDOW *Data = StateOf<FAN_PAGE_WINDOW>(Page);
  if (Data == NULL || Data->Page.Selected >= Data->Page.Fans) return;
  // Without this the curve cached before the load could still be used. SelectFan then reads the
  // curve again if the fan is in manual mode.
  ZeroMem(&Data->Page.Entry[Data->Page.Selected].Cache, sizeof(FAN_CURVE_RECORD));
  SelectFan(Page, Data, Data->Page.Selected);
}

VOID OpenApplyTo(GUI_WINDOW *Window, FAN_PAGE_WINDOW *Data) {
  if (Data->Page.Fans == 0) return;
  // The selected fan is listed too; copying skips it.
  RunApplyToDialog(Window, Data->TitleRef, Data->Page.Fans, Data->Page.NoTuneAllMask);
}

// Everything the fan page does starts here: creation, notices from its children, keys and its
// private messages. Data is NULL before GUI_MSG_CREATE and after a failed allocation, so the cases
// that use it test it first.
UINT64 EFIAPI FanPageProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  FAN_PAGE_WINDOW *Data = StateOf<FAN_PAGE_WINDOW>(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      Data = NewState<FAN_PAGE_WINDOW>(Window);
      if (Data == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      if (EFI_ERROR(FanPageLoadList(&Data->Page))) {
        DEBUG((DEBUG_ERROR, "FanPage: no fans to show\n"));
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      BuildFanPage(Window, Data);
      // Set after the build, because the callback rebuilds the view and needs a finished page; the
      // destroy case takes it away again.
      gFanProfileLoaded = FanProfileLoaded;
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_ACTIVATE: {
      GUI_WINDOW *List = FindChild(Window, FAN_LIST_ID);
      if (List == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      SetFocus(List);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_DESTROY: {
      GUI_WINDOW *Editor = FindChild(Window, FAN_CURVE_EDITOR_ID);
      // The editor works on the model inside this page's state. Its link is cut before FreeState
      // releases that memory, so the editor window can't reach the model through it when its own
      // turn to be destroyed comes.
      if (Editor != NULL) Editor->UserData = 0;
      gFanProfileLoaded = NULL;
      FreeState(Window);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_COMMAND:
      if (Data != NULL && Message->Param1 == FAN_TUNE_ALL_ID) {
        OpenApplyTo(Window, Data);
        return AnswerWith(Message, 0);
      }
      if (Message->Param1 == FAN_SAVE_PROFILE_ID || Message->Param1 == FAN_LOAD_PROFILE_ID) {
        SaveLoadFanProfile(Message->Param1 == FAN_SAVE_PROFILE_ID);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case FAN_PAGE_MSG_APPLY:
      if (Data != NULL && EFI_ERROR(ApplySettingsToFans(&Data->Page, (UINT32)Message->Param1))) {
        DEBUG((DEBUG_ERROR, "FanPage: copying the settings to fans %x failed\n", (UINT32)Message->Param1));
      }
      return AnswerWith(Message, 0);
    case FAN_PAGE_MSG_REMOVE_ROWS:
      if (Data != NULL) RemoveFanRows(Window, Data);
      return AnswerWith(Message, 0);
    case FAN_PAGE_MSG_GRID:
      // The answer points into the page's state and is good just as long as the page lives; 0
      // means there is no grid.
      return AnswerWith(Message, Data != NULL ? (UINT64)(UINTN)&Data->Grid : 0);
    case FAN_PAGE_MSG_SPEED_READOUT: {
      FAN_PAGE_ENTRY *Fan = Data != NULL ? SelectedEntry(Data) : NULL;
      if (Fan == NULL || !Fan->HasPage || Fan->Questions == 0) {
        DEBUG((DEBUG_ERROR, "FanPage: no fan question for the speed read-out\n"));
        return AnswerWith(Message, EFI_NOT_FOUND);
      }
      // The message may arrive more than once, and FindChild needs the id to be unique, so the
      // earlier read-out goes first.
      GUI_WINDOW *Old = FindChild(Window, FAN_ROW_ID_BASE);
      if (Old != NULL) DestroyWindow(Old);
      const UINT64 P1 = Message->Param1, P2 = Message->Param2;
      // The position passes through INT16 so that a negative x or y sent in 16 bits gets its sign
      // back; width and height are taken as unsigned.
      GUI_WINDOW *Speed = CreateSensorReadout(FAN_ROW_ID_BASE, Window, GUI_CLASS_SENSOR_VALUE_READOUT, (INT16)(P1 & 0xFFFF),
                                              (INT16)((P1 >> 16) & 0xFFFF), (INT32)(P2 & 0xFFFF), (INT32)((P2 >> 16) & 0xFFFF),
                                              RowKey(Fan, 0), READOUT_IMAGE_SPEED);
      return AnswerWith(Message, Speed != NULL ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES);
    }
    case FAN_PAGE_MSG_PLACE_READOUTS:
      // Only noted here, so several requests before the next idle cost one move and one redraw.
      if (Data != NULL) Data->PlaceReadouts = TRUE;
      return AnswerWith(Message, 0);
    case GUI_MSG_IDLE:
      if (Data != NULL && Data->PlaceReadouts) {
        Data->PlaceReadouts = FALSE;
        PlaceSecondReadout(Window);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_LIST_SEL_CHANGED:
      // A notice for the fan already shown is dropped; otherwise its rows and the editor would be
      // torn down and rebuilt for nothing.
      if (Data != NULL && (UINT32)Message->Param1 == FAN_LIST_ID && Message->Param2 != Data->Page.Selected) {
        SelectFan(Window, Data, (UINT32)Message->Param2);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_CHILD_VALUE_CHANGED: {
      if (Data == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      const UINT32 Id = (UINT32)Message->Param1;
      // Has to be tested before the general row range, because 0xB0005004 lies inside that range
      // and would be taken for row 4.
      if (Id == FAN_MODE_BOX_ID) {
        OnModeChosen(Window, Data, (UINT32)Message->Param2);
      } else if (Id >= FAN_SPECIAL_ROW_ID && Id < FAN_SPECIAL_ROW_ID + SPECIAL_ROWS) {
        if (Data->SpecialRow[Id - FAN_SPECIAL_ROW_ID] == NO_ROW) {
          DEBUG((DEBUG_ERROR, "FanPage: special row %x stands for no row\n", Id));
          return AnswerWith(Message, 0);
        }
        OnRowChosen(Window, Data, Data->SpecialRow[Id - FAN_SPECIAL_ROW_ID], (UINT32)Message->Param2);
      } else if (Id > FAN_ROW_ID_BASE + 1 && Id < FAN_ROW_ID_BASE + 0x100) {
        // The range leaves out the ids of rows 0 and 1, whose windows are read-outs and not
        // choices.
        OnRowChosen(Window, Data, Id - FAN_ROW_ID_BASE, (UINT32)Message->Param2);
      } else {
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_CHILD_USER_DATA_CHANGED:
      if (Data != NULL && (UINT32)Message->Param1 == FAN_ROW_ID_BASE + 1) {
        StoreFanReadoutSelection(Data->Page.Selected, Message->Param2 != 0);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_REFRESH_TEXTS:
      // Posted a second time rather than handled at once, so messages already waiting are dealt
      // with before the rows are read.
      PostMessage(Window, GUI_MSG_TEXTS_CHANGED, 0, 0);
      return AnswerWith(Message, 0);
    case GUI_MSG_TEXTS_CHANGED:
      if (Data != NULL) RefreshRows(Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY:
      if (Data != NULL && Data->Page.Fans != 0 && (Message->Param1 == u't' || Message->Param1 == u'T')) {
        OpenApplyTo(Window, Data);
        return AnswerWith(Message, 0);
      }
      if (Data != NULL && Data->Page.Fans != 0 &&
          (Message->Param1 == GUI_KEY_PAGE_UP || Message->Param1 == GUI_KEY_PAGE_DOWN)) {
        const UINT32 N = Data->Page.Fans;
        // Adding N - 1 is a step back without going below zero: with 5 fans, Page Up from 0 gives
        // (0 + 4) % 5 = 4, and Page Down from 4 gives 0.
        const UINT32 Next = (Data->Page.Selected + (Message->Param1 == GUI_KEY_PAGE_DOWN ? 1 : N - 1)) % N;
        GUI_WINDOW *List = FindChild(Window, FAN_LIST_ID);
        // Moves the list's highlight; SelectFan doesn't do that itself.
        if (List != NULL) SendMessage(List, GUI_MSG_LIST_SELECT, Next, 0);
        SelectFan(Window, Data, Next);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintFanPage);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// Answers an EFI status: already started when the page is showing, the lookup's error when there
// is no fan control, else the result of CreatePage. The lookup comes first so that no empty page
// is opened.
UINT64 OpenFanPage(GUI_MESSAGE *Message) {
  if (IsCurrent(FAN_PAGE_ID)) return EFI_ALREADY_STARTED;
  EFI_STATUS Status = LocateFanControl();
  if (EFI_ERROR(Status)) return Status;
  // The engine's title for the page; the page's menu name when the engine has none.
  return CreatePage(FAN_PAGE_ID, (const CHAR16 *)(UINTN)TextOr(FAN_PAGE_TITLE_TEXT, (const CHAR16 *)u"Aerix 6"), 0,
                    GUI_CLASS_FAN_PAGE);
}

// ---- LED page ----

constexpr INT32 LED_MODE_TEXT_CHARS = 32;
constexpr INT32 LED_SWATCH_WIDTH = 200;
constexpr INT32 LED_SWATCH_HEIGHT = 170;
// Not scaled, unlike the swatches above them, which is why BuildLedPage has to guard the distance
// between presets.
constexpr INT32 LED_PRESET_SIZE = 48, LED_PRESET_MIN_GAP = 4;  // pixels
constexpr UINT32 LED_PAGE_BACKGROUND_IMAGE = 870;
constexpr UINT32 LED_TITLE_LEFT_IMAGE = 2818;
constexpr UINT32 LED_TITLE_JOINT_IMAGE = 2819;
constexpr UINT32 LED_TITLE_RIGHT_IMAGE = 2820;
constexpr INT32 LED_TITLE_LEFT_TILES = 9;
// Panels in design units: x, y, width, height.
constexpr GUI_RECT mLedColourPanel = {72, 165, 72 + 1109, 165 + 767};
// GUI_RECT holds edges, so right and bottom are written as origin plus size: 1200 + 656 = 1856 and
// 165 + 767 = 932.
constexpr GUI_RECT mLedModePanel = {1200, 165, 1200 + 656, 165 + 767};

// The LED page's state. ModeRef points into ModeText of the same object, so it must stay where
// NewState put it.
struct LED_PAGE_WINDOW {
  LED_PAGE_STATE State;
  UINT32 PageIndex;
  BOOLEAN HasPage;     // the engine has the LED settings page
  // Set by GUI_MSG_DRAG_END and used up by the next value from the wheel or the brightness bar.
  BOOLEAN AfterDrag;   // the wheel's next pick ends a drag
  CHAR16 ModeTitle[LED_MODE_TEXT_CHARS];
  CHAR16 ModeText[LED_MODE_MAX][LED_MODE_TEXT_CHARS];
  GUI_TEXT_REF ModeRef[LED_MODE_MAX];
};

// Scales the four edges, not position and size, so rectangles that share an edge in design units
// still share it on the screen.
GUI_RECT ScaledRect(const GUI_RECT &R) { return {ScaleX(R.Left), ScaleY(R.Top), ScaleX(R.Right), ScaleY(R.Bottom)}; }

// Packs the form that the wheel and the bar exchange: hue 0x20, saturation 0xFF and brightness
// 0x80 give 0x80FF20. Each part must fit in 8 bits.
UINT32 HsvValue(const GUI_HSV &Hsv) { return Hsv.Hue | (UINT32)Hsv.Saturation << 8 | (UINT32)Hsv.Value << 16; }

// The colour question's value and the mode question's option values and texts.
VOID ReadLedQuestions(LED_PAGE_WINDOW *Data, UINT32 *Rgb, UINT8 *Modes, UINT32 *ModeCount, UINT32 *ModeIndex) {
  // Names come first as "Mode 0", "Mode 1" and so on, so every ModeRef has a text even when the
  // engine offers no page or fewer options. What can't be read later leaves these and the caller's
  // defaults standing.
  for (UINT32 i = 0; i < LED_MODE_MAX; i++) {
    UnicodeSPrint(Data->ModeText[i], sizeof(Data->ModeText[i]), (const CHAR16 *)u"Mode %d", i);
    Data->ModeRef[i] = (GUI_TEXT_REF)(UINTN)Data->ModeText[i];
  }
  StrCpyS(Data->ModeTitle, LED_MODE_TEXT_CHARS, (const CHAR16 *)u"LED Mode");
  if (!Data->HasPage) return;
  SETUP_ITEM_VALUE Value;
  // Zeroed because FreeItemValue below also runs after a failed read and must then find an empty
  // value. Question 0 of the page is the colour, question 1 the mode.
  ZeroMem(&Value, sizeof(Value));
  if (!EFI_ERROR(GetItemValue((SETUP_QUESTION_KEY)(Data->PageIndex << 16), &Value, FALSE))) *Rgb = (UINT32)Value.Current;
  FreeItemValue(&Value);
  SETUP_ITEM_INFO Info;
  const SETUP_QUESTION_KEY ModeKey = (SETUP_QUESTION_KEY)(Data->PageIndex << 16 | 1);
  if (!EFI_ERROR(GetItemInfo(ModeKey, &Info))) {
    GetItemString((EFI_STRING_ID)Info.PromptId, Data->ModeTitle, LED_MODE_TEXT_CHARS, (EFI_HII_HANDLE)(UINTN)Info.HiiHandle);
  }
  // The mode question's options: their values are what the LEDs are given.
  ZeroMem(&Value, sizeof(Value));
  if (!EFI_ERROR(GetItemValue(ModeKey, &Value, TRUE)) && Value.Array1 != 0) {
    const UINT64 *Values = (const UINT64 *)(UINTN)Value.Array1, *Texts = (const UINT64 *)(UINTN)Value.Array2;
    *ModeCount = (UINT32)(Value.Count < LED_MODE_MAX ? Value.Count : LED_MODE_MAX);
    // Both outputs stay within LED_MODE_MAX, the size of the caller's array and of ModeText.
    // Values are cut to one byte; Current, stored below, is the option's position and not its
    // value.
    for (UINT32 i = 0; i < *ModeCount; i++) {
      Modes[i] = (UINT8)Values[i];
      GetItemString((EFI_STRING_ID)Texts[i], Data->ModeText[i], LED_MODE_TEXT_CHARS, (EFI_HII_HANDLE)(UINTN)Value.HiiHandle);
    }
    *ModeIndex = (UINT32)Value.Current;
  }
  FreeItemValue(&Value);
}

// The wheel, the two swatches and the presets in the colour panel, the mode group in the
// mode panel.
VOID BuildLedPage(GUI_WINDOW *Page, LED_PAGE_WINDOW *Data) {
  const GUI_RECT Colour = ScaledRect(mLedColourPanel), Mode = ScaledRect(mLedModePanel);
  const INT32 PanelH = Colour.Bottom - Colour.Top;
  INT32 WheelX = ScaleX(388) - (LED_WHEEL_SIDE + 16);
  // The wheel keeps its 256 pixels while the panel scales. At full size it starts at 388 - 272 =
  // 116; at half size that would be 194 - 272 = -78, so it is held at 36 + 16 = 52.
  if (WheelX < Colour.Left + 16) WheelX = Colour.Left + 16;
  const INT32 WheelY = Colour.Top + (PanelH - 352) / 2;
  CreateColourWheel(Page, WheelX, WheelY, HsvValue(Data->State.Hsv));
  // The brightness bar in the room the wheel leaves below it.
  CreateBrightnessBar(Page, WheelX, WheelY + LED_WHEEL_SIDE + ScaleY(24), HsvValue(Data->State.Hsv));
  INT32 SwatchX = ScaleX(388);
  // In the same half-size case the swatches would start at 194, on top of the wheel; they are
  // moved to 52 + 256 + 12 = 320.
  if (SwatchX < WheelX + LED_WHEEL_SIDE + ScaleX(24)) SwatchX = WheelX + LED_WHEEL_SIDE + ScaleX(24);
  const INT32 SwatchW = ScaleX(LED_SWATCH_WIDTH), SwatchH = ScaleY(LED_SWATCH_HEIGHT);
  const INT32 Middle = Colour.Top + PanelH / 2;
  CreateColourSwatch(LED_CURRENT_SWATCH_ID, Page, SwatchX, Middle - SwatchH - ScaleY(8), SwatchW, SwatchH,
                     (const CHAR16 *)u"Current", Data->State.OpeningColour);
  GUI_WINDOW *New = CreateColourSwatch(LED_NEW_SWATCH_ID, Page, SwatchX, Middle + ScaleY(8), SwatchW, SwatchH,
                                       (const CHAR16 *)u"New", Data->State.Colour);
  // Uses the real bottom of the "New" swatch, with an estimate in case that swatch couldn't be
  // created.
  const INT32 PresetY = (New != NULL ? New->Rect.Bottom : Middle + SwatchH) + 16;
  // The presets keep a gap between them where the scaled swatch is narrow (smaller screens).
  INT32 Pitch = (SwatchW - 112) / 7 + LED_PRESET_SIZE;
  // A swatch 200 wide gives 88 / 7 + 48 = 60. One of 100 gives -12 / 7 + 48 = 47, less than a
  // preset's own width, so the pitch is raised to 52.
  if (Pitch < LED_PRESET_SIZE + LED_PRESET_MIN_GAP) Pitch = LED_PRESET_SIZE + LED_PRESET_MIN_GAP;
  for (UINT32 k = 0; k < LED_PRESET_COUNT; k++) {
    CreateColourPreset(k, Page, WheelX + (INT32)k * Pitch, PresetY, LED_PRESET_SIZE, gLedPresetColours[k]);
  }
  CreateLedModeGroup(Page, Mode.Left + ScaleX(64), Mode.Top + ScaleY(64 + 32), Mode.Right - Mode.Left - ScaleX(128),
                     Mode.Bottom - Mode.Top - ScaleY(160), Data->ModeRef, Data->State.ModeValue, Data->State.ModeCount,
                     Data->State.ModeIndex);
}

// The wheel, the brightness bar and "New" follow the current colour; "Current" is redrawn.
VOID ShowLedColour(GUI_WINDOW *Page, LED_PAGE_WINDOW *Data, BOOLEAN MoveWheel) {
  GUI_WINDOW *Wheel = FindChild(Page, LED_WHEEL_ID);
  // Left alone when the wheel itself reported the colour, as it already shows it; the bar and the
  // presets ask for the move.
  if (MoveWheel && Wheel != NULL) SetWindowValue(Wheel, HsvValue(Data->State.Hsv));
  GUI_WINDOW *Bar = FindChild(Page, LED_BRIGHTNESS_BAR_ID);
  if (Bar != NULL) SendMessage(Bar, LED_MSG_SET_VALUE, HsvValue(Data->State.Hsv), 0);
  GUI_WINDOW *New = FindChild(Page, LED_NEW_SWATCH_ID);
  if (New != NULL) SetWindowValue(New, Data->State.Colour);
  GUI_WINDOW *Current = FindChild(Page, LED_CURRENT_SWATCH_ID);
  if (Current != NULL && !Data->State.Dragging) InvalidateRect(Current, NULL, FALSE);
}

// Takes a new value from a child, or from a number key acting as one, lets the LED page's state
// work it out and then brings the other controls into line. Ids it doesn't know are ignored.
VOID OnLedChildValue(GUI_WINDOW *Page, LED_PAGE_WINDOW *Data, UINT32 Id, UINT64 Value) {
  if (Id == LED_WHEEL_ID || Id == LED_BRIGHTNESS_BAR_ID) {
    // The bar changes the brightness of the wheel's value; the wheel then repaints for it.
    const BOOLEAN AfterDrag = Data->AfterDrag;
    // Cleared at once so that the mark counts for one value; the next pick without a drag is then
    // an ordinary one.
    Data->AfterDrag = FALSE;
    LedWheelChanged(&Data->State, (UINT32)Value, AfterDrag);
    ShowLedColour(Page, Data, Id == LED_BRIGHTNESS_BAR_ID);
  } else if (Id == LED_MODE_GROUP_ID) {
    // Value is the option's position in the mode list, the same number that the arrow keys pass.
    LedModeChanged(&Data->State, (UINT32)Value);
  } else if (Id >= LED_PRESET_ID_BASE && Id < LED_PRESET_ID_BASE + LED_PRESET_COUNT) {
    LedPresetChanged(&Data->State, (UINT32)Value);
    ShowLedColour(Page, Data, TRUE);
  }
}

// A panel with its title bar: nine tiles of the bar's left image, its joint, tiles of its
// right image up to 32 units before the edge (a plain bar without the theme's images); the
// colour panel also gets a bottom band of the right image.
VOID PaintLedPanel(GUI_PAINT_CONTEXT *Pc, const GUI_RECT &Design, const CHAR16 *Title, BOOLEAN BottomBand) {
  GUI_RECT Panel = ScaledRect(Design);
  FillRect(Pc, &Panel, COLOUR_PANEL);
  GUI_IMAGE *Left = GetThemeImage(LED_TITLE_LEFT_IMAGE), *Joint = GetThemeImage(LED_TITLE_JOINT_IMAGE);
  GUI_IMAGE *Right = GetThemeImage(LED_TITLE_RIGHT_IMAGE);
  INT32 BarHeight = ScaleY(48);
  // The width tests matter as much as the NULL tests: the loops below advance by these widths, and
  // a width of 0 would never reach the panel's edge.
  if (Left != NULL && Joint != NULL && Right != NULL && Left->Width > 0 && Right->Width > 0) {
    INT32 X = Panel.Left;
    for (INT32 i = 0; i < LED_TITLE_LEFT_TILES; i++, X += Left->Width) DrawImage(Pc, Left, X, Panel.Top, GUI_ROP_BLEND);
    DrawImage(Pc, Joint, X, Panel.Top, GUI_ROP_BLEND);
    // The limit applies to where a tile starts, so the last one may reach past it by less than its
    // own width.
    for (X += Joint->Width; X < Panel.Right - ScaleX(32); X += Right->Width) DrawImage(Pc, Right, X, Panel.Top, GUI_ROP_BLEND);
    for (X = Panel.Left; BottomBand && X < Panel.Right; X += Right->Width) {
      DrawImage(Pc, Right, X, Panel.Bottom - Right->Height, GUI_ROP_BLEND);
    }
    // The title is centred on the bar really drawn, which has the image's height and not the
    // scaled 48.
    BarHeight = Left->Height;
  } else {
    GUI_RECT Bar = {Panel.Left, Panel.Top, Panel.Right, Panel.Top + BarHeight};
    FillRect(Pc, &Bar, COLOUR_GRID);
  }
  INT32 Size[2];
  MeasureText(Pc, Title, Size);
  DrawText(Pc, Panel.Left + ScaleX(48), Panel.Top + (BarHeight - Size[1]) / 2, Title);
}

// The page frame and the two panels; value changes count from the first paint on.
VOID PaintLedPage(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) {
  PaintPageFrameOver(Pc, Window, LED_PAGE_BACKGROUND_IMAGE);
  LED_PAGE_WINDOW *Data = StateOf<LED_PAGE_WINDOW>(Window);
  if (Data == NULL) return;
  // LedPageInit and the building of the children come before this, so values they cause are still
  // seen as unpainted.
  Data->State.Painted = TRUE;
  // Set before the panels are painted, since PaintLedPanel measures and draws the titles in the
  // context's current font.
  SetPaintFont(Pc, 0, ScaleY(TEXT_SIZE), COLOUR_TEXT);
  PaintLedPanel(Pc, mLedColourPanel, (const CHAR16 *)u"LED Color", TRUE);
  PaintLedPanel(Pc, mLedModePanel, Data->ModeTitle, FALSE);
}

// Runs the LED page from creation to write-back. The engine's questions are read once when the
// page opens and written when it closes; in between, changes go to the page's state.
UINT64 EFIAPI LedPageProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  LED_PAGE_WINDOW *Data = StateOf<LED_PAGE_WINDOW>(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      Data = NewState<LED_PAGE_WINDOW>(Window);
      if (Data == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      LED_CONTROL_PROTOCOL *Led = NULL;
      UINT16 PageId = 0;
      UINT32 Range = 0;
      // If the LED control or its page can't be found, Range stays 0 and HasPage becomes FALSE:
      // the page still opens with the defaults below, and nothing is written to the engine at the
      // end.
      if (!EFI_ERROR(LedLocate(&Led)) && !EFI_ERROR(Led->LedGetSettingsPage(&PageId))) Range = GetPageItemRange(PageId);
      Data->HasPage = Range != 0;
      Data->PageIndex = Range >> 16;
      UINT8 Modes[LED_MODE_MAX] = {0, 1, 2, 3, 4, 5, 6};
      // White and seven modes valued 0 to 6, kept wherever ReadLedQuestions finds nothing better.
      UINT32 Rgb = 0xFFFFFF, ModeCount = 7, ModeIndex = 0;
      ReadLedQuestions(Data, &Rgb, Modes, &ModeCount, &ModeIndex);
      // Must come before BuildLedPage, which takes the colours, the mode list and the selection
      // from the state.
      LedPageInit(&Data->State, Led, Rgb, Modes, ModeCount, ModeIndex);
      BuildLedPage(Window, Data);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_ACTIVATE: {
      GUI_WINDOW *Group = FindChild(Window, LED_MODE_GROUP_ID);
      // The group takes the focus so that its options can be chosen by keyboard; without it the
      // page itself does, and still handles the keys below.
      SetFocus(Group != NULL ? Group : Window);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_DESTROY:
      if (Data != NULL) {
        UINT32 Rgb = 0;
        BOOLEAN ColourChanged = LedPageWriteBack(&Data->State, &Rgb);
        // The colour when it changed, the mode option always (their callbacks run).
        for (UINT32 Row = ColourChanged ? 0 : 1; Data->HasPage && Row < 2; Row++) {
          SETUP_ITEM_VALUE Value;
          ZeroMem(&Value, sizeof(Value));
          if (!EFI_ERROR(GetItemValue((SETUP_QUESTION_KEY)(Data->PageIndex << 16 | Row), &Value, FALSE))) {
            // Row is the question's number on the page: 0 takes the colour, 1 the chosen mode's
            // position, since a one-of question's Current is a position.
            Value.Current = Row == 0 ? Rgb : Data->State.ModeIndex;
            if (EFI_ERROR(SetItemValue(NULL, &Value))) DEBUG((DEBUG_ERROR, "LedPage: writing row %d failed\n", Row));
          }
          FreeItemValue(&Value);
        }
      }
      // After the write-back, which still needs the state.
      FreeState(Window);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_CHILD_VALUE_CHANGED:
      if (Data == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      OnLedChildValue(Window, Data, (UINT32)Message->Param1, Message->Param2);
      return AnswerWith(Message, 0);
    case GUI_MSG_DRAG_BEGIN:
      // While this is set, ShowLedColour leaves out the redraw of the "Current" swatch.
      if (Data != NULL) Data->State.Dragging = TRUE;
      return AnswerWith(Message, 0);
    case GUI_MSG_DRAG_END:
      if (Data != NULL) {
        Data->State.Dragging = FALSE;
        // The value that follows the end of the drag is passed to LedWheelChanged with this mark.
        Data->AfterDrag = TRUE;
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY: {
      // Keys of the whole page: 1-8 pick a preset, Left and Right step through the modes.
      if (Data == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      const UINT32 Char = (UINT32)(Message->Param1 & 0xFFFF);
      if (Char >= u'1' && Char < u'1' + LED_PRESET_COUNT) {
        // Takes the same path as a click on the preset, so state, wheel, bar and swatch change
        // alike: "1" stands for preset 0.
        OnLedChildValue(Window, Data, LED_PRESET_ID_BASE + (Char - u'1'), gLedPresetColours[Char - u'1']);
      } else if (Message->Param1 == GUI_KEY_RIGHT || Message->Param1 == GUI_KEY_LEFT) {
        const UINT32 N = Data->State.ModeCount;
        if (N == 0) return AnswerWith(Message, 0);
        // Wraps at both ends as the fan page does: with 7 modes, Left from 0 gives (0 + 6) % 7 =
        // 6.
        const UINT32 Next = (Data->State.ModeIndex + (Message->Param1 == GUI_KEY_RIGHT ? 1 : N - 1)) % N;
        LedModeChanged(&Data->State, Next);
        GUI_WINDOW *Group = FindChild(Window, LED_MODE_GROUP_ID);
        // The state has been changed directly, so the group is told which option to show.
        if (Group != NULL) SendMessage(Group, GUI_MSG_LIST_SELECT, Next, 0);
      } else {
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintLedPage);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

UINT64 OpenLedPage(GUI_MESSAGE *Message) {
  if (IsCurrent(LED_PAGE_ID)) return EFI_ALREADY_STARTED;
  LED_CONTROL_PROTOCOL *Led = NULL;
  // Led is used here just to learn whether the control exists; the page looks it up again when it
  // is created.
  EFI_STATUS Status = LedLocate(&Led);
  if (EFI_ERROR(Status)) return Status;
  return CreatePage(LED_PAGE_ID, (const CHAR16 *)u"RGB Prismo", GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_LED_PAGE);
}

}  // namespace feature_page
}  // namespace setup_gui
