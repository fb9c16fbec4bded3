// The credits name what the build links (lodepng, FreeType, QR-Code-generator, zlib with
// minizip) with the notices their licences ask to be reproduced.
#include "front_end/help_windows.h"

#include "front_end/session.h"
#include "front_end/value_popups.h"
#include "library/debug.h"
#include "library/strings.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "setup_gui/setup_host_services.h"
#include "toolkit/button.h"
#include "toolkit/control_common.h"
#include "toolkit/dialogs.h"
#include "toolkit/focus.h"
#include "toolkit/font.h"
#include "toolkit/group_box.h"
#include "toolkit/host_services.h"
#include "toolkit/image_draw.h"
#include "toolkit/image_ref.h"
#include "toolkit/message.h"
#include "toolkit/own_strings.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/qr_code.h"
#include "toolkit/raster_window.h"
#include "toolkit/region.h"
#include "toolkit/skin_button.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

namespace {

constexpr UINT8 ALWAYS = 0;
constexpr UINT16 VALUE_FAVORITES = (UINT16)SETUP_VALUE_FAVORITES_ENABLED, VALUE_VIMBO = (UINT16)SETUP_VALUE_VIMBO_PAGE,
                 VALUE_SPD_INFO = (UINT16)SETUP_VALUE_SPD_INFO_PAGE, VALUE_FAN = (UINT16)SETUP_VALUE_FAN_HOTKEY;

constexpr CHAR16 ZLIB_TERMS[] =
    u"This software is provided 'as-is', without any express or implied warranty. In no event "
    u"will the authors be held liable for any damages arising from the use of this software.\r\n"
    u"Permission is granted to anyone to use this software for any purpose, including commercial "
    u"applications, and to alter it and redistribute it freely, subject to the following "
    u"restrictions:\r\n"
    u"1. The origin of this software must not be misrepresented; you must not claim that you "
    u"wrote the original software. If you use this software in a product, an acknowledgment in "
    u"the product documentation would be appreciated but is not required.\r\n"
    u"2. Altered source versions must be plainly marked as such, and must not be misrepresented "
    u"as being the original software.\r\n"
    u"3. This notice may not be removed or altered from any source distribution.";

#define MIT_TERMS                                                                                  \
  u"Permission is hereby granted, free of charge, to any person obtaining a copy of this "         \
  u"software and associated documentation files (the \"Software\"), to deal in the Software "     \
  u"without restriction, including without limitation the rights to use, copy, modify, merge, "  \
  u"publish, distribute, sublicense, and/or sell copies of the Software, and to permit persons "  \
  u"to whom the Software is furnished to do so, subject to the following conditions:\r\n"         \
  u"The above copyright notice and this permission notice shall be included in all copies or "   \
  u"substantial portions of the Software.\r\n"                                                    \
  u"The Software is provided \"as is\", without warranty of any kind, express or implied, "       \
  u"including but not limited to the warranties of merchantability, fitness for a particular "   \
  u"purpose and noninfringement. In no event shall the authors or copyright holders be liable "  \
  u"for any claim, damages or other liability, whether in an action of contract, tort or "       \
  u"otherwise, arising from, out of or in connection with the Software or the use or other "     \
  u"dealings in the Software."

constexpr CHAR16 LODEPNG_LICENCE[] = u"LodePNG\r\nCopyright (c) 2005-2024 Lode Vandevenne\r\n";
constexpr CHAR16 ZLIB_LICENCE[] =
    u"zlib\r\nCopyright (C) 1995-2024 Jean-loup Gailly and Mark Adler\r\n"
    u"MiniZip\r\nCopyright (C) 1998-2010 Gilles Vollant, (C) 2007-2008 Even Rouault, "
    u"(C) 2009-2010 Mathias Svensson\r\n";
constexpr CHAR16 QR_LICENCE[] = u"QR Code generator library\r\nCopyright (c) Project Nayuki. (MIT License)\r\n" MIT_TERMS;
constexpr CHAR16 FREETYPE_LICENCE[] =
    u"FreeType\r\nPortions of this software are copyright (C) 2023 The FreeType Project "
    u"(www.freetype.org). All rights reserved.\r\n"
    u"FreeType is used under the terms of the FreeType License (FTL): it is distributed in the "
    u"hope that it will be useful, but \"as is\", without warranty of any kind; the authors are "
    u"not liable for any damages caused by its use. The full text is at "
    u"https://freetype.org/license.html.";

// A notice followed by the zlib licence's terms, built once.
CHAR16 mLodepngText[sizeof(LODEPNG_LICENCE) / 2 + sizeof(ZLIB_TERMS) / 2];
CHAR16 mZlibText[sizeof(ZLIB_LICENCE) / 2 + sizeof(ZLIB_TERMS) / 2];

const CHAR16 *WithZlibTerms(CHAR16 *Out, UINTN Chars, const CHAR16 *Notice) {
  if (Out[0] == 0) {
    StrCpyS(Out, Chars, Notice);
    StrCatS(Out, Chars, ZLIB_TERMS);
  }
  return Out;
}

}  // namespace

const HOTKEY_LEGEND_ENTRY gHotkeyLegend[LEGEND_ENTRY_COUNT] = {
    {0x0AF0, NULL, u"Select", ALWAYS, 0},
    {LEGEND_IMAGE_KEY | 849, NULL, u"Move Cursor", LEGEND_EASY_ONLY, 0},
    {0, u"TAB, S-TAB", u"Move Cursor Sequentially", LEGEND_EASY_ONLY, 0},
    {0x0AFE, NULL, u"Select Screen", LEGEND_ADVANCED_ONLY, 0},
    {0x0B00, NULL, u"Select Item", LEGEND_ADVANCED_ONLY, 0},
    {0, u"S-PgUp/S-PgDn", u"Page Up / Page Down", LEGEND_ADVANCED_ONLY, 0},
    {0x0B02, NULL, u"Select", LEGEND_ADVANCED_ONLY, 0},
    {0, u"+/-/PU/PD", u"Change Opt.", LEGEND_ADVANCED_ONLY, 0},
    {0, u"F1", u"Help", ALWAYS, 0},
    {0, u"F2", u"Advanced Mode", LEGEND_EASY_ONLY, 0},
    {0, u"F2", u"Easy Mode", LEGEND_ADVANCED_ONLY, 0},
    {0, u"F3", u"Save Profile", ALWAYS, 0},
    {0, u"F4", u"Load Profile", ALWAYS, 0},
    {0, u"F5", u"Previous Values", ALWAYS, 0},
    {0, u"F6", u"Aerix 6", ALWAYS, VALUE_FAN},
    {0, u"F7", u"Optimized Defaults", ALWAYS, 0},
    {0, u"F8", u"Korvo (BIOS Update Tool)", ALWAYS, 0},
    {0, u"F10", u"Save/Exit", ALWAYS, 0},
    {0, u"F11", u"Go to Favorites Page", ALWAYS, VALUE_FAVORITES},
    {0, u"Insert", u"Add/Remove Item From Favorites List", LEGEND_ADVANCED_ONLY, VALUE_FAVORITES},
    {0, u"F11", u"Go to Vimbo Page", ALWAYS, VALUE_VIMBO},
    {0, u"Insert", u"Add/Remove Item From Vimbo List", LEGEND_ADVANCED_ONLY, VALUE_VIMBO},
    {0, u"F12", u"Print Screen (FAT16/32 Format Only)", ALWAYS, 0},
    // The SPD value carries the information page and its heading: any such value opens it.
    {0, u"Ctrl-S", u"SPD Info", LEGEND_VALUE_NON_ZERO, VALUE_SPD_INFO},
    {0, u"ESC", u"Exit", ALWAYS, 0},
};

const CREDITS_ENTRY gCredits[CREDITS_ENTRY_COUNT] = {
    {u"lodepng", u"Lode Vandevenne", "https://github.com/lvandeve/lodepng", u"Zlib License", u"Not Altered", NULL},
    {u"FreeType", u"The FreeType Project", "https://freetype.org", u"FreeType License", u"Not Altered",
     FREETYPE_LICENCE},
    {u"QR-Code-generator", u"Project Nayuki", "https://www.nayuki.io/page/qr-code-generator-library",
     u"MIT License", u"Not Altered", QR_LICENCE},
    {u"zlib / minizip", u"Jean-loup Gailly, Mark Adler, Gilles Vollant", "https://zlib.net", u"Zlib License",
     u"Not Altered", NULL},
};

// The zlib-licensed entries carry the shared terms after their own notice.
const CHAR16 *CreditsLicenceText(UINTN Index) {
  switch (Index) {
    case 0:
      return WithZlibTerms(mLodepngText, sizeof(mLodepngText) / 2, LODEPNG_LICENCE);
    case 3:
      return WithZlibTerms(mZlibText, sizeof(mZlibText) / 2, ZLIB_LICENCE);
    default:
      return Index < CREDITS_ENTRY_COUNT ? gCredits[Index].LicenceText : NULL;
  }
}

BOOLEAN IsLegendEntryShown(UINTN Index) {
  if (Index >= LEGEND_ENTRY_COUNT) {
    return FALSE;
  }
  const HOTKEY_LEGEND_ENTRY &Entry = gHotkeyLegend[Index];
  const BOOLEAN Advanced = gAdvancedFrame != NULL && IsWindowVisible(gAdvancedFrame);
  if (((Entry.Flags & LEGEND_ADVANCED_ONLY) != 0 && !Advanced) || ((Entry.Flags & LEGEND_EASY_ONLY) != 0 && Advanced)) {
    return FALSE;
  }
  if (Entry.HostValue == 0) {
    return TRUE;
  }
  const UINTN Value = HostValue(Entry.HostValue);
  return (Entry.Flags & LEGEND_VALUE_NON_ZERO) != 0 ? Value != 0 : Value == 1;
}

namespace {

// Entry Index says what an earlier shown entry already says: the same key (as shown) and
// the same description, as when the engine names the general and the advanced "Select"
// key alike.
BOOLEAN RepeatsShownEntry(UINTN Index, const UINTN *Indexes, UINTN Count) {
  CHAR16 Key[LEGEND_KEY_CHARS + 3];
  CHAR16 Earlier[LEGEND_KEY_CHARS + 3];
  FormatLegendKey(Index, Key, ARRAY_SIZE(Key));
  const HOTKEY_LEGEND_ENTRY &Entry = gHotkeyLegend[Index];
  for (UINTN n = 0; n < Count; n++) {
    const HOTKEY_LEGEND_ENTRY &Shown = gHotkeyLegend[Indexes[n]];
    if (StrCmp(Shown.Description, Entry.Description) != 0) continue;
    FormatLegendKey(Indexes[n], Earlier, ARRAY_SIZE(Earlier));
    if (Key[0] != 0 && StrCmp(Key, Earlier) == 0) return TRUE;
  }
  return FALSE;
}

}  // namespace

UINTN ListShownLegendEntries(UINTN *Indexes) {
  UINTN Count = 0;
  for (UINTN i = 0; i < LEGEND_ENTRY_COUNT; i++) {
    if (IsLegendEntryShown(i) && !RepeatsShownEntry(i, Indexes, Count)) {
      Indexes[Count++] = i;
    }
  }
  return Count;
}

VOID FormatLegendKey(UINTN Index, CHAR16 *Out, UINTN Chars) {
  if (Chars == 0) {
    return;
  }
  Out[0] = 0;
  if (Index >= LEGEND_ENTRY_COUNT || Chars < 3) {
    return;
  }
  const HOTKEY_LEGEND_ENTRY &Entry = gHotkeyLegend[Index];
  if (Entry.KeyText != NULL) {
    UINTN Keep = Chars - 3 < LEGEND_KEY_CHARS ? Chars - 3 : LEGEND_KEY_CHARS;
    StrCpyS(Out, Chars, u"[");
    StrnCatS(Out, Chars, Entry.KeyText, Keep);
    StrCatS(Out, Chars, u"]");
  } else if ((Entry.KeyRef & LEGEND_IMAGE_KEY) != LEGEND_IMAGE_KEY) {
    GetString((UINT32)Entry.KeyRef, Out, (INT32)Chars);
  }
}

VOID LanguageButtonPosition(INT32 Index, INT32 *X, INT32 *Y) {
  *X = (Index % 3) * 195;
  *Y = 24 + (Index / 3) * 40 + 1;
}

INT32 LanguageGridHeight(INT32 Count) { return ((Count + 2) / 3) * 40 + 1; }

VOID ChooseLanguage(INT32 Index) {
  if (gHostServices == NULL || gHostServices->HostSendCommand == NULL) {
    DEBUG((DEBUG_ERROR, "language chooser: no engine to switch the language\n"));
    return;
  }
  gHostServices->HostSendCommand(SETUP_COMMAND_SET_LANGUAGE, Index >= 0 && Index < LanguageCount() ? (UINTN)Index : 0);
  // The own texts follow the engine's language from now on, and every screen shows them.
  ResetCurrentLanguageIndex();
  if (gRootWindow != NULL) PostMessage(gRootWindow, GUI_MSG_REFRESH_TEXTS, 0, 0);
}

}  // namespace setup_gui

// The windows. The legend and the credits are dialogs: the dialog base gives them their frame,
// title and place on the screen, and they paint their rows over its client area (keys at
// ScaleX(24), descriptions at ScaleX(184)). Escape or Enter closes them.
namespace setup_gui {

namespace {

constexpr INT32 ROW_HEIGHT = 40, TOP_MARGIN = 8, KEY_X = 24, DESCRIPTION_X = 184, WIDTH_EXTRA = 208;
constexpr INT32 CREDITS_TEXT_WIDTH = 200, CREDITS_GAP = 24, CREDITS_MIN_ROW = 96, CREDITS_MIN_COLUMN = 80;
constexpr UINTN KEY_CHARS = LEGEND_KEY_CHARS + 3;
constexpr UINT32 LICENCE_BUTTON_ID = 0x7800, QR_WINDOW_ID = 0x7700;
constexpr UINT32 LICENCE_BOX_FLAGS = 0x3C0000;
// The cursor keys, for an image key whose picture the theme lacks.
constexpr const CHAR16 *IMAGE_KEY_TEXT = u"[\u2190\u2191\u2192\u2193]";

struct ROW_COLOURS {
  GUI_COLOUR Odd, Even;
};

// Theme metric (18, 1) packs the odd and even row colours unless it answers 1.
ROW_COLOURS RowColours(GUI_COLOUR Fallback) {
  UINT64 Packed = GetThemeMetric(18, 1);
  if (Packed == 1) {
    return {Fallback, Fallback};
  }
  return {(GUI_COLOUR)(Packed >> 32), (GUI_COLOUR)Packed};
}

// Sizes Dialog for a client area of Width x Height and centres it, as the dialog base does.
VOID FitHelpDialog(GUI_WINDOW *Dialog, INT32 Width, INT32 Height) {
  EFI_STATUS Status = FitDialog(Dialog, (UINT64)(UINT32)Width | (UINT64)(UINT32)Height << 32);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "help windows: dialog %08x not fitted: %r\n", Dialog->Id, Status));
  }
}

GUI_RECT DialogClient(GUI_WINDOW *Dialog) {
  GUI_RECT Client = {};
  GetDialogClientRect(Dialog, &Client);
  return Client;
}

// A press of a pointer button (1 the primary, 0 the secondary, 2) on the dialog's own area,
// beside its buttons, is taken here: passed on, the default procedure would focus the dialog
// and take the focus from its buttons (the credits would then close on Enter, the language
// chooser's hint fall back to the first language).
BOOLEAN TakesBodyPress(GUI_MESSAGE *Message) {
  if (Message->Message >= GUI_MSG_BUTTON0_DOWN && Message->Message <= GUI_MSG_BUTTON0_DOWN + 2) {
    Message->Result = 0;
    return TRUE;
  }
  return FALSE;
}

// Esc or Enter that no control took closes the dialog (its destruction ends the modal loop);
// the close request goes to the dialog base.
BOOLEAN ClosesDialog(GUI_MESSAGE *Message) {
  if (Message->Message == GUI_MSG_KEY && (Message->Param1 == GUI_KEY_ESC || Message->Param1 == GUI_KEY_ENTER)) {
    CloseDialog(Message->Window);
    Message->Result = 0;
    return TRUE;
  }
  return FALSE;
}

// Rows of RowHeight from Top, across Left..Right.
VOID PaintRows(GUI_PAINT_CONTEXT *Pc, INT32 Left, INT32 Right, INT32 Top, INT32 RowHeight, UINTN Rows, ROW_COLOURS Colours) {
  for (UINTN r = 0; r < Rows; r++) {
    GUI_RECT Row = {Left, Top + (INT32)r * RowHeight, Right, Top + (INT32)(r + 1) * RowHeight};
    FillRect(Pc, &Row, r % 2 == 1 ? Colours.Odd : Colours.Even);
    if (r != 0) {
      DrawLine(Pc, Row.Left, Row.Top, Row.Right, Row.Top, GetThemeColour(42, 0, 0, 0));
    }
  }
}

UINT64 FinishPaint(GUI_PAINT_CONTEXT *Pc, GUI_MESSAGE *Message) {
  AddRegion(GUI_FLUSH_LIST, &Pc->Clip);
  EndPaint(Pc);
  Message->Result = 0;
  return 0;
}

// Window Id of ClassId on the current screen (else the root), run modally and destroyed.
EFI_STATUS RunModalWindow(UINT32 Id, INT32 X, INT32 Y, INT32 Width, INT32 Height, const CHAR16 *Title,
                          UINT16 ClassId) {
  GUI_WINDOW *Parent = gCurrentScreen != NULL ? gCurrentScreen : gRootWindow;
  GUI_WINDOW *Window = CreateWindow(Id, Parent, X, Y, Width, Height, (GUI_TEXT_REF)(UINTN)Title,
                                    GUI_WINDOW_FLAG_VISIBLE, ClassId, NULL);
  if (Window == NULL) {
    DEBUG((DEBUG_ERROR, "help windows: window %08x of class %u not created\n", Id, ClassId));
    return EFI_NOT_READY;
  }
  RunModal(Window);
  // A dialog closes itself; one whose loop ended otherwise is destroyed here.
  if (IsWindowAlive(Window)) {
    DestroyWindow(Window);
  }
  return EFI_SUCCESS;
}

UINT64 EFIAPI HotkeyLegendProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = Message->Window;
  if (ClosesDialog(Message)) {
    return 0;
  }
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      CallParentClass(GUI_CLASS_HOTKEY_LEGEND, Message);
      SelectFont(0, ScaleY(24), GetThemeColour(69, 0, 0, 0), &Window->Font);
      UINTN Rows[LEGEND_ENTRY_COUNT];
      UINTN Count = ListShownLegendEntries(Rows);
      INT32 Widest = 0;
      for (UINTN i = 0; i < Count; i++) {
        INT32 Size[2] = {0, 0};
        MeasureTextRef((GUI_TEXT_REF)(UINTN)gHotkeyLegend[Rows[i]].Description, &Window->Font, Size);
        Widest = Size[0] > Widest ? Size[0] : Widest;
      }
      FitHelpDialog(Window, Widest + ScaleX(WIDTH_EXTRA), (INT32)Count * ScaleY(ROW_HEIGHT));
      // The legend has no controls: the dialog itself takes the keys.
      DialogDataOf(Window)->FirstFocus = Window;
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_PAINT: {
      CallParentClass(GUI_CLASS_HOTKEY_LEGEND, Message);
      GUI_PAINT_CONTEXT Pc = {};
      if (!InitPaintContext(Message, &Pc)) {
        return 0;
      }
      UINTN Rows[LEGEND_ENTRY_COUNT];
      UINTN Count = ListShownLegendEntries(Rows);
      const GUI_RECT Client = DialogClient(Window);
      const INT32 Left = Client.Left, Top = Client.Top + ScaleY(TOP_MARGIN), Height = ScaleY(ROW_HEIGHT);
      PaintRows(&Pc, Left, Client.Right, Top, Height, Count, RowColours(GetThemeColour(42, 0, 0, 0)));
      for (UINTN r = 0; r < Count; r++) {
        const INT32 Y = Top + (INT32)r * Height + (Height - ScaleY(24)) / 2;
        const UINT64 KeyRef = gHotkeyLegend[Rows[r]].KeyRef;
        GUI_IMAGE *Image = (KeyRef & LEGEND_IMAGE_KEY) == LEGEND_IMAGE_KEY ? GetThemeImage((UINT32)KeyRef) : NULL;
        if (Image != NULL) {
          // An image key drawn scaled to its size, centred in the row.
          const INT32 H = ScaleY(Image->Height), RowTop = Top + (INT32)r * Height;
          GUI_RECT Box = {Left + ScaleX(KEY_X), RowTop + (Height - H) / 2, Left + ScaleX(KEY_X) + ScaleX(Image->Width),
                          RowTop + (Height - H) / 2 + H};
          GUI_RECT Whole = {0, 0, Image->Width, Image->Height};
          DrawImageRegion(&Pc, Image, &Box, &Whole, GUI_ROP_BLEND);
        } else {
          CHAR16 Key[KEY_CHARS];
          FormatLegendKey(Rows[r], Key, KEY_CHARS);
          if ((KeyRef & LEGEND_IMAGE_KEY) == LEGEND_IMAGE_KEY) {
            // The theme has no picture of the keys: their names, so the row is not blank.
            StrCpyS(Key, KEY_CHARS, IMAGE_KEY_TEXT);
          }
          SetPaintFontColour(&Pc, GetThemeColour(70, 0, 0, 0));
          DrawText(&Pc, Left + ScaleX(KEY_X), Y, Key);
        }
        SetPaintFontColour(&Pc, GetThemeColour(69, 0, 0, 0));
        DrawText(&Pc, Left + ScaleX(DESCRIPTION_X), Y, gHotkeyLegend[Rows[r]].Description);
      }
      GUI_RECT Frame = {Client.Left, Client.Top + ScaleY(TOP_MARGIN), Client.Right, Client.Bottom + ScaleY(TOP_MARGIN)};
      FrameRect(&Pc, &Frame, GetThemeColour(42, 0, 0, 0));
      return FinishPaint(&Pc, Message);
    }
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// The credits' layout: one row per entry, as tall as the tallest text block or QR code,
// and a QR column as wide as the widest code; kept in the window's class data.
struct CREDITS_LAYOUT {
  INT32 RowHeight;
  INT32 ColumnWidth;
};

CREDITS_LAYOUT *LayoutOf(GUI_WINDOW *Window) {
  return (CREDITS_LAYOUT *)GetWindowClassData(Window, GUI_CLASS_CREDITS_DIALOG);
}

// The top of row Row in the dialog's client area, whose top is ClientTop.
INT32 CreditsRowTop(const CREDITS_LAYOUT *Layout, INT32 ClientTop, UINTN Row) {
  return ClientTop + ScaleY(CREDITS_GAP) + (INT32)Row * (Layout->RowHeight + ScaleY(CREDITS_GAP));
}

UINT64 EFIAPI CreditsDialogProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = Message->Window;
  if (ClosesDialog(Message) || TakesBodyPress(Message)) {
    return 0;
  }
  CREDITS_LAYOUT *Layout = LayoutOf(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      CallParentClass(GUI_CLASS_CREDITS_DIALOG, Message);
      const GUI_RECT Client = DialogClient(Window);
      SelectFont(0, ScaleY(24), GetThemeColour(70, 0, 0, 0), &Window->Font);
      Layout->RowHeight = CREDITS_MIN_ROW;
      Layout->ColumnWidth = CREDITS_MIN_COLUMN;
      GUI_WINDOW *Codes[CREDITS_ENTRY_COUNT];
      INT32 CodeSize[CREDITS_ENTRY_COUNT][2] = {};
      INT32 LineHeight = 0;
      for (UINTN n = 0; n < CREDITS_ENTRY_COUNT; n++) {
        // Name, licence name and statement, one line each.
        INT32 Block = 0;
        const CHAR16 *Lines[] = {gCredits[n].Name, gCredits[n].LicenceName, gCredits[n].Statement};
        for (const CHAR16 *Line : Lines) {
          INT32 Size[2] = {0, 0};
          MeasureTextRef((GUI_TEXT_REF)(UINTN)Line, &Window->Font, Size);
          Block += Size[1];
          LineHeight = Size[1] > LineHeight ? Size[1] : LineHeight;
        }
        // An empty address gives no QR window; the row keeps its text.
        Codes[n] = CreateQrCodeImage(QR_WINDOW_ID + (UINT32)n, Window, 0, 0, gCredits[n].Address, CodeSize[n]);
        const INT32 Tallest = Codes[n] != NULL && CodeSize[n][1] + ScaleX(16) > Block ? CodeSize[n][1] + ScaleX(16) : Block;
        Layout->RowHeight = Tallest > Layout->RowHeight ? Tallest : Layout->RowHeight;
        if (Codes[n] != NULL && CodeSize[n][0] + ScaleX(16) > Layout->ColumnWidth) {
          Layout->ColumnWidth = CodeSize[n][0] + ScaleX(16);
        }
      }
      const INT32 CodeLeft = Client.Left + ScaleX(CREDITS_TEXT_WIDTH) + 2 * ScaleX(CREDITS_GAP);
      GUI_WINDOW *FirstButton = NULL;
      for (UINTN n = 0; n < CREDITS_ENTRY_COUNT; n++) {
        const INT32 Top = CreditsRowTop(Layout, Client.Top, n);
        if (Codes[n] != NULL) {
          INT32 Position[2] = {CodeLeft + (Layout->ColumnWidth - CodeSize[n][0]) / 2,
                               Top + (Layout->RowHeight - CodeSize[n][1]) / 2};
          SetWindowPos(Codes[n], NULL, Position, NULL);
        }
        INT32 Size[2] = {0, 0};
        MeasureTextRef((GUI_TEXT_REF)(UINTN)gCredits[n].LicenceName, &Window->Font, Size);
        // Below the name, clear of it.
        GUI_WINDOW *Button = CreateButton(LICENCE_BUTTON_ID + (UINT32)n, Window, Client.Left + ScaleX(CREDITS_GAP),
                                          Top + LineHeight + ScaleY(12), Size[0] + ScaleX(12), Size[1] + ScaleY(4),
                                          (GUI_TEXT_REF)(UINTN)gCredits[n].LicenceName);
        if (Button == NULL) {
          DEBUG((DEBUG_ERROR, "credits: licence button %u not created\n", (UINT32)n));
        }
        FrameFacelessDialogButton(Button);
        FirstButton = FirstButton == NULL ? Button : FirstButton;
      }
      FitHelpDialog(Window, Layout->ColumnWidth + 3 * ScaleX(CREDITS_GAP) + ScaleX(CREDITS_TEXT_WIDTH),
                    (INT32)CREDITS_ENTRY_COUNT * Layout->RowHeight + 5 * ScaleY(CREDITS_GAP));
      // The first licence button takes the focus when the dialog opens.
      DialogDataOf(Window)->FirstFocus = FirstButton != NULL ? FirstButton : Window;
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_COMMAND:
      if (((Message->Param1 >> 8) & 0xFF) == (LICENCE_BUTTON_ID >> 8) && (Message->Param1 & 0xFF) < CREDITS_ENTRY_COUNT) {
        if (gShowMessageBox != NULL) {
          gShowMessageBox(CreditsLicenceText((UINTN)(Message->Param1 & 0xFF)), u"License", LICENCE_BOX_FLAGS);
        }
        Message->Result = 0;
        return 0;
      }
      break;
    case GUI_MSG_PAINT: {
      CallParentClass(GUI_CLASS_CREDITS_DIALOG, Message);
      GUI_PAINT_CONTEXT Pc = {};
      if (!InitPaintContext(Message, &Pc)) {
        return 0;
      }
      const GUI_RECT Client = DialogClient(Window);
      for (UINTN n = 0; n < CREDITS_ENTRY_COUNT; n++) {
        const INT32 Top = CreditsRowTop(Layout, Client.Top, n);
        PaintRows(&Pc, Client.Left, Client.Right, Top, Layout->RowHeight, 1, RowColours(GetThemeColour(42, 0, 0, 0)));
        DrawText(&Pc, Client.Left + ScaleX(CREDITS_GAP), Top + ScaleY(8), gCredits[n].Name);
      }
      return FinishPaint(&Pc, Message);
    }
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

struct LANGUAGE_DIALOG_DATA {
  INT32 Count;
  INT32 Current;
  INT32 Shown;
};
static_assert(sizeof(LANGUAGE_DIALOG_DATA) == 12);
constexpr INT32 LANGUAGE_BUTTON_W = 194, LANGUAGE_BUTTON_H = 39;
constexpr UINT32 WELCOME_TEXT = 0xF80E0;
constexpr UINTN WELCOME_CHARS = 64;
constexpr INT32 LANGUAGE_HINT_CHARS = 128;  // 127 characters and the end
constexpr GUI_TEXT_REF GUI_TEXT_ID_MAX = 0xFFFFF;

constexpr UINT32 LANGUAGE_TEXT_ALIGN = 0x31;
constexpr INT32 LANGUAGE_ICON_X = 12, LANGUAGE_ICON_Y = 16;
constexpr INT32 LANGUAGE_HINT_HEIGHT = 48, LANGUAGE_GRID_TOP = 24;
constexpr const CHAR16 *LANGUAGE_TITLE = u"System Language";  // room below the grid for the hint (unscaled)
constexpr INT32 CURSOR_ARROW = 0;

// The text the chooser's tooltip names, in language Shown (a text pointer as it stands),
// centred across the window and in the room below the button grid.
VOID PaintLanguageHint(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window, const LANGUAGE_DIALOG_DATA *Data) {
  const GUI_TEXT_REF Ref = (GUI_TEXT_REF)(UINTN)Window->Tooltip;
  CHAR16 Hint[LANGUAGE_HINT_CHARS] = {};
  if (Ref > 0 && Ref <= GUI_TEXT_ID_MAX) {
    GetStringInLanguage(Data->Shown, (UINT32)Ref, Hint, LANGUAGE_HINT_CHARS);
  } else if (Ref != 0) {
    StrnCpyS(Hint, LANGUAGE_HINT_CHARS, (const CHAR16 *)(UINTN)Ref, LANGUAGE_HINT_CHARS - 1);
  }
  if (Hint[0] == 0) {
    return;
  }
  INT32 Size[2] = {0, 0};
  MeasureText(Pc, Hint, Size);
  const GUI_RECT Client = DialogClient(Window);
  const INT32 Width = Window->Rect.Right - Window->Rect.Left;
  // Below the last row of buttons, which begins LANGUAGE_GRID_TOP under the client top.
  const INT32 Grid = Client.Top + LANGUAGE_GRID_TOP + LanguageGridHeight(Data->Count);
  DrawText(Pc, (Width - Size[0]) / 2, Grid + (Client.Bottom - Grid - Size[1]) / 2, Hint);
}

// The buttons, one per language of the engine, three to a row over the client area; the
// dialog is fitted around the grid and the hint's room below it.
VOID MakeLanguageButtons(GUI_WINDOW *Window, LANGUAGE_DIALOG_DATA *Data) {
  const INT32 Columns = Data->Count < 3 ? (Data->Count > 0 ? Data->Count : 1) : 3;
  INT32 Right = 0, Unused = 0;
  LanguageButtonPosition(Columns - 1, &Right, &Unused);
  FitHelpDialog(Window, Right + LANGUAGE_BUTTON_W, LANGUAGE_GRID_TOP + LanguageGridHeight(Data->Count) + LANGUAGE_HINT_HEIGHT);
  const GUI_RECT Client = DialogClient(Window);
  for (INT32 i = 0; i < Data->Count; i++) {
    INT32 X, Y;
    LanguageButtonPosition(i, &X, &Y);
    CHAR16 Welcome[WELCOME_CHARS] = {};
    const SETUP_LANGUAGE_ENTRY *Entry = LanguageEntry(i);
    if (StringTableRowLength(i) > 0 || Entry == NULL || Entry->DisplayName == NULL) {
      GetStringInLanguage(i, WELCOME_TEXT, Welcome, WELCOME_CHARS);
    } else {
      // Without the own texts of that language every button would greet in English: the
      // language's own name tells them apart.
      StrnCpyS(Welcome, WELCOME_CHARS, Entry->DisplayName, WELCOME_CHARS - 1);
    }
    // Skinned buttons report focus and hover with their hint: the language to paint in.
    GUI_WINDOW *Button = CreateLanguageButton(LANGUAGE_BUTTON_ID + (UINT32)i, Window, Client.Left + X, Client.Top + Y,
                                              (GUI_TEXT_REF)(UINTN)(Welcome[0] != 0 ? Welcome : u"Welcome"));
    if (Button == NULL) {
      DEBUG((DEBUG_ERROR, "language chooser: button %d not created\n", i));
      continue;
    }
    SendMessage(Button, GUI_MSG_SET_HINT, (UINT64)i, 0);
    if (i == Data->Current) DialogDataOf(Window)->FirstFocus = Button;
  }
}

UINT64 EFIAPI LanguageDialogProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = Message->Window;
  LANGUAGE_DIALOG_DATA *Data = (LANGUAGE_DIALOG_DATA *)GetWindowClassData(Window, GUI_CLASS_LANGUAGE_DIALOG);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      CallParentClass(GUI_CLASS_LANGUAGE_DIALOG, Message);
      Data->Count = LanguageCount();
      Data->Current = Data->Shown = GetCurrentLanguageIndex();
      MakeLanguageButtons(Window, Data);
      Window->Text = (GUI_TEXT_REF)(UINTN)LANGUAGE_TITLE;
      Message->Result = 0;
      return 0;
    case GUI_MSG_SHOW_HINT:
      // Hint 0 (the pointer left a button, a button lost the focus) is the first language.
      Data->Shown = (INT32)Message->Param1 < Data->Count ? (INT32)Message->Param1 : 0;
      InvalidateRect(Window, NULL, FALSE);
      Message->Result = 0;
      return 0;
    case GUI_MSG_PAINT: {
      CallParentClass(GUI_CLASS_LANGUAGE_DIALOG, Message);
      GUI_PAINT_CONTEXT Pc = {};
      if (!InitPaintContext(Message, &Pc)) {
        return 0;
      }
      PaintLanguageHint(&Pc, Window, Data);
      return FinishPaint(&Pc, Message);
    }
    case GUI_MSG_ACTIVATE: {
      CallParentClass(GUI_CLASS_LANGUAGE_DIALOG, Message);
      GUI_WINDOW *Current = FindChild(Window, LANGUAGE_BUTTON_ID + (UINT32)Data->Current);
      if (Current != NULL) SetFocus(Current);
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_BUTTON0_DOWN:
    case GUI_MSG_BUTTON1_DOWN:
    case GUI_MSG_BUTTON0_DOWN + 2:
      TakesBodyPress(Message);  // the current language's button keeps the focus
      return 0;
    case GUI_MSG_MOUSE_ENTER:
      SetCursorShape(CURSOR_ARROW);
      Message->Result = 0;
      return 0;
    case GUI_MSG_COMMAND: {
      INT64 Index = (INT64)Message->Param1 - LANGUAGE_BUTTON_ID;
      if (Index >= 0 && Index < Data->Count) {
        ChooseLanguage((INT32)Index);
        CloseDialog(Window);  // its destruction ends the modal loop
        Message->Result = 0;
        return 0;
      }
      break;
    }
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

EFI_STATUS OpenSingleton(UINT32 Singleton, UINT32 Id, UINT16 ClassId, const CHAR16 *Title) {
  if (gRootWindow == NULL) {
    return EFI_NOT_READY;
  }
  EFI_STATUS Status = RegisterHelpWindowClasses();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (!TryEnterSingleton(Singleton)) {
    return EFI_ALREADY_STARTED;
  }
  Status = RunModalWindow(Id, 0, 0, ScaleX(487), ScaleY(243), Title, ClassId);
  LeaveSingleton(Singleton);
  return Status;
}

}  // namespace

GUI_WINDOW *CreateLanguageButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, GUI_TEXT_REF Text) {
  GUI_WINDOW *Button = CreateSkinButtonWithText(Id, Parent, X, Y, LANGUAGE_BUTTON_W, LANGUAGE_BUTTON_H, Text);
  if (Button == NULL) {
    DEBUG((DEBUG_ERROR, "language chooser: button %08x not created\n", Id));
    return NULL;
  }
  SetSkinColour(Button, GUI_SKIN_STATE_ALL, GuiSkinText, GetThemeColour(39, 0, 0, 0));
  SetSkinColour(Button, GUI_STATE_PRESSED, GuiSkinText, GetThemeColour(24, 0, 0, 0));
  SetSkinColour(Button, GUI_STATE_DISABLED, GuiSkinText, GetThemeColour(8, 0, 0, 0));
  SetSkinFrame(Button, GUI_SKIN_STATE_ALL, GetThemeColour(38, 0, 0, 0), 1);
  SetSkinFrame(Button, GUI_STATE_FOCUSED, GetThemeColour(27, 0, 0, 0), 3);
  ButtonData(Button)->Style = (ButtonData(Button)->Style & ~0xFFu) | LANGUAGE_TEXT_ALIGN;
  SkinButtonData(Button)->IconOffsetX = LANGUAGE_ICON_X;
  SkinButtonData(Button)->IconOffsetY = LANGUAGE_ICON_Y;
  return Button;
}

EFI_STATUS RegisterHelpWindowClasses() {
  const struct {
    GUI_WINDOW_PROC Proc;
    UINT16 ClassId;
    UINT16 DataSize;
    UINT16 ParentClassId;
  } Classes[] = {{HotkeyLegendProc, GUI_CLASS_HOTKEY_LEGEND, 0, GUI_CLASS_DIALOG},
                 {CreditsDialogProc, GUI_CLASS_CREDITS_DIALOG, sizeof(CREDITS_LAYOUT), GUI_CLASS_DIALOG},
                 {LanguageDialogProc, GUI_CLASS_LANGUAGE_DIALOG, sizeof(LANGUAGE_DIALOG_DATA), GUI_CLASS_DIALOG}};
  for (const auto &Class : Classes) {
    if (GetClassProc(Class.ClassId) == Class.Proc) {
      continue;
    }
    EFI_STATUS Status = RegisterClass(Class.Proc, Class.ParentClassId, Class.DataSize, Class.ClassId);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "help windows: class %u not registered: %r\n", Class.ClassId, Status));
      return Status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS OpenHotkeyLegend() {
  return OpenSingleton(LEGEND_SINGLETON, LEGEND_WINDOW_ID, GUI_CLASS_HOTKEY_LEGEND, u"General Help");
}

EFI_STATUS OpenCreditsDialog() {
  return OpenSingleton(CREDITS_SINGLETON, CREDITS_WINDOW_ID, GUI_CLASS_CREDITS_DIALOG, u"Credits");
}


}  // namespace setup_gui
