#include "aml_patch.h"

#include "library/base_memory.h"

namespace pci_host_bridge {

namespace {

constexpr UINT8 AML_EXT_OP_PREFIX = 0x5B;
constexpr UINT8 AML_ROOT_CHAR = '\\';
constexpr UINT8 AML_PARENT_PREFIX = '^';
constexpr UINT8 AML_ZERO_OP = 0x00;
constexpr UINT8 AML_ONE_OP = 0x01;
constexpr UINT8 AML_BYTE_PREFIX = 0x0A;
constexpr UINT8 AML_WORD_PREFIX = 0x0B;
constexpr UINT8 AML_DWORD_PREFIX = 0x0C;
constexpr UINT8 AML_QWORD_PREFIX = 0x0E;
constexpr UINT32 PKG_LENGTH_MASK = 0x0FFFFFFF;

struct AML_KIND_INFO {
  UINT8 Opcode;
  BOOLEAN Extended;      // preceded by 0x5B
  BOOLEAN HasPkgLength;  // a package length sits between the opcode and the name
  UINT8 FixedBytes;      // between the name and the object's data
};

constexpr AML_KIND_INFO mKinds[] = {
    {0x10, FALSE, TRUE, 0},  // Scope
    {0x08, FALSE, FALSE, 0},  // Name
    {0x14, FALSE, TRUE, 1},  // Method (its flags)
    {0x82, TRUE, TRUE, 0},   // Device
    {0x83, TRUE, TRUE, 6},   // Processor (id, block address, block length)
    {0x85, TRUE, TRUE, 0},   // Thermal zone
    {0x84, TRUE, TRUE, 3},   // Power resource (level, order)
    {0x80, TRUE, FALSE, 0},  // Operation region
};
static_assert(sizeof(mKinds) / sizeof(mKinds[0]) == PciHbAmlOperationRegion + 1);

// Whether the object's opcode stands before the name string that begins at Start.
BOOLEAN MatchOpcode(const UINT8 *Data, UINTN Length, UINTN Start, const AML_KIND_INFO &Kind,
                    PCI_HB_AML_OBJECT *Object) {
  UINTN Prefix = Kind.Extended ? 1 : 0;
  if (!Kind.HasPkgLength) {
    if (Start < 1 + Prefix || Data[Start - 1] != Kind.Opcode ||
        (Kind.Extended && Data[Start - 2] != AML_EXT_OP_PREFIX)) {
      return FALSE;
    }
    Object->OpcodePosition = Start - 1 - Prefix;
    Object->PkgLengthPosition = 0;
    Object->PkgLength = 0;
    return TRUE;
  }
  for (UINTN Bytes = 1; Bytes <= 4; ++Bytes) {
    if (Start < 1 + Bytes + Prefix) {
      break;
    }
    UINTN Op = Start - 1 - Bytes;
    if (Data[Op] != Kind.Opcode || (Kind.Extended && Data[Op - 1] != AML_EXT_OP_PREFIX)) {
      continue;
    }
    UINT32 PkgLength = 0;
    UINTN Decoded = 0;
    // The lead byte must announce exactly the bytes up to the name.
    if (!DecodePkgLength(Data + Op + 1, Length - Op - 1, &PkgLength, &Decoded) ||
        Decoded != Bytes) {
      continue;
    }
    Object->OpcodePosition = Op - Prefix;
    Object->PkgLengthPosition = Op + 1;
    Object->PkgLength = PkgLength;
    return TRUE;
  }
  return FALSE;
}

}  // namespace

VOID PadAmlName(const CHAR8 *Name, UINT8 (&Padded)[4]) {
  UINTN i = 0;
  for (; Name != nullptr && i < 4 && Name[i] != '\0'; ++i) {
    Padded[i] = static_cast<UINT8>(Name[i]);
  }
  for (; i < 4; ++i) {
    Padded[i] = '_';
  }
}

BOOLEAN DecodePkgLength(const UINT8 *Data, UINTN Length, UINT32 *PkgLength, UINTN *Bytes) {
  if (Length == 0) {
    return FALSE;
  }
  UINTN Follow = Data[0] >> 6;
  if (Follow + 1 > Length) {
    return FALSE;
  }
  UINT32 Value = Follow == 0 ? (Data[0] & 0x3Fu) : (Data[0] & 0x0Fu);
  for (UINTN i = 0; i < Follow; ++i) {
    Value |= static_cast<UINT32>(Data[1 + i]) << (4 + 8 * i);
  }
  *PkgLength = Value & PKG_LENGTH_MASK;
  *Bytes = Follow + 1;
  return TRUE;
}

EFI_STATUS FindAmlObject(const UINT8 *Data, UINTN Length, const CHAR8 *Name, PCI_HB_AML_KIND Kind,
                         PCI_HB_AML_OBJECT *Result) {
  if (Data == nullptr || Result == nullptr || Kind > PciHbAmlOperationRegion) {
    return EFI_INVALID_PARAMETER;
  }
  const AML_KIND_INFO &Info = mKinds[Kind];
  UINT8 Padded[4];
  PadAmlName(Name, Padded);
  for (UINTN i = 0; Length >= 4 && i <= Length - 4; ++i) {
    if (CompareMem(Data + i, Padded, 4) != 0) {
      continue;
    }
    UINTN Start = i;
    if (Start > 0 && Data[Start - 1] == AML_ROOT_CHAR) {
      --Start;
    } else {
      while (Start > 0 && Data[Start - 1] == AML_PARENT_PREFIX) {
        --Start;
      }
    }
    PCI_HB_AML_OBJECT Object;
    if (!MatchOpcode(Data, Length, Start, Info, &Object)) {
      continue;
    }
    Object.NamePosition = i;
    Object.DataPosition = i + 4 + Info.FixedBytes;
    if (Object.DataPosition > Length) {
      continue;
    }
    *Result = Object;
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS SetAmlNameValue(UINT8 *Data, UINTN Length, const CHAR8 *Name, UINT64 Value) {
  PCI_HB_AML_OBJECT Object;
  EFI_STATUS Status = FindAmlObject(Data, Length, Name, PciHbAmlName, &Object);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINTN At = Object.DataPosition;
  if (At >= Length) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Width = 0;
  switch (Data[At]) {
    case AML_ZERO_OP:
    case AML_ONE_OP:
      if (Value > 1) {
        return EFI_INVALID_PARAMETER;
      }
      Data[At] = static_cast<UINT8>(Value);
      return EFI_SUCCESS;
    case AML_BYTE_PREFIX:
      Width = 1;
      break;
    case AML_WORD_PREFIX:
      Width = 2;
      break;
    case AML_DWORD_PREFIX:
      Width = 4;
      break;
    case AML_QWORD_PREFIX:
      Width = 8;
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  if (Length - At - 1 < Width) {
    return EFI_INVALID_PARAMETER;
  }
  CopyMem(Data + At + 1, &Value, Width);  // cut to the encoded width
  return EFI_SUCCESS;
}

EFI_STATUS SetDeviceNameValue(EFI_ACPI_DESCRIPTION_HEADER *Dsdt, const CHAR8 *DeviceName,
                              const CHAR8 *Name, UINT64 Value) {
  if (Dsdt == nullptr || Dsdt->Signature != EFI_ACPI_DSDT_SIGNATURE ||
      Dsdt->Length < sizeof(EFI_ACPI_DESCRIPTION_HEADER)) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 *Aml = reinterpret_cast<UINT8 *>(Dsdt) + sizeof(EFI_ACPI_DESCRIPTION_HEADER);
  UINTN Length = Dsdt->Length - sizeof(EFI_ACPI_DESCRIPTION_HEADER);
  PCI_HB_AML_OBJECT Device;
  EFI_STATUS Status = FindAmlObject(Aml, Length, DeviceName, PciHbAmlDevice, &Device);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The package may claim more than the table holds.
  UINTN End = Device.PkgLengthPosition + Device.PkgLength;
  if (End > Length) {
    End = Length;
  }
  if (End < Device.DataPosition) {
    return EFI_INVALID_PARAMETER;
  }
  return SetAmlNameValue(Aml + Device.DataPosition, End - Device.DataPosition, Name, Value);
}

}  // namespace pci_host_bridge
