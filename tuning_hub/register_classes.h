// Register-access classes: each moves the item engine's field value between the hardware
// and a shadow in the hub. The engine names a class in bits 0-5 of a field's flags and
// calls its operations with the field in Hub->Item.CurrentField and the value in
// Hub->Item.FieldValue.
#pragma once

#include "hub.h"

namespace tuning_hub {

enum : UINT32 {
  TUNING_CLASS_SIO_GPIO = 2,
  TUNING_CLASS_SMBUS_REGULATOR = 4,
  TUNING_CLASS_NONE_5 = 5,
  TUNING_CLASS_NONE_6 = 6,
  TUNING_CLASS_FCH_GPIO = 9,
  TUNING_CLASS_SIO2_GPIO = 14,
  TUNING_CLASS_PMIC = 22,
  TUNING_CLASS_VRM = 23,
  TUNING_CLASS_GPIO_BLOCK = 24,
};

// Field flags.
enum : UINT32 {
  TUNING_FIELD_CLASS_MASK = 0x3F,
  TUNING_FIELD_TYPE_SHIFT = 6,
  TUNING_FIELD_TYPE_MASK = 0xFu << 6,
  TUNING_FIELD_OFFSET = 1u << 20,  // voltage controller: an offset item
  TUNING_FIELD_RAMPED = 3,         // field type of a ramped voltage
};
// Behaviour flags of the kind that the classes read.
enum : UINT32 {
  TUNING_BEHAVIOUR_VOLTAGE = 1u << 5,
  TUNING_BEHAVIOUR_LEVEL = 1u << 6,
  TUNING_BEHAVIOUR_VDD = 1u << 21,
  TUNING_BEHAVIOUR_VDDQ = 1u << 22,
  TUNING_BEHAVIOUR_VPP = 1u << 23,
};
// Field status word.
enum : UINT32 {
  TUNING_STATUS_SET = 1u << 1,
  TUNING_STATUS_DEFAULT_A = 1u << 2,
  TUNING_STATUS_OWN_SETTING = 1u << 3,
  TUNING_STATUS_DEFAULT_B = 1u << 4,
  TUNING_STATUS_RAMP_END = 1u << 7,
  TUNING_STATUS_MANUAL_A = 1u << 8,
  TUNING_STATUS_MANUAL_B = 1u << 10,
};
// Work flag word.
enum : UINT32 { TUNING_WORK_DEFAULT_READ = 1u << 0, TUNING_WORK_FIXED_CODE = 1u << 1 };
// OC status word bits set by PMIC range changes.
enum : UINT32 { TUNING_OC_STATUS_PMIC_RANGE = 1u << 1, TUNING_OC_STATUS_BIT20 = 1u << 20 };

typedef EFI_STATUS (*TUNING_CLASS_OPERATION)(TUNING_HUB *Hub);

// Operations in slot order: Read (hardware into the shadow), Get (shadow into the field
// value), Set (field value into the shadow), Write (shadow into the hardware), Init.
// Each answers EFI_SUCCESS, or an error that makes the item operation fail.
struct TUNING_CLASS_TABLE {
  TUNING_CLASS_OPERATION Read;
  TUNING_CLASS_OPERATION Get;
  TUNING_CLASS_OPERATION Set;
  TUNING_CLASS_OPERATION Write;
  TUNING_CLASS_OPERATION Init;  // NULL: the class has none
};

// The table of a class number, or NULL (the item operation then answers EFI_UNSUPPORTED).
const TUNING_CLASS_TABLE *FindRegisterClass(UINT32 Class);

inline UINT32 FieldTypeOf(const TUNING_REGISTER_FIELD *Field) {
  return (Field->Flags & TUNING_FIELD_TYPE_MASK) >> TUNING_FIELD_TYPE_SHIFT;
}

extern const TUNING_CLASS_TABLE gTuningRegulatorClass;
extern const TUNING_CLASS_TABLE gTuningVrmClass;
extern const TUNING_CLASS_TABLE gTuningPmicClass;
extern const TUNING_CLASS_TABLE gTuningGpioBlockClass;
extern const TUNING_CLASS_TABLE gTuningFchGpioClass;
extern const TUNING_CLASS_TABLE gTuningSioGpioClass;
extern const TUNING_CLASS_TABLE gTuningSio2GpioClass;

// DDR5 PMIC type from its identification registers: a table type, 240 when it does not
// answer, 255 when no table row matches.
inline constexpr UINT8 TUNING_PMIC_ABSENT = 240, TUNING_PMIC_UNKNOWN = 255;
UINT8 PmicType(UINT8 Address);
// Unlocks the PMIC's protected registers. EFI_SUCCESS; EFI_DEVICE_ERROR when no code of
// the list unlocked it within five attempts, or the bus failed.
EFI_STATUS PmicUnlock(UINT8 Address);
// Locks them again (register 0x39 = 0). The bus status.
EFI_STATUS PmicLock(UINT8 Address);

}  // namespace tuning_hub
