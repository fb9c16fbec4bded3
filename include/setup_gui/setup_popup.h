// The setup engine's scrolling popup (engine table 20): its record, its value entries and
// the members of its class that the setup program calls. The record belongs to the engine;
// the setup program mirrors it into a toolkit window and hands the user's keys back.
#pragma once

#include <cstddef>

#include "uefi/uefi_base.h"

// 40-byte value entries of a value list: the value at byte 24.
struct SETUP_POPUP_VALUE_ENTRY {
  UINT8 Reserved0[24];
  UINT64 Value;
  UINT8 Reserved32[8];
};
static_assert(offsetof(SETUP_POPUP_VALUE_ENTRY, Value) == 24);
static_assert(sizeof(SETUP_POPUP_VALUE_ENTRY) == 40);

inline constexpr UINT8 SETUP_POPUP_STYLE_PLAIN = 1;
inline constexpr UINT8 SETUP_POPUP_STYLE_VALUES = 2;

struct SETUP_POPUP_RECORD {
  UINT8 Reserved0[16];
  VOID *Statement;  // 16: the statement the popup serves
  UINT8 Reserved24[48];
  const UINT8 *Ifr;  // 72
  UINT8 Reserved80[28];
  UINT16 Width;   // 108: layout units
  UINT16 Height;  // 110: rows
  UINT8 Reserved112[8];
  CHAR16 *Title;  // 120
  UINT8 Reserved128[4];
  UINT8 Style;  // 132: 1 plain list, 2 value list
  UINT8 Reserved133[3];
  CHAR16 *Name;  // 136
  CHAR16 *Help;  // 144
  UINT8 Reserved152[16];
  UINT64 OwnerValue;  // 168
  UINT16 Selected;    // 176
  UINT16 First;       // 178
  UINT16 Last;        // 180
  UINT16 ItemCount;   // 182
  UINT8 Reserved184[8];
  SETUP_POPUP_VALUE_ENTRY *Entries;  // 192
};
static_assert(offsetof(SETUP_POPUP_RECORD, Statement) == 16);
static_assert(offsetof(SETUP_POPUP_RECORD, Ifr) == 72);
static_assert(offsetof(SETUP_POPUP_RECORD, Width) == 108);
static_assert(offsetof(SETUP_POPUP_RECORD, Height) == 110);
static_assert(offsetof(SETUP_POPUP_RECORD, Title) == 120);
static_assert(offsetof(SETUP_POPUP_RECORD, Style) == 132);
static_assert(offsetof(SETUP_POPUP_RECORD, Name) == 136);
static_assert(offsetof(SETUP_POPUP_RECORD, Help) == 144);
static_assert(offsetof(SETUP_POPUP_RECORD, OwnerValue) == 168);
static_assert(offsetof(SETUP_POPUP_RECORD, Selected) == 176);
static_assert(offsetof(SETUP_POPUP_RECORD, First) == 178);
static_assert(offsetof(SETUP_POPUP_RECORD, Last) == 180);
static_assert(offsetof(SETUP_POPUP_RECORD, ItemCount) == 182);
static_assert(offsetof(SETUP_POPUP_RECORD, Entries) == 192);
static_assert(sizeof(SETUP_POPUP_RECORD) == 200);

// Called by the popup when it closes (Value non-zero: accepted) or, for a value list that
// is not the caller's, with the value to show.
using SETUP_POPUP_CALLBACK = VOID(EFIAPI *)(VOID *Statement, SETUP_POPUP_RECORD *Popup,
                                            UINT64 Value);

// The popup class (table 20); members are called without an interface pointer.
struct SETUP_POPUP_CLASS {
  EFI_STATUS(EFIAPI *Create)(SETUP_POPUP_RECORD **Popup);                     // 0x00
  VOID(EFIAPI *Destroy)(SETUP_POPUP_RECORD *Popup, UINTN FreeRecord);         // 0x08
  VOID *Reserved10;                                                           // 0x10
  EFI_STATUS(EFIAPI *Draw)(SETUP_POPUP_RECORD *Popup);                        // 0x18
  EFI_STATUS(EFIAPI *HandleInput)(SETUP_POPUP_RECORD *Popup, VOID *Input, UINTN Zero,
                                  UINTN Extra);                               // 0x20
  EFI_STATUS(EFIAPI *AttachCallback)(SETUP_POPUP_RECORD *Popup, VOID *Statement,
                                     SETUP_POPUP_CALLBACK Callback, UINTN Zero);  // 0x28
  VOID *Reserved30[5];                                                        // 0x30..0x50
  // Takes over the entries and item count the record names (the caller frees its copy).
  EFI_STATUS(EFIAPI *SetItems)(SETUP_POPUP_RECORD *Popup, UINTN PromptId, UINTN Kind);  // 0x58
};
static_assert(offsetof(SETUP_POPUP_CLASS, Draw) == 0x18);
static_assert(offsetof(SETUP_POPUP_CLASS, HandleInput) == 0x20);
static_assert(offsetof(SETUP_POPUP_CLASS, AttachCallback) == 0x28);
static_assert(offsetof(SETUP_POPUP_CLASS, SetItems) == 0x58);
inline constexpr UINTN SETUP_POPUP_CLASS_SLOTS = sizeof(SETUP_POPUP_CLASS) / sizeof(VOID *);
