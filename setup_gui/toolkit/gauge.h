// The ring gauge (GUI_CLASS_GAUGE): a 300-degree ring showing a setup question's value,
// refreshed by a timer. Its window text names the question by item id.
#pragma once

#include "toolkit/question_source.h"

namespace setup_gui {

struct GUI_GAUGE_DATA {
  GUI_QUESTION_INFO Info;
  INT32 Min;
  INT32 Max;
};

// The angle (degrees, counter-clockwise from the right) where the value's arc ends: 225 at
// Min, -75 at Max; values beyond the range are held to it.
INT32 GaugeAngle(INT64 Value, INT32 Min, INT32 Max);
// The leading number of a value text (0 without one).
INT64 GaugeNumber(const CHAR16 *Text);
GUI_WINDOW *CreateGauge(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Size, UINT32 ItemId);
UINT64 EFIAPI GaugeProc(GUI_MESSAGE *Message);

}  // namespace setup_gui
