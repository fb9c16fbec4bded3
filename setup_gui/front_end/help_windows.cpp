// The credits name what the build links (lodepng, FreeType, QR-Code-generator, zlib with
// minizip) with the notices their licences ask to be reproduced.
#include "front_end/help_windows.h"

#include "front_end/session.h"
#include "library/strings.h"
#include "setup_gui/setup_host_services.h"
#include "toolkit/host_services.h"
#include "toolkit/own_strings.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"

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
    {0, u"Ctrl-S", u"SPD Info", ALWAYS, VALUE_SPD_INFO},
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
  return Entry.HostValue == 0 || HostValue(Entry.HostValue) == 1;
}

UINTN ListShownLegendEntries(UINTN *Indexes) {
  UINTN Count = 0;
  for (UINTN i = 0; i < LEGEND_ENTRY_COUNT; i++) {
    if (IsLegendEntryShown(i)) {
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
    return;
  }
  gHostServices->HostSendCommand(SETUP_COMMAND_SET_LANGUAGE, Index >= 0 && Index < LanguageCount() ? (UINTN)Index : 0);
}

}  // namespace setup_gui
