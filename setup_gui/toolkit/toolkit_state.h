// The toolkit's run-time state in one record: windows, focus and capture, classes, message
// queues, timers and loops, paint and screen buffers, fonts, skins, themes, pointer, keyboard
// and the captured console. The names the code uses (gRootWindow, mDrag, ...) are references
// to its fields, so the code reads in their terms; ResetGuiState releases what they own and
// returns every field to the value it has here. Constant tables stay with their files.
#pragma once

#include <type_traits>

#include "setup_gui/gui_types.h"
#include "setup_gui/gui_theme_protocol.h"
#include "setup_gui/pointing_device_protocol.h"
#include "setup_gui/setup_host_services.h"
#include "toolkit/add_ons.h"
#include "toolkit/api_table.h"
#include "toolkit/captured_console.h"
#include "toolkit/clock.h"
#include "toolkit/console_takeover.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/message_queue.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/question_source.h"
#include "toolkit/region.h"
#include "toolkit/timer.h"
#include "toolkit/truetype.h"
#include "toolkit/utility_table.h"
#include "toolkit/window_class.h"
#include "uefi/protocols/graphics_output.h"
#include "uefi/protocols/simple_text_in.h"
#include "uefi/protocols/simple_text_out.h"

struct FT_LibraryRec_;

namespace setup_gui {

inline constexpr UINT32 GUI_TRACKED_CELL_COUNT = 32;  // window pointers cleared on destruction
inline constexpr UINT32 GUI_SINGLETON_SLOTS = 8;
inline constexpr UINT32 GUI_LOOP_DEPTH_LIMIT = 32;
inline constexpr UINT32 GUI_STOPPABLE_LIMIT = 64;
inline constexpr UINT32 GUI_POINTER_EVENT_LIMIT = 16;
inline constexpr UINTN GUI_CONSOLE_CELLS = GUI_CONSOLE_COLUMNS * GUI_CONSOLE_ROWS;

// A window being dragged by the pointer.
struct DRAG_STATE {
  GUI_WINDOW *Window;  // tracked: a destroyed window ends the drag
  GUI_WINDOW *SavedCapture;
  INT32 GrabX;
  INT32 GrabY;
  UINT64 NextRepaintMs;
  BOOLEAN Tracked;
};

// The first click of a possible double click.
struct DOUBLE_CLICK {
  BOOLEAN Pending;
  INT32 X;
  INT32 Y;
  UINT32 Buttons;
  UINT64 TimeMs;
};

// What was in force before the console takeover's replacements, per interface they went into.
struct SAVED_CONSOLE {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Graphics;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_SET_MODE SetMode;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_BLT Blt;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE *Mode;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *ConOut;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *ConIn;
  EFI_INPUT_READ_KEY ReadKeyStroke;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *Keyboard;
  EFI_INPUT_READ_KEY_EX ReadKeyStrokeEx;
  POINTING_DEVICE_PROTOCOL *Pointer;
  VOID *PointerMembers[10];  // the replaced members, in slot order
  BOOLEAN Taken;
  BOOLEAN Installed;
};

// Header of an AllocClassInitData block; the tag sits right before the data.
struct CLASS_INIT_BLOCK {
  CLASS_INIT_BLOCK *Next;
  UINT32 Reserved;
  UINT32 Tag;
};
static_assert(sizeof(CLASS_INIT_BLOCK) == 16);

struct STRING_ROW {
  const CHAR16 **Entries;  // indexed by id; entry 0 stays NULL
  UINT32 Length;
  CHAR16 *Storage;         // the row's texts, each terminated
};

struct GUI_TOOLKIT_STATE {
  // Windows, focus, capture and the screens
  GUI_WINDOW *WindowPool = nullptr;
  GUI_WINDOW *RootWindow = nullptr;
  GUI_WINDOW *FocusWindow = nullptr;
  GUI_WINDOW *HoverWindow = nullptr;
  GUI_WINDOW *CaptureWindow = nullptr;
  GUI_WINDOW *ModalWindow = nullptr;
  GUI_WINDOW *CurrentScreen = nullptr;
  GUI_WINDOW **TrackedCells[GUI_TRACKED_CELL_COUNT] = {};
  UINT64 InvalidCallsSeen = 0;
  DRAG_STATE Drag = {};
  UINT32 SingletonIds[GUI_SINGLETON_SLOTS] = {};
  GUI_WINDOW *SingletonOwners[GUI_SINGLETON_SLOTS] = {};  // cleared by DestroyWindow
  BOOLEAN SingletonOwned[GUI_SINGLETON_SLOTS] = {};
  GUI_WINDOW *Tooltip = {};  // tracked: cleared when the bubble is destroyed
  BOOLEAN TooltipTracked = {};
  GUI_WINDOW *BusyWindow = nullptr;
  // Window classes
  GUI_CLASS_RECORD *ClassTable = nullptr;
  UINT32 ClassCount = 0;
  UINT32 ClassCapacity = 0;
  CLASS_INIT_BLOCK *InitBlocks = nullptr;  // outstanding blocks
  UINT64 InvalidClassCalls = 0;
  UINT16 LinkTextClassId = 0;
  UINT16 CloseBoxClassId = 0;
  UINT16 BackButtonClassId = 0;
  UINT16 ToggleButtonClassId = {};
  UINT16 ComboDropButtonClassId = {};
  UINT16 ScrollThumbClassId = {};
  UINT16 FileSearchClassId = 0;
  UINT16 ChoiceRowsClassId = 0;
  // Messages, timers, loops and events
  GUI_MSG_QUEUE *MessageQueues[2] = {nullptr, nullptr};
  GUI_TIMER *Timers = nullptr;
  EFI_EVENT IdleEvent = nullptr;
  UINT64 IdleInterval = 0;
  UINT64 IdleDue = 0;
  EFI_EVENT *EventArray = nullptr;
  UINTN EventArraySize = 0;
  UINT32 LoopDepth = 0;
  UINT32 HeldQuits[GUI_LOOP_DEPTH_LIMIT + 1] = {};
  VOID *Stoppable[GUI_STOPPABLE_LIMIT] = {};
  UINT64 ClockMicroseconds = 0;
  EFI_EVENT ClockTimerEvent = nullptr;
  UINT16 PmTimerPort = GUI_PM_TIMER_DEFAULT_PORT;
  UINT8 PmTimerWidth = GUI_PM_TIMER_DEFAULT_WIDTH;
  UINT32 PmTimerLastReading = 0;
  UINT64 PmTimerRemainder = 0;
  // Paint, regions and the screen buffers
  GUI_REGION_LIST PaintList = {nullptr};
  GUI_REGION_LIST FlushList = {nullptr};
  GUI_REGION *RegionPool = nullptr;
  UINT32 RegionLastTaken = GUI_REGION_POOL_SIZE - 1;
  UINT32 RegionsInUse = 0;
  GUI_PAINT_CONTEXT *PaintContextPool = nullptr;
  GUI_IMAGE *PaintSurface = nullptr;
  GUI_IMAGE *FrameImage = nullptr;
  GUI_IMAGE *CursorSaveImage = nullptr;
  UINT32 WorstFlushMs = 3;
  UINT64 ScreenArea = 2073600;
  UINT64 FlushTimeUs = 0;
  UINT64 FlushArea = 0;
  UINT64 FlushCount = 0;
  UINT64 LongestFlushUs = 0;
  // Graphics modes and scaling
  EFI_GRAPHICS_OUTPUT_PROTOCOL *GraphicsOutput = nullptr;
  GUI_RESOLUTION *ResolutionList = nullptr;
  UINT32 ResolutionCount = 0;
  UINT64 PreviousScreenSize = 0;
  UINT64 CurrentScreenSize = 0;
  BOOLEAN WideScreen = FALSE;
  UINT32 ResolutionCapacity = 0;
  UINT64 LayoutScreenSize = 0;
  INT32 ScaleScreenWidth = 0;
  INT32 ScaleScreenHeight = 0;
  // Fonts and text
  GUI_TTF_FACE PrimaryFace = {};
  GUI_TTF_FACE FallbackFace = {};
  UINT8 *GlyphCoverage = {};
  VOID **PerSizeGlyphTables = {};
  const UINT8 *BaseGlyphSet = {};
  const UINT8 *LargeGlyphSet = {};
  INT32 ListTextOffsetY = 2;
  VOID *PrimaryFontFile = {};
  VOID *FallbackFontFile = {};
  UINT8 *EnlargeScratch = {};  // MASTER x MASTER
  FT_LibraryRec_ *FontLibrary = {};
  UINT32 FontFaceCount = {};
  GUI_ADD_ON_FONT AddOnFont = {};
  GUI_ADD_ON_FONT AddOnCjkFont = {};
  GUI_IMAGE *ImageRecordTable = NULL;
  UINT32 GlyphSetCount = 0;
  UINT32 ImageRecordGlyphSets = 0;  // bit i: record-table slot i holds a decoded glyph set
  BOOLEAN TrueTypeFaceLoaded = FALSE;
  STRING_ROW *StringRows = NULL;
  INT32 StringRowCount = 0;
  INT32 EnglishStringRow = -1;
  UINT32 LargestStringRow = 0;
  INT32 LanguageIndex = -1;
  CHAR16 *NextTokenContinuation = nullptr;  // shared by every caller of NextToken
  // Skins and themes
  GUI_SKIN *SkinTable = {};
  UINT32 SkinCapacity = {};
  UINT32 SkinCount = {};
  GUI_THEME_PROTOCOL *ActiveTheme = NULL;
  GUI_THEME_PROTOCOL *OemPlugin = NULL;
  BOOLEAN ThemeIdUnder21 = FALSE;
  BOOLEAN ThemeIdOver20 = FALSE;
  BOOLEAN ThemeIdOver30 = FALSE;
  BOOLEAN ThemeFlag20 = FALSE;
  BOOLEAN ThemeFlag21 = FALSE;
  VOID *ThemeApiTable = (VOID *)&gGuiApiTable;
  VOID *ThemeUtilityTable = (VOID *)&gGuiUtilityTable;
  // Pointer, cursor and keyboard
  POINTING_DEVICE_PROTOCOL *PointingDevice = NULL;
  GUI_POINTER_STATE LastPointerState = {};
  INT32 PointerX = 0;
  INT32 PointerY = 0;
  GUI_RECT PointerBounds = {};
  BOOLEAN CursorVisible = TRUE;
  INT32 CursorShape = 0;
  GUI_RECT CursorRect = {};
  POINTING_DEVICE_GET_BUTTONS SavedPointerGetButtons = NULL;
  POINTING_DEVICE_GET_STATE SavedPointerGetState = NULL;
  EFI_EVENT PointerEvents[GUI_POINTER_EVENT_LIMIT] = {};
  UINT32 PointerEventCount = 0;
  BOOLEAN PointerPositionSet = FALSE;
  DOUBLE_CLICK Click = {};
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *TextInputEx = nullptr;
  EFI_KEY_DATA PreviousKey = {};
  UINT64 PreviousKeyMs = 0;
  BOOLEAN CursorHiddenByTyping = FALSE;
  BOOLEAN CursorWasVisible = FALSE;
  BOOLEAN DebugCount = FALSE;
  // Console capture and takeover
  CHAR16 ConsoleScreen[GUI_CONSOLE_CELLS] = {};
  BOOLEAN ConsoleScreenReady = {};
  BOOLEAN ConsoleInBoxDrawing = {};
  BOOLEAN ConsolePopupOpen = {};
  BOOLEAN ConsoleInOutput = {};
  UINTN ConsoleBox[4] = {};  // left, top, right, bottom
  SIMPLE_TEXT_OUTPUT_MODE CapturedMode = {1, 0, 0, 0, 0, FALSE};
  SAVED_CONSOLE SavedConsole = {};
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE ModeCopy = {};
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION ModeInfoCopy = {};
  EFI_KEY_DATA KeyRing[GUI_REDIRECTED_KEY_SLOTS] = {};
  UINTN KeyWrite = {};
  UINTN KeyRead = {};
  // Engine bindings and codecs
  SETUP_HOST_SERVICES *HostServices = NULL;
  const GUI_QUESTION_SOURCE *QuestionSource = {};
  UINT32 LastPngError = {};
  CHAR16 *TokenizeNext = {};

};

static_assert(std::is_trivially_copyable_v<GUI_TOOLKIT_STATE>);

extern GUI_TOOLKIT_STATE gToolkitState;

// Puts every field of gToolkitState back to its start value; owns nothing and frees nothing
// (ResetGuiState releases first).
VOID RestoreToolkitStartState();

}  // namespace setup_gui
