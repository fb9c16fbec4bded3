// The fan page's model: the fan list of the fan control protocol, the selected fan, each
// fan's cached manual curve, the fan mode switch and "TUNE ALL" (the selected fan's curve
// copied to the ticked fans). The fan page window drives it.
#pragma once

#include "features/fan_curve.h"

namespace setup_gui {

inline constexpr UINTN FAN_PAGE_LIST_MAX = FAN_CONTROL_LIST_LENGTH - 2;  // ids after the two header words
inline constexpr UINTN FAN_PAGE_MODE_ROW = 4;
inline constexpr UINT32 FAN_PAGE_READOUT_BITS = 32;

struct FAN_PAGE_ENTRY {
  UINT16 FormId;
  BOOLEAN HasPage;  // the engine has the fan's form
  UINT32 PageIndex;
  UINT32 Questions;
  FAN_CURVE_RECORD Cache;  // the curve kept while the fan is in manual mode; Count 0 = empty
};

struct FAN_PAGE_STATE {
  UINT32 Entries;        // list entries: the fans, the read-out page, the extra page
  UINT32 Fans;
  UINT16 NoTuneAllMask;  // bit i: fan i offers no "TUNE ALL"
  UINT32 Selected;
  FAN_PAGE_ENTRY Entry[FAN_PAGE_LIST_MAX];
};

// The fan mode question of a fan (row 4 of its page), through the question access layer;
// a table so that the page logic also runs over other sources of the mode.
struct FAN_MODE_ACCESS {
  EFI_STATUS (*Get)(const FAN_PAGE_ENTRY *Fan, UINT64 *Mode);
  EFI_STATUS (*Set)(const FAN_PAGE_ENTRY *Fan, UINT64 Mode);
};
extern FAN_MODE_ACCESS gFanModeAccess;

// Fills the list from GetFanList, each entry's page index and question count from the
// engine. EFI_SUCCESS; EFI_UNSUPPORTED without the protocol; the protocol's status;
// EFI_COMPROMISED_DATA for a list that names no fan.
EFI_STATUS FanPageLoadList(FAN_PAGE_STATE *Page);

// The mode box of the selected fan changed to NewMode; Byte6 is the value of the fan's
// byte-6 row. Writes the fan's curve as the mode asks (the cached manual curve when going
// back to manual). EFI_SUCCESS; EFI_NOT_FOUND for no selected fan; the statuses of the
// mode access and the curve conversions.
EFI_STATUS FanPageModeChanged(FAN_PAGE_STATE *Page, UINT64 NewMode, UINT32 Byte6);

// "TUNE ALL": the selected fan's mode and curve copied to every other fan whose bit is set
// in Mask (list indices), each keeping its own byte 7. EFI_SUCCESS; EFI_NOT_FOUND for no
// selected fan; the first failure (the other fans are still written).
EFI_STATUS ApplySettingsToFans(FAN_PAGE_STATE *Page, UINT32 Mask);

// A fan's settings read and written back as they stand (after a quick-access change of
// one of its questions). The statuses of the protocol and the curve conversions.
EFI_STATUS ReapplyFanConfig(UINT16 FanId);
// Row 5 (byte 7 = the chosen option's value) or row 6 (byte 6 = the chosen option's
// index) of the selected fan changed: the curve is written with it. EFI_SUCCESS;
// EFI_UNSUPPORTED for other rows; EFI_NOT_FOUND for no selected fan; the curve's status.
EFI_STATUS FanPageRowChanged(FAN_PAGE_STATE *Page, UINT32 Row, UINT32 OptionIndex, UINT64 OptionValue);

// The selectable read-out's state of fan FanIndex in the persistent settings' per-fan bits
// (indices 0-31 only).
VOID StoreFanReadoutSelection(UINT32 FanIndex, BOOLEAN Selected);
BOOLEAN FanReadoutSelected(UINT32 FanIndex);

}  // namespace setup_gui
