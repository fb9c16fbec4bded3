// What sets the two builds of the bridge apart: one code path, two profiles of data.
#pragma once

#include <span>

#include "cpu_settings/cbs_settings.h"
#include "kit/cbs_kit.h"

namespace cbs_bridge {

struct CBS_BUILD_PROFILE;
struct CBS_BOARD_LAYOUT;

// The board's translation of its settings into the CBS image and, when given, the AOD data.
typedef VOID (*CBS_BOARD_MAPPING)(const CBS_BUILD_PROFILE &Profile, CBS_SETTINGS_IMAGE *Image,
                                  AOD_SETUP_DATA *Aod);

// A board item number of a setup key and the CBS prompt string id it becomes.
struct CBS_KEY_ITEM {
  UINT16 Item;
  UINT16 PromptId;
};

// A board setup key and the CBS form id it becomes, with its items.
struct CBS_KEY_MAP_ENTRY {
  UINT16 Key;
  UINT16 FormId;
  std::span<const CBS_KEY_ITEM> Items;
};

// CPUID 0x80000001 EAX under this mask names the processor family.
inline constexpr UINT32 CBS_PROCESSOR_GATE_MASK = 0x0FFF0F00;

struct CBS_BUILD_PROFILE {
  UINT32 ProcessorGate;
  const CHAR16 *CbsVariableName;
  UINTN ImageSize;
  const CHAR16 *AodVariableName;  // at most AOD_SMM_NAME_CHARS - 1 characters
  UINTN MemoryTargetSpeedOffset;   // UINT16 in the image
  UINTN UmaFrameBufferSizeOffset;  // UINT32 in the image
  std::span<const CBS_KEY_MAP_ENTRY> KeyMap;
  const cbs_kit::CBS_KIT *Kit;
  const CBS_BOARD_LAYOUT *Board;  // where the board mapping writes in this build
  CBS_BOARD_MAPPING ApplyBoardSettings;
};

extern const CBS_BUILD_PROFILE gCbsProfileStxKrk;
extern const CBS_BUILD_PROFILE gCbsProfilePhx;

// Characters of a NUL-terminated constant name, without the NUL.
constexpr UINTN ConstNameLength(const CHAR16 *Name) {
  UINTN n = 0;
  while (Name[n] != 0) ++n;
  return n;
}

}  // namespace cbs_bridge
