// The board mapping: the board's "Setup" variable and the tuning hub's memory data turned
// into the fields of the CBS image and of the AOD data.
#pragma once

#include "cbs_profile.h"

namespace cbs_bridge {

// Writes the board's choices into Image and, when Aod is not NULL, into the AOD data. An
// AOD variable is accepted from 44 bytes on, so every AOD field written must be checked
// against Aod->Size. A failure ends the mapping early and keeps what was mapped so far.
VOID ApplyBoardSettingsToCbs(const CBS_BUILD_PROFILE &Profile, CBS_SETTINGS_IMAGE *Image,
                             AOD_SETUP_DATA *Aod);

// The option provider's value for a "Setup" setting: the tuning hub's answer to command
// 0xAA06 for Key (the setting's "Setup" offset) and Value, divided by 100; 0 when the hub,
// its option sub-service or the query fails or the answer is not valid.
UINT32 QueryTuningValue(UINT32 Key, UINT32 Value);

}  // namespace cbs_bridge
