// Class 4: offset regulators on the SMBus devices 0x20-0x28 (first I2C master) and 0x2A
// (ASF bus), registers 1-3.
#include "board_buses.h"
#include "oc_parameters.h"
#include "register_classes.h"
#include "library/debug.h"

namespace tuning_hub {
namespace {

constexpr UINT8 FIRST_DEVICE = 0x20, LAST_DEVICE = 0x2A, ASF_DEVICE = 0x2A;
constexpr UINT8 FIRST_CHANNEL = 1, LAST_CHANNEL = 3;
constexpr UINT8 READ_ONLY_CHANNEL = 1;  // of the ASF device

// Shadow index of a device and channel; TUNING_REGULATOR_SHADOWS for one outside the class.
UINTN IndexOf(UINT8 Address, UINT8 Channel) {
  if (Address < FIRST_DEVICE || Address > LAST_DEVICE || (Address & 1) || Channel < FIRST_CHANNEL ||
      Channel > LAST_CHANNEL) {
    return TUNING_REGULATOR_SHADOWS;
  }
  return ((Address >> 1) & 7) + (Address & 0xF) + Channel - 1;
}

EFI_STATUS ReadDevice(UINT8 Address, UINT8 Channel, UINT8 *Value) {
  return Address == ASF_DEVICE ? AsfReadByte(Address, Channel, Value) : I2cReadByte(Address, Channel, Value);
}

EFI_STATUS WriteDevice(UINT8 Address, UINT8 Channel, UINT8 Value) {
  return Address == ASF_DEVICE ? AsfWriteByte(Address, Channel, Value)
                               : I2cWriteByte(0, Address, Channel, Value);
}

// With hub flag bit 6 the embedded controller takes the write: it goes into the
// controller's overclocking record, sent when the processor settings are applied.
EFI_STATUS EcMailboxWrite(TUNING_HUB *Hub, UINT8 Address, UINT8 Channel, UINT8 Value) {
  return OcRecordRegulatorWrite(Hub, Address & 0xF, Address, Channel, Value);
}

// An item whose field names no regulator register of this class.
EFI_STATUS NotARegulator(const TUNING_REGISTER_FIELD *F) {
  DEBUG((DEBUG_ERROR, "TuningHub: regulator field %x/%x is outside the class\n",
         (UINT32)F->DeviceAddress, (UINT32)F->Channel));
  return EFI_UNSUPPORTED;
}

EFI_STATUS RegulatorRead(TUNING_HUB *Hub) {
  const TUNING_REGISTER_FIELD *F = Hub->Item.CurrentField;
  UINTN Index = IndexOf(F->DeviceAddress, F->Channel);
  if (Index >= TUNING_REGULATOR_SHADOWS) return NotARegulator(F);
  UINT8 Value = 0;
  BOOLEAN Answered = !EFI_ERROR(ReadDevice(F->DeviceAddress, F->Channel, &Value));
  if (!Answered) {
    DEBUG((DEBUG_ERROR, "TuningHub: regulator %x register %x does not answer\n",
           (UINT32)F->DeviceAddress, (UINT32)F->Channel));
  }
  Hub->Item.Shadows.Regulator[Index] = Answered ? Value : 0;
  // A device that does not answer has nothing to be written back to.
  Hub->Item.Shadows.RegulatorDirty[Index] = Answered ? TUNING_SHADOW_DIRTY : 0;
  return EFI_SUCCESS;
}

EFI_STATUS RegulatorGet(TUNING_HUB *Hub) {
  const TUNING_REGISTER_FIELD *F = Hub->Item.CurrentField;
  UINTN Index = IndexOf(F->DeviceAddress, F->Channel);
  if (Index >= TUNING_REGULATOR_SHADOWS) return NotARegulator(F);
  Hub->Item.FieldValue = Hub->Item.Shadows.Regulator[Index];
  return EFI_SUCCESS;
}

EFI_STATUS RegulatorSet(TUNING_HUB *Hub) {
  const TUNING_REGISTER_FIELD *F = Hub->Item.CurrentField;
  UINTN Index = IndexOf(F->DeviceAddress, F->Channel);
  if (Index >= TUNING_REGULATOR_SHADOWS) return NotARegulator(F);
  Hub->Item.Shadows.Regulator[Index] = (UINT8)Hub->Item.FieldValue;
  Hub->Item.Shadows.RegulatorDirty[Index] = TUNING_SHADOW_DIRTY;
  return EFI_SUCCESS;
}

// Every dirty register of every device goes out and is read back into its shadow.
EFI_STATUS RegulatorWrite(TUNING_HUB *Hub) {
  TUNING_CLASS_SHADOWS &Sh = Hub->Item.Shadows;
  BOOLEAN ViaEc = (Hub->Protocol.Flags & TUNING_HUB_FLAG_DIRECT_WRITES) != 0;
  EFI_STATUS Result = EFI_SUCCESS;
  for (UINT8 Address = FIRST_DEVICE; Address <= LAST_DEVICE; Address += 2) {
    for (UINT8 Channel = FIRST_CHANNEL; Channel <= LAST_CHANNEL; ++Channel) {
      UINTN Index = IndexOf(Address, Channel);
      ASSERT(Index < TUNING_REGULATOR_SHADOWS);  // the loop walks the class's own devices
      if (Sh.RegulatorDirty
[Index] != TUNING_SHADOW_DIRTY) continue;
      Sh.RegulatorDirty[Index] = 0;
      EFI_STATUS Status = EFI_SUCCESS;
      if (!(Address == ASF_DEVICE && Channel == READ_ONLY_CHANNEL)) {
        Status = ViaEc ? EcMailboxWrite(Hub, Address, Channel, Sh.Regulator[Index])
                       : WriteDevice(Address, Channel, Sh.Regulator[Index]);
      }
      if (EFI_ERROR(Status)) {
        DEBUG((DEBUG_ERROR, "TuningHub: regulator %x register %x not written: %r\n",
               (UINT32)Address, (UINT32)Channel, Status));
      }
      UINT8 Back = 0;

      if (EFI_ERROR(ReadDevice(Address, Channel, &Back))) Back = 0;
      Sh.Regulator[Index] = Back;
      // The item reports its own register; another item's absent device does not fail it.
      if (EFI_ERROR(Status) && Address == Hub->Item.CurrentField->DeviceAddress &&
          Channel == Hub->Item.CurrentField->Channel)
        Result = Status;
    }
  }
  return Result;
}

}  // namespace

const TUNING_CLASS_TABLE gTuningRegulatorClass = {RegulatorRead, RegulatorGet, RegulatorSet,
                                                  RegulatorWrite, nullptr};

}  // namespace tuning_hub
