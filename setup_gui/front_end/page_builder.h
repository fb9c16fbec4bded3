// The custom page builder: runs the engine's page layout script, creates pages through the
// engine's page factory, writes the IFR opcodes of the statements it makes (the only IFR
// the setup program writes), and hands the grown page data block and offsets back.
#pragma once

#include "front_end/question_access.h"
#include "setup_gui/setup_page_factory.h"
#include "toolkit/gui_seams.h"

namespace setup_gui {

// A page record the builder hands to the engine: the 32-byte header and 514 control
// offsets.
inline constexpr UINTN BUILDER_PAGE_RECORD_SIZE = 2088;
inline constexpr UINTN BUILDER_PAGE_MAX_CONTROLS =
    (BUILDER_PAGE_RECORD_SIZE - sizeof(SETUP_PAGE_RECORD)) / sizeof(UINT32);
static_assert(BUILDER_PAGE_MAX_CONTROLS == 514);
inline constexpr UINT16 BUILDER_CUSTOM_STRING_BASE = 0xFE00;
inline constexpr UINT16 BUILDER_THEME_PROMPT = 0x0989;

// IFR encoding (opcode byte, length byte with the scope bit).
inline constexpr UINT8 IFR_SCOPE = 0x80;
inline constexpr UINT8 IFR_SUBTITLE_OP = 0x02, IFR_TEXT_OP = 0x03, IFR_ONE_OF_OP = 0x05,
                       IFR_ONE_OF_OPTION_OP = 0x09, IFR_REF_OP = 0x0F, IFR_END_OP = 0x29;
inline constexpr UINT32 BUILDER_EXEC_SIGNATURE = 0x43455845;  // "EXEC"

// The page-GUID table is the builder's (set by the first -9 record of a run).
extern BOOLEAN &gPageGuidTableCreated;
// The theme list for the theme chooser (entry = string id | theme id << 16 | 0x10000000 for
// the current theme; the caller frees *Entries); NULL: no themes.
extern decltype(GUI_SEAMS::ListThemes) &gListThemes;

// Runs the layout script. It runs once for the engine's pages: while the pages and the page
// list it built are still the engine's, a later call does nothing.
VOID BuildCustomPages();
// Appends a zeroed record of Length & 0x7F bytes (opcode and length byte set, the scope bit
// kept) to the IFR storage, which never moves while statements point into it; NULL when
// Length & 0x7F is below 2 or memory runs out.
UINT8 *AppendIfrRecord(UINT8 Opcode, UINT8 Length);
// Builds a one-of (varstore 0xF101, offset 0x0199, reset required), with one option per theme
// when Prompt is the theme prompt, and its end; the one-of's first byte. NULL for a Width
// other than 1, 2, 4 or 8, or when memory runs out.
UINT8 *BuildOneOfOpcode(UINT16 Prompt, UINT16 Help, UINT8 Width);
// The used bytes of the IFR storage's block Index; 0 past the last block.
UINTN GetIfrBlock(UINTN Index, const UINT8 **Bytes);
// Frees the IFR storage and forgets the run (the session stops).
VOID FreeCustomPages();

}  // namespace setup_gui
