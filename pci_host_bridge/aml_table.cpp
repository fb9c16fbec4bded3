#include "aml_table.h"

#include "aml_patch.h"
#include "library/base_memory.h"

namespace pci_host_bridge {

namespace {

constexpr UINT8 EXT_PREFIX = 0x5B;
constexpr UINT8 ZERO_OP = 0x00, ONE_OP = 0x01, ONES_OP = 0xFF;
constexpr UINT8 BYTE_PREFIX = 0x0A, WORD_PREFIX = 0x0B, DWORD_PREFIX = 0x0C, STRING_PREFIX = 0x0D,
                QWORD_PREFIX = 0x0E;
constexpr UINT8 ALIAS_OP = 0x06, NAME_OP = 0x08, SCOPE_OP = 0x10, BUFFER_OP = 0x11,
                PACKAGE_OP = 0x12, VAR_PACKAGE_OP = 0x13, METHOD_OP = 0x14, EXTERNAL_OP = 0x15;
constexpr UINT8 DUAL_NAME_PREFIX = 0x2E, MULTI_NAME_PREFIX = 0x2F;
constexpr UINT8 LOCAL0 = 0x60, ARG6 = 0x6E, STORE_OP = 0x70;
constexpr UINT8 IF_OP = 0xA0, ELSE_OP = 0xA1, WHILE_OP = 0xA2;
constexpr UINT8 CREATE_DWORD_FIELD = 0x8A, CREATE_WORD_FIELD = 0x8B, CREATE_BYTE_FIELD = 0x8C,
                CREATE_BIT_FIELD = 0x8D, CREATE_QWORD_FIELD = 0x8F;
// Extended opcodes (after 0x5B).
constexpr UINT8 MUTEX_OP = 0x01, EVENT_OP = 0x02, DEBUG_OP = 0x31, REGION_OP = 0x80,
                FIELD_OP = 0x81, DEVICE_OP = 0x82, PROCESSOR_OP = 0x83, POWER_RES_OP = 0x84,
                THERMAL_ZONE_OP = 0x85, INDEX_FIELD_OP = 0x86, BANK_FIELD_OP = 0x87;

struct WALK {
  const UINT8 *Bytes;
  UINTN End;                              // of the table
  UINTN Packages[PCI_HB_AML_MAX_DEPTH];   // package-length positions of the enclosing objects
  UINTN Depth;
  UINT8 Device[4];
  UINT8 Name[4];
  BOOLEAN WantDevice;                     // FALSE: the name at the root and in scopes
  UINTN Found;                            // the Name's integer, 0 until found
  UINTN FoundDepth;
  UINTN FoundPackages[PCI_HB_AML_MAX_DEPTH];
};

BOOLEAN IsLeadChar(UINT8 c) { return (c >= 'A' && c <= 'Z') || c == '_'; }

// The name string at *At (stepped over); Last gets its last segment (NULL name: none).
BOOLEAN NameString(const WALK &W, UINTN *At, const UINT8 **Last) {
  UINTN p = *At;
  if (p < W.End && W.Bytes[p] == '\\') {
    ++p;
  } else {
    while (p < W.End && W.Bytes[p] == '^') {
      ++p;
    }
  }
  if (p >= W.End) {
    return FALSE;
  }
  UINTN Segments = 1;
  if (W.Bytes[p] == 0x00) {
    *Last = nullptr;
    *At = p + 1;
    return TRUE;
  }
  if (W.Bytes[p] == DUAL_NAME_PREFIX) {
    Segments = 2;
    ++p;
  } else if (W.Bytes[p] == MULTI_NAME_PREFIX) {
    if (p + 1 >= W.End) {
      return FALSE;
    }
    Segments = W.Bytes[p + 1];
    p += 2;
  } else if (!IsLeadChar(W.Bytes[p])) {
    return FALSE;
  }
  if (Segments == 0 || W.End - p < 4 * Segments) {
    return FALSE;
  }
  *Last = W.Bytes + p + 4 * (Segments - 1);
  *At = p + 4 * Segments;
  return TRUE;
}

// The end of the package whose length starts at At.
BOOLEAN PackageEnd(const WALK &W, UINTN At, UINTN Limit, UINTN *End, UINTN *Bytes) {
  UINT32 Length = 0;
  if (At >= Limit || !DecodePkgLength(W.Bytes + At, Limit - At, &Length, Bytes) ||
      Length < *Bytes || Length > Limit - At) {
    return FALSE;
  }
  *End = At + Length;
  return TRUE;
}

BOOLEAN IsNameStart(UINT8 c) {
  return IsLeadChar(c) || c == '\\' || c == '^' || c == DUAL_NAME_PREFIX || c == MULTI_NAME_PREFIX;
}

// Steps over a data object or a simple term argument (integers, strings, buffers,
// packages, locals, arguments, names). FALSE for anything else.
BOOLEAN SkipArgument(const WALK &W, UINTN *At, UINTN Limit) {
  UINTN p = *At;
  if (p >= Limit) {
    return FALSE;
  }
  UINT8 Op = W.Bytes[p];
  UINTN Width = 0;
  switch (Op) {
    case ZERO_OP:
    case ONE_OP:
    case ONES_OP:
      *At = p + 1;
      return TRUE;
    case BYTE_PREFIX:
      Width = 1;
      break;
    case WORD_PREFIX:
      Width = 2;
      break;
    case DWORD_PREFIX:
      Width = 4;
      break;
    case QWORD_PREFIX:
      Width = 8;
      break;
    case STRING_PREFIX:
      for (++p; p < Limit; ++p) {
        if (W.Bytes[p] == 0) {
          *At = p + 1;
          return TRUE;
        }
      }
      return FALSE;
    case BUFFER_OP:
    case PACKAGE_OP:
    case VAR_PACKAGE_OP: {
      UINTN End = 0;
      UINTN Bytes = 0;
      if (!PackageEnd(W, p + 1, Limit, &End, &Bytes)) {
        return FALSE;
      }
      *At = End;
      return TRUE;
    }
    default:
      if (Op >= LOCAL0 && Op <= ARG6) {
        *At = p + 1;
        return TRUE;
      }
      if (IsNameStart(Op) || Op == 0x00) {
        const UINT8 *Last = nullptr;
        return NameString(W, At, &Last) && *At <= Limit;
      }
      return FALSE;
  }
  if (Limit - p - 1 < Width) {
    return FALSE;
  }
  *At = p + 1 + Width;
  return TRUE;
}

BOOLEAN SkipSuperName(const WALK &W, UINTN *At, UINTN Limit) {
  UINTN p = *At;
  if (p + 1 < Limit && W.Bytes[p] == EXT_PREFIX && W.Bytes[p + 1] == DEBUG_OP) {
    *At = p + 2;
    return TRUE;
  }
  if (p < Limit && W.Bytes[p] >= LOCAL0 && W.Bytes[p] <= ARG6) {
    *At = p + 1;
    return TRUE;
  }
  const UINT8 *Last = nullptr;
  return p < Limit && IsNameStart(W.Bytes[p]) && NameString(W, At, &Last) && *At <= Limit;
}

BOOLEAN Push(WALK &W, UINTN PkgLengthAt) {
  if (W.Depth >= PCI_HB_AML_MAX_DEPTH) {
    return FALSE;
  }
  W.Packages[W.Depth++] = PkgLengthAt;
  return TRUE;
}

// Walks the term list [At, Limit). InTarget: this list is the body searched for the Name.
// FALSE stops the whole walk (found, or an object it cannot step over).
BOOLEAN WalkList(WALK &W, UINTN At, UINTN Limit, BOOLEAN InTarget);

// Steps into a package body at [BodyAt, End) when the walk wants it.
BOOLEAN Enter(WALK &W, UINTN PkgLengthAt, UINTN BodyAt, UINTN End, BOOLEAN InTarget) {
  if (!Push(W, PkgLengthAt)) {
    return TRUE;  // too deep: the object is stepped over
  }
  BOOLEAN Go = WalkList(W, BodyAt, End, InTarget);
  W.Depth--;
  return Go;
}

BOOLEAN WalkList(WALK &W, UINTN At, UINTN Limit, BOOLEAN InTarget) {
  while (At < Limit && W.Found == 0) {
    UINT8 Op = W.Bytes[At];
    UINTN End = 0;
    UINTN Bytes = 0;
    const UINT8 *Last = nullptr;
    if (Op == NAME_OP) {
      UINTN p = At + 1;
      if (!NameString(W, &p, &Last) || p > Limit) {
        return FALSE;
      }
      UINTN Data = p;
      if (!SkipArgument(W, &p, Limit)) {
        return FALSE;
      }
      if (InTarget && Last != nullptr && CompareMem(Last, W.Name, 4) == 0) {
        W.Found = Data;
        W.FoundDepth = W.Depth;
        CopyMem(W.FoundPackages, W.Packages, sizeof(W.Packages));
        return FALSE;
      }
      At = p;
      continue;
    }
    if (Op == SCOPE_OP || Op == METHOD_OP || Op == IF_OP || Op == ELSE_OP || Op == WHILE_OP) {
      if (!PackageEnd(W, At + 1, Limit, &End, &Bytes)) {
        return FALSE;
      }
      if (Op == SCOPE_OP) {
        UINTN Body = At + 1 + Bytes;
        if (!NameString(W, &Body, &Last) || Body > End) {
          return FALSE;
        }
        // A scope continues the list it names: searched as the root is, never as a body.
        BOOLEAN Searched = !W.WantDevice;
        if (!Enter(W, At + 1, Body, End, Searched)) {
          return FALSE;
        }
      }
      At = End;
      continue;
    }
    if (Op == EXT_PREFIX && At + 1 < Limit) {
      UINT8 Ext = W.Bytes[At + 1];
      if (Ext == DEVICE_OP || Ext == PROCESSOR_OP || Ext == POWER_RES_OP ||
          Ext == THERMAL_ZONE_OP || Ext == FIELD_OP || Ext == INDEX_FIELD_OP ||
          Ext == BANK_FIELD_OP) {
        if (!PackageEnd(W, At + 2, Limit, &End, &Bytes)) {
          return FALSE;
        }
        if (Ext == DEVICE_OP && W.WantDevice && !InTarget) {
          UINTN Body = At + 2 + Bytes;
          if (!NameString(W, &Body, &Last) || Body > End) {
            return FALSE;
          }
          BOOLEAN Mine = Last != nullptr && CompareMem(Last, W.Device, 4) == 0;
          if (!Enter(W, At + 2, Body, End, Mine)) {
            return FALSE;
          }
          if (Mine) {
            return FALSE;  // the first device of that name decides
          }
        }
        At = End;
        continue;
      }
      UINTN p = At + 2;
      if (Ext == MUTEX_OP || Ext == EVENT_OP || Ext == REGION_OP) {
        if (!NameString(W, &p, &Last) || p > Limit) {
          return FALSE;
        }
        if (Ext == MUTEX_OP) {
          p += 1;
        } else if (Ext == REGION_OP) {
          p += 1;  // the space
          if (p > Limit || !SkipArgument(W, &p, Limit) || !SkipArgument(W, &p, Limit)) {
            return FALSE;
          }
        }
        if (p > Limit) {
          return FALSE;
        }
        At = p;
        continue;
      }
      return FALSE;
    }
    UINTN p = At + 1;
    if (Op == ALIAS_OP) {
      if (!NameString(W, &p, &Last) || !NameString(W, &p, &Last) || p > Limit) {
        return FALSE;
      }
    } else if (Op == EXTERNAL_OP) {
      if (!NameString(W, &p, &Last) || Limit - p < 2) {
        return FALSE;
      }
      p += 2;
    } else if (Op == STORE_OP) {
      if (!SkipArgument(W, &p, Limit) || !SkipSuperName(W, &p, Limit)) {
        return FALSE;
      }
    } else if (Op == CREATE_DWORD_FIELD || Op == CREATE_WORD_FIELD || Op == CREATE_BYTE_FIELD ||
               Op == CREATE_BIT_FIELD || Op == CREATE_QWORD_FIELD) {
      if (!SkipArgument(W, &p, Limit) || !SkipArgument(W, &p, Limit) ||
          !NameString(W, &p, &Last) || p > Limit) {
        return FALSE;
      }
    } else {
      return FALSE;  // an object the walk cannot step over
    }
    At = p;
  }
  return W.Found == 0;
}

UINTN PkgLengthBytesFor(UINT32 Length) {
  if (Length < 0x40) {
    return 1;
  }
  if (Length < 0x1000) {
    return 2;
  }
  return Length < 0x100000 ? 3 : 4;
}

VOID EncodePkgLength(UINT8 *At, UINTN Bytes, UINT32 Length) {
  if (Bytes == 1) {
    At[0] = static_cast<UINT8>(Length);
    return;
  }
  At[0] = static_cast<UINT8>(((Bytes - 1) << 6) | (Length & 0x0F));
  for (UINTN i = 1; i < Bytes; ++i) {
    At[i] = static_cast<UINT8>(Length >> (4 + 8 * (i - 1)));
  }
}

// Width in bytes an integer of Value needs, and its prefix.
UINTN WidthFor(UINT64 Value, UINT8 *Prefix) {
  if (Value <= 0xFF) {
    *Prefix = BYTE_PREFIX;
    return 1;
  }
  if (Value <= 0xFFFF) {
    *Prefix = WORD_PREFIX;
    return 2;
  }
  if (Value <= 0xFFFFFFFF) {
    *Prefix = DWORD_PREFIX;
    return 4;
  }
  *Prefix = QWORD_PREFIX;
  return 8;
}

// The width the integer at At is encoded with (0 for Zero, One and Ones), or -1.
INT32 EncodedWidth(UINT8 Op) {
  switch (Op) {
    case ZERO_OP:
    case ONE_OP:
    case ONES_OP:
      return 0;
    case BYTE_PREFIX:
      return 1;
    case WORD_PREFIX:
      return 2;
    case DWORD_PREFIX:
      return 4;
    case QWORD_PREFIX:
      return 8;
  }
  return -1;
}

}  // namespace

EFI_STATUS PatchAmlName(PCI_HB_AML_TABLE *Table, const CHAR8 *DeviceName, const CHAR8 *Name,
                        UINT64 Value) {
  if (Table == nullptr || Table->Bytes == nullptr ||
      Table->Length < sizeof(EFI_ACPI_DESCRIPTION_HEADER) || Table->Length > Table->Capacity) {
    return EFI_INVALID_PARAMETER;
  }
  auto *Header = reinterpret_cast<EFI_ACPI_DESCRIPTION_HEADER *>(Table->Bytes);
  if (Header->Signature != EFI_ACPI_DSDT_SIGNATURE || Header->Length != Table->Length) {
    return EFI_INVALID_PARAMETER;
  }
  WALK W = {};
  W.Bytes = Table->Bytes;
  W.End = Table->Length;
  W.WantDevice = DeviceName != nullptr;
  PadAmlName(DeviceName, W.Device);
  PadAmlName(Name, W.Name);
  WalkList(W, sizeof(EFI_ACPI_DESCRIPTION_HEADER), Table->Length, !W.WantDevice);
  if (W.Found == 0) {
    return EFI_NOT_FOUND;
  }
  UINT8 *Bytes = Table->Bytes;
  UINTN At = W.Found;
  INT32 Old = EncodedWidth(Bytes[At]);
  if (Old < 0) {
    return EFI_INVALID_PARAMETER;
  }
  // The constants hold their own values as they are.
  if ((Value == 0 && Bytes[At] == ZERO_OP) || (Value == 1 && Bytes[At] == ONE_OP) ||
      (Value == ~0ull && Bytes[At] == ONES_OP)) {
    return EFI_SUCCESS;
  }
  UINT8 Prefix = 0;
  UINTN Width = WidthFor(Value, &Prefix);
  if (Old > 0 && static_cast<UINTN>(Old) >= Width) {
    Width = static_cast<UINTN>(Old);  // in place, in the width it has
    Prefix = Bytes[At];
  }
  UINTN Grow = 1 + Width - (1 + static_cast<UINTN>(Old));
  // The package lengths, innermost first, may need more bytes themselves.
  UINTN Extra[PCI_HB_AML_MAX_DEPTH] = {};
  UINTN Total = Grow;
  for (UINTN Level = W.FoundDepth; Level-- > 0;) {
    UINTN Pkg = W.FoundPackages[Level];
    UINT32 Length = 0;
    UINTN Bytes0 = 0;
    DecodePkgLength(Bytes + Pkg, Table->Length - Pkg, &Length, &Bytes0);
    UINT32 NewLength = static_cast<UINT32>(Length + Total);
    UINTN Need = PkgLengthBytesFor(NewLength);
    while (Need > Bytes0 + Extra[Level]) {
      Extra[Level] = Need - Bytes0;
      Need = PkgLengthBytesFor(static_cast<UINT32>(Length + Total + Extra[Level]));
    }
    Total += Extra[Level];
  }
  if (Total > Table->Capacity - Table->Length || Table->Length + Total > 0xFFFFFFFFu) {
    return EFI_BUFFER_TOO_SMALL;
  }
  // Re-encode the integer, moving what follows it.
  UINTN OldSize = 1 + static_cast<UINTN>(Old);
  UINTN NewSize = 1 + Width;
  CopyMem(Bytes + At + NewSize, Bytes + At + OldSize, Table->Length - At - OldSize);
  Table->Length += NewSize - OldSize;
  Bytes[At] = Prefix;
  CopyMem(Bytes + At + 1, &Value, Width);
  // Then each package length from the innermost out; a wider one moves its package.
  UINTN Added = NewSize - OldSize;
  for (UINTN Level = W.FoundDepth; Level-- > 0;) {
    UINTN Pkg = W.FoundPackages[Level];
    UINT32 Length = 0;
    UINTN Bytes0 = 0;
    DecodePkgLength(Bytes + Pkg, Table->Length - Pkg, &Length, &Bytes0);
    if (Extra[Level] != 0) {
      CopyMem(Bytes + Pkg + Bytes0 + Extra[Level], Bytes + Pkg + Bytes0,
              Table->Length - Pkg - Bytes0);
      Table->Length += Extra[Level];
    }
    Added += Extra[Level];
    EncodePkgLength(Bytes + Pkg, Bytes0 + Extra[Level], static_cast<UINT32>(Length + Added));
  }
  Header->Length = static_cast<UINT32>(Table->Length);
  return EFI_SUCCESS;
}

}  // namespace pci_host_bridge
