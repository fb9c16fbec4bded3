/*
 * Finds the board's hot-plug controllers and offers them to the PCI bus driver through the
 * hot-plug init protocol. OnVariableServicesReady drives the work: for each enabled root bridge it
 * has the board table searched, and each controller found becomes a record with its device path
 * and resource padding in the host bridge's hot-plug block. The protocol is installed only after
 * the list is complete, and its functions then only read the records, finding them by device path.
 * An event left open after an early end lets a later signal run the work again.
 */
#include "hot_plug.h"

#include "board_table.h"
#include "descriptors.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "pci_settings.h"
#include "ptr_array.h"
#include "uefi/protocols/variable_arch.h"

namespace pci_host_bridge {

namespace {

// The root bridge's ACPI node without its end node.
constexpr UINTN ACPI_NODE_SIZE = sizeof(ACPI_HID_DEVICE_PATH);

BOOLEAN HasOwnVariables(const PCI_HB_BOARD_DEVICE *Entry) {
  return (Entry->SetupFlags & PCI_HB_DEVICE_OWN_SETUP_VARIABLES) != 0;
}

// True when the entry's "PCI_DEV_%X_PCI" takes it out of the hot-plug search.
BOOLEAN OptedOut(const PCI_HB_BOARD_DEVICE *Entry, UINT64 Index) {
  UINT8 Record[PCI_HB_DEVICE_VARIABLE_SIZE];
  ReadPciDeviceVariable(Record, Entry, Index);
  return Record[PCI_HB_DEVICE_NO_HOT_PLUG] != 0;
}

// Follows parents from Index up to the root bridge's index (TRUE) or the top (FALSE). The
// walk takes at most one step per entry, so a table whose parents loop still ends.
BOOLEAN IsBelow(UINT64 Index, UINT64 RootIndex) {
  // An entry does not count as below itself, and a parent index of 0 marks the top. With parents 5
  // to 3 to 1 and a RootIndex of 1, Index becomes 3, then 1, and the answer is TRUE.
  PCI_HB_BOARD_DEVICE *Entry = nullptr;
  for (UINT64 Steps = 0; Steps <= gPciHb.BoardTable->DeviceCount; ++Steps) {
    if (EFI_ERROR(BoardEntryAt(Index, &Entry)) || Entry->ParentIndex == 0) {
      return FALSE;
    }
    Index = Entry->ParentIndex;
    if (Index == RootIndex) {
      return TRUE;
    }
  }
  return FALSE;
}

// The comparison is made before the addition so that it cannot wrap itself: with B 0x20 the limit
// is 0xFFFFFFFFFFFFFFDF, and a larger A gives all ones.
UINT64 SaturatingAdd(UINT64 A, UINT64 B) { return A > ~0ull - B ? ~0ull : A + B; }

// The node is built in a local variable and copied, since its place in the path need not be
// aligned. The high byte of the length stays 0 from the initialiser.
VOID SetNode(UINT8 *At, const PCI_HB_BOARD_DEVICE *Entry) {
  PCI_DEVICE_PATH Node = {};
  Node.Header.Type = HARDWARE_DEVICE_PATH;
  Node.Header.SubType = HW_PCI_DP;
  Node.Header.Length[0] = sizeof(PCI_DEVICE_PATH);
  Node.Function = Entry->Function;
  Node.Device = Entry->Device;
  CopyMem(At, &Node, sizeof(Node));
}

// The PCI nodes from below the root bridge down to Entry, after the root bridge's ACPI
// node, in one pool block. NULL when out of pool.
EFI_DEVICE_PATH_PROTOCOL *BuildHpcPath(const PCI_HB_ROOT_BRIDGE *RootBridge,
                                       const PCI_HB_BOARD_DEVICE *Entry) {
  // The parents are found from the controller upwards, but a device path runs downwards, so the
  // chain is collected here first and written out in reverse.
  const PCI_HB_BOARD_DEVICE *Chain[256];
  UINTN Depth = 0;
  Chain[Depth++] = Entry;
  const PCI_HB_BOARD_DEVICE *Current = Entry;
  // The limit of 256 protects the array and also ends the walk in a table whose parents form a
  // loop.
  while (Depth < 256 && Current->ParentIndex != 0) {
    PCI_HB_BOARD_DEVICE *Parent = nullptr;
    // The walk stops below the root bridge entry, or below an entry at the top, because the ACPI
    // node already stands for that level.
    if (EFI_ERROR(BoardEntryAt(Current->ParentIndex, &Parent)) ||
        (Parent->Flags & PCI_HB_DEVICE_ROOT_BRIDGE) != 0 || Parent->ParentIndex == 0) {
      break;
    }
    Chain[Depth++] = Parent;
    Current = Parent;
  }
  // For a controller behind one bridge Depth is 2, and the path takes 12 + 2 * 6 + 4 = 28 bytes.
  UINTN Size = ACPI_NODE_SIZE + Depth * sizeof(PCI_DEVICE_PATH) + END_DEVICE_PATH_LENGTH;
  UINT8 *Path = static_cast<UINT8 *>(AllocatePool(Size));
  if (Path == nullptr) {
    return nullptr;
  }
  CopyMem(Path, RootBridge->DevicePath, ACPI_NODE_SIZE);
  UINT8 *At = Path + ACPI_NODE_SIZE;
  for (UINTN i = Depth; i > 0; --i, At += sizeof(PCI_DEVICE_PATH)) {
    SetNode(At, Chain[i - 1]);
  }
  EFI_DEVICE_PATH_PROTOCOL End = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE,
                                  {END_DEVICE_PATH_LENGTH, 0}};
  CopyMem(At, &End, sizeof(End));
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Path);
}

// Size of a path of well-formed nodes, end node included.
UINTN PathSize(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const UINT8 *At = reinterpret_cast<const UINT8 *>(Path);
  UINTN Size = 0;
  for (;;) {
    // The length is stored low byte first at offsets 2 and 3 and includes the node's header. A
    // length of 0 would keep this loop running for good, so only paths made by BuildHpcPath may be
    // passed in.
    UINTN Length = At[Size + 2] | (At[Size + 3] << 8);
    BOOLEAN End = At[Size] == END_DEVICE_PATH_TYPE && At[Size + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
    Size += Length;
    if (End) {
      return Size;
    }
  }
}

// The controller whose path has the same size and bytes as Path. The caller's path is
// walked node by node only as far as the record's own size, so a path without an end node
// or with a zero-length node is no match rather than a run past its end.
PCI_HB_HPC *FindHpc(PCI_HB_HOT_PLUG *HotPlug, const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == nullptr) {
    return nullptr;
  }
  for (UINT64 i = 0; i < HotPlug->Controllers.Count; ++i) {
    PCI_HB_HPC *Hpc = static_cast<PCI_HB_HPC *>(HotPlug->Controllers.Items[i]);
    UINTN Own = PathSize(Hpc->HpcDevicePath);
    const UINT8 *Given = reinterpret_cast<const UINT8 *>(Path);
    UINTN Walked = 0;
    BOOLEAN Ended = FALSE;
    // A node header is read only while it still lies within the size of the record's path. For a
    // 28-byte path the walk goes 12, 18, 24, and the end node at 24 is the last one that can be
    // read.
    while (Walked + sizeof(EFI_DEVICE_PATH_PROTOCOL) <= Own) {
      UINTN Length = Given[Walked + 2] | (Given[Walked + 3] << 8);
      if (Length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) {
        break;
      }
      BOOLEAN End = Given[Walked] == END_DEVICE_PATH_TYPE &&
                    Given[Walked + 1] == END_ENTIRE_DEVICE_PATH_SUBTYPE;
      Walked += Length;
      if (End) {
        Ended = TRUE;
        break;
      }
    }
    // The given path must end exactly at the record's size before its bytes are compared;
    // otherwise CompareMem could read beyond a shorter path.
    if (Ended && Walked == Own && CompareMem(Given, Hpc->HpcDevicePath, Own) == 0) {
      return Hpc;
    }
  }
  return nullptr;
}

// The cast relies on the protocol being the first member of PCI_HB_HOT_PLUG, as the address of
// that member is what gets installed.
PCI_HB_HOT_PLUG *HotPlugOf(EFI_PCI_HOT_PLUG_INIT_PROTOCOL *This) {
  return reinterpret_cast<PCI_HB_HOT_PLUG *>(This);
}

// The fixed part of each padding descriptor; the length comes from the controller's record.
struct PADDING_SHAPE {
  UINT8 ResourceType;
  UINT8 Granularity;
  UINT8 SpecificFlag;
};
// The rows are indexed like the Padding array of a record. The reserved row is skipped when
// descriptors are made, but it must stay so that the rows after it keep their index.
constexpr PADDING_SHAPE mPaddingShapes[PCI_HB_HOT_PLUG_PADDINGS] = {
    {ACPI_ADDRESS_SPACE_TYPE_BUS, 0, 0}, {ACPI_ADDRESS_SPACE_TYPE_IO, 0, 0},
    {0, 0, 0},  // the reserved value
    {ACPI_ADDRESS_SPACE_TYPE_MEM, 32, 0}, {ACPI_ADDRESS_SPACE_TYPE_MEM, 32, 6},
    {ACPI_ADDRESS_SPACE_TYPE_MEM, 64, 0}, {ACPI_ADDRESS_SPACE_TYPE_MEM, 64, 6},
};
constexpr UINT8 PADDING_GENERAL_FLAGS = 0x0C;

BOOLEAN IsPowerOfTwo(UINT64 Value) { return Value != 0 && (Value & (Value - 1)) == 0; }

}  // namespace

EFI_STATUS CreateHpcRecord(PCI_HB_HOST_BRIDGE *HostBridge, PCI_HB_ROOT_BRIDGE *RootBridge,
                           PCI_HB_BOARD_DEVICE *Entry, UINT64 Index, const UINT64 *Listed,
                           UINTN ListedCount) {
  // The block is created with the first controller, so a host bridge without any keeps a null
  // pointer and gets no protocol.
  if (HostBridge->HotPlug == nullptr) {
    HostBridge->HotPlug = AllocateZeroPool(sizeof(PCI_HB_HOT_PLUG));
    if (HostBridge->HotPlug == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  PCI_HB_HOT_PLUG *HotPlug = static_cast<PCI_HB_HOT_PLUG *>(HostBridge->HotPlug);

  PCI_HB_HPC *Hpc = static_cast<PCI_HB_HPC *>(AllocateZeroPool(sizeof(PCI_HB_HPC)));
  if (Hpc == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The two paths have equal contents but are separate pool blocks, so each can be freed by
  // itself.
  Hpc->HpcDevicePath = BuildHpcPath(RootBridge, Entry);
  Hpc->HpbDevicePath = BuildHpcPath(RootBridge, Entry);
  if (Hpc->HpcDevicePath == nullptr || Hpc->HpbDevicePath == nullptr) {
    if (Hpc->HpcDevicePath != nullptr) FreePool(Hpc->HpcDevicePath);
    if (Hpc->HpbDevicePath != nullptr) FreePool(Hpc->HpbDevicePath);
    FreePool(Hpc);
    return EFI_OUT_OF_RESOURCES;
  }
  Hpc->RootBridge = RootBridge;
  Hpc->BoardEntry = Entry;
  Hpc->BoardIndex = Index;
  // From a successful append on, the record belongs to the controller list. What follows can only
  // change its padding values, and no failure there takes it back.
  if (EFI_ERROR(PtrArrayAppend(&HotPlug->Controllers, Hpc))) {
    FreePool(Hpc->HpcDevicePath);
    FreePool(Hpc->HpbDevicePath);
    FreePool(Hpc);
    return EFI_OUT_OF_RESOURCES;
  }

  UINT64 Board[PCI_HB_HOT_PLUG_PADDINGS];  // the packed entry's defaults, aligned
  CopyMem(Board, reinterpret_cast<const UINT8 *>(Entry) + offsetof(PCI_HB_BOARD_DEVICE, HotPlugPadding),
          sizeof(Board));
  // The padding comes from one of three places: the controller's own variable, the board's
  // defaults when no child has a variable, or the sum over the children that have one.
  if (HasOwnVariables(Entry)) {
    EFI_STATUS Status = AccessPaddingVariable(Hpc->Padding, Entry, Index, FALSE);
    if (EFI_ERROR(Status)) {
      CopyMem(Hpc->Padding, Board, sizeof(Board));
      // A missing or too short variable is written with the board's values so that it can be read
      // the next time. After other errors the defaults are used for this run and nothing is
      // written.
      if (Status == EFI_NOT_FOUND || Status == EFI_BUFFER_TOO_SMALL) {
        AccessPaddingVariable(Board, Entry, Index, TRUE);
      }
    }
  } else if (ListedCount == 0) {
    CopyMem(Hpc->Padding, Board, sizeof(Board));
  } else {
    // The sum starts from the zeros of the pool allocation. Two children with 0x200000 each at the
    // same index give 0x400000.
    for (UINTN c = 0; c < ListedCount; ++c) {
      PCI_HB_BOARD_DEVICE *Child = nullptr;
      // The status needs no check, because the caller obtained each listed index from the board
      // table itself.
      BoardEntryAt(Listed[c], &Child);
      UINT64 Values[PCI_HB_HOT_PLUG_PADDINGS];
      EFI_STATUS Status = AccessPaddingVariable(Values, Child, Listed[c], FALSE);
      if (EFI_ERROR(Status)) {
        // A child without a readable variable counts with the controller's defaults, so several of
        // them add those defaults several times.
        CopyMem(Values, Board, sizeof(Values));
        if (Status == EFI_NOT_FOUND || Status == EFI_BUFFER_TOO_SMALL) {
          AccessPaddingVariable(Values, Child, Listed[c], TRUE);
        }
      }
      // The OS can write these; a sum that would wrap stays at the largest value.
      for (UINTN p = 0; p < PCI_HB_HOT_PLUG_PADDINGS; ++p) {
        Hpc->Padding[p] = SaturatingAdd(Hpc->Padding[p], Values[p]);
      }
    }
  }
  return EFI_SUCCESS;
}

// Walks the whole board table once and makes a record for each controller below RootBridge. An
// error ends the walk, but records already made stay in the list.
EFI_STATUS CollectRootHpcs(PCI_HB_HOST_BRIDGE *HostBridge, PCI_HB_ROOT_BRIDGE *RootBridge) {
  EFI_STATUS Status = LocateBoardTable();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  UINT64 Count = gPciHb.BoardTable->DeviceCount;
  for (UINT64 i = 0; i < Count; ++i) {
    // Both flags are needed, and they sit in different fields: one says that the entry is a
    // controller, the other that it is capable of hot-plug.
    PCI_HB_BOARD_DEVICE *Entry = &PciHbBoardDevices(gPciHb.BoardTable)[i];
    if ((Entry->HotPlugFlags & PCI_HB_DEVICE_HOT_PLUG_CONTROLLER) == 0 ||
        (Entry->Flags & PCI_HB_DEVICE_HOT_PLUG_CAPABLE) == 0) {
      continue;
    }
    if (HasOwnVariables(Entry) && OptedOut(Entry, i)) {
      continue;
    }
    // The first test matters when parents form a loop, as the root bridge's entry could then be
    // found below itself.
    if (i == RootBridge->BoardIndex || !IsBelow(i, RootBridge->BoardIndex)) {
      continue;
    }
    PCI_HB_BOARD_DEVICE **Children = nullptr;
    UINTN ChildCount = 0;
    Status = BoardChildren(i, &Children, &ChildCount);
    // A controller without children has no slot to offer and is passed over.
    if (Status == EFI_NOT_FOUND) {
      continue;
    }
    if (EFI_ERROR(Status)) {
      return Status;
    }
    UINT64 *Listed = static_cast<UINT64 *>(AllocatePool(ChildCount * sizeof(UINT64)));
    if (Listed == nullptr) {
      FreePool(Children);
      return EFI_OUT_OF_RESOURCES;
    }
    // Counting decides whether there is a record at all, ListedCount where its padding comes from.
    // Of three children, one excluded by its flag, one with own variables and one without,
    // Counting is 2 and ListedCount 1, so the padding is read from that one child's variable.
    UINTN Counting = 0;
    UINTN ListedCount = 0;
    for (UINTN c = 0; c < ChildCount; ++c) {
      PCI_HB_BOARD_DEVICE *Child = Children[c];
      UINT64 ChildIndex = 0;
      if ((Child->HotPlugFlags & PCI_HB_DEVICE_NOT_HOT_PLUG_CHILD) != 0 ||
          EFI_ERROR(BoardIndexOf(Child, &ChildIndex))) {
        continue;
      }
      if (HasOwnVariables(Child)) {
        if (OptedOut(Child, ChildIndex)) {
          continue;
        }
        Listed[ListedCount++] = ChildIndex;
      }
      ++Counting;
    }
    FreePool(Children);
    // The index list is only read during the call and can be freed right after it, whatever the
    // result.
    Status = Counting == 0 ? EFI_SUCCESS
                           : CreateHpcRecord(HostBridge, RootBridge, Entry, i, Listed, ListedCount);
    FreePool(Listed);
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

// Sets up hot-plug for all host bridges. The event is closed only at the very end, so a return
// before that leaves it open, and host bridges already finished are recognised by Installed on the
// next run.
VOID EFIAPI OnVariableServicesReady(EFI_EVENT Event, VOID *Context) {
  VOID *Interface = nullptr;
  // The interface itself is not used; its presence shows that variables can be accessed. Until
  // then a signal has no effect.
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiVariableArchProtocolGuid, nullptr, &Interface))) {
    return;
  }
  UINT8 *Common = static_cast<UINT8 *>(AllocatePool(PCI_HB_COMMON_SIZE));
  if (Common == nullptr) {
    return;
  }
  EFI_STATUS Status = ReadPciCommon(Common);
  if (Status == EFI_NOT_FOUND) {
    // A new board: "Setup" is stored when the setup program first runs.
    DEBUG((DEBUG_WARN, "PciHostBridge: no \"Setup\" yet, hot-plug set-up skipped on this boot\n"));
    FreePool(Common);
    return;
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "PciHostBridge: no hot-plug set-up, Setup: %r\n", Status));
    FreePool(Common);
    return;
  }
  // A repeated run replaces the copy of an earlier one, which is freed only once the new one has
  // been read.
  if (gPciHb.PciCommon != nullptr) {
    FreePool(gPciHb.PciCommon);
  }
  gPciHb.PciCommon = Common;

  for (UINT64 h = 0; h < gPciHb.HostBridgeCount; ++h) {
    PCI_HB_HOST_BRIDGE *HostBridge = &gPciHb.HostBridges[h];
    PCI_HB_HOT_PLUG *HotPlug = static_cast<PCI_HB_HOT_PLUG *>(HostBridge->HotPlug);
    // A run that stopped early left this host bridge's protocol in place; its list is kept
    // as the bus driver may have read it, rather than filled twice.
    if (HotPlug != nullptr && HotPlug->Installed) {
      continue;
    }
    if (HotPlug != nullptr) {
      // Records of a run that stopped before the install are made again.
      while (HotPlug->Controllers.Count != 0) {
        // The record holds the only pointers to its two paths, so they are freed before it leaves
        // the list.
        PCI_HB_HPC *Hpc = static_cast<PCI_HB_HPC *>(HotPlug->Controllers.Items[0]);
        FreePool(Hpc->HpcDevicePath);
        FreePool(Hpc->HpbDevicePath);
        PtrArrayDelete(&HotPlug->Controllers, 0);
      }
    }
    for (UINT64 r = 0; r < HostBridge->RootBridges.Count; ++r) {
      PCI_HB_ROOT_BRIDGE *RootBridge = RootBridgeAt(HostBridge, r);
      // With the setting off no records are made, but the run still reaches its end and closes the
      // event.
      if (RootBridge->Disabled || Common[PCI_HB_COMMON_HOT_PLUG] != 1) {
        continue;
      }
      Status = CollectRootHpcs(HostBridge, RootBridge);
      // EFI_NOT_FOUND means there is nothing to collect and does not stop the other root bridges.
      // Other errors end the run with the event still open.
      if (EFI_ERROR(Status) && Status != EFI_NOT_FOUND) {
        DEBUG((DEBUG_ERROR, "PciHostBridge: hot-plug controllers: %r\n", Status));
        return;
      }
    }
    // Read again, because the block may have been created by CreateHpcRecord since the first look.
    HotPlug = static_cast<PCI_HB_HOT_PLUG *>(HostBridge->HotPlug);
    if (HotPlug == nullptr || HotPlug->Controllers.Count == 0) {
      continue;
    }
    Status = LocateBoardTable();
    if (EFI_ERROR(Status)) {
      return;
    }
    // The functions are set before the install, since the protocol can be called as soon as it is
    // in the database.
    HotPlug->Protocol.GetRootHpcList = GetRootHpcList;
    HotPlug->Protocol.InitializeRootHpc = InitializeRootHpc;
    HotPlug->Protocol.GetResourcePadding = GetHpcResourcePadding;
    Status = gBS->InstallProtocolInterface(&HostBridge->Handle, &gEfiPciHotPlugInitProtocolGuid,
                                           EFI_NATIVE_INTERFACE, &HotPlug->Protocol);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "PciHostBridge: hot-plug protocol: %r\n", Status));
      return;
    }
    // Set only after the install succeeded. It keeps a later run from freeing records whose paths
    // the bus driver may hold.
    HotPlug->Installed = 1;
  }
  gBS->CloseEvent(Event);
  gPciHb.VariableEvent = nullptr;
  gPciHb.HotPlugDone = TRUE;
}

// The returned array is a new pool block for the caller, but the paths in it still belong to the
// records and must not be freed by the caller. The outputs are written only on success.
EFI_STATUS EFIAPI GetRootHpcList(EFI_PCI_HOT_PLUG_INIT_PROTOCOL *This, UINTN *HpcCount,
                                 EFI_HPC_LOCATION **HpcList) {
  if (This == nullptr || HpcCount == nullptr || HpcList == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PCI_HB_HOT_PLUG *HotPlug = HotPlugOf(This);
  // The protocol is installed only for a list that is not empty, so the array has at least one
  // element.
  UINT64 Count = HotPlug->Controllers.Count;
  EFI_HPC_LOCATION *List =
      static_cast<EFI_HPC_LOCATION *>(AllocatePool(Count * sizeof(EFI_HPC_LOCATION)));
  if (List == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINT64 i = 0; i < Count; ++i) {
    PCI_HB_HPC *Hpc = static_cast<PCI_HB_HPC *>(HotPlug->Controllers.Items[i]);
    List[i].HpcDevicePath = Hpc->HpcDevicePath;
    List[i].HpbDevicePath = Hpc->HpbDevicePath;
  }
  *HpcCount = Count;
  *HpcList = List;
  return EFI_SUCCESS;
}

// Only checks that the path names a known controller and reports a fixed state. No hardware is
// touched, the PCI address is not used and Event is not signalled.
EFI_STATUS EFIAPI InitializeRootHpc(EFI_PCI_HOT_PLUG_INIT_PROTOCOL *This,
                                    EFI_DEVICE_PATH_PROTOCOL *HpcDevicePath, UINT64 HpcPciAddress,
                                    EFI_EVENT Event, EFI_HPC_STATE *HpcState) {
  if (This == nullptr || HpcState == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (FindHpc(HotPlugOf(This), HpcDevicePath) == nullptr) {
    return EFI_NOT_FOUND;
  }
  *HpcState = PCI_HB_HPC_STATE;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetHpcResourcePadding(EFI_PCI_HOT_PLUG_INIT_PROTOCOL *This,
                                        EFI_DEVICE_PATH_PROTOCOL *HpcDevicePath,
                                        UINT64 HpcPciAddress, EFI_HPC_STATE *HpcState,
                                        VOID **Padding, EFI_HPC_PADDING_ATTRIBUTES *Attributes) {
  if (This == nullptr || HpcState == nullptr || Padding == nullptr || Attributes == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  PCI_HB_HPC *Hpc = FindHpc(HotPlugOf(This), HpcDevicePath);
  if (Hpc == nullptr) {
    return EFI_NOT_FOUND;
  }
  // This count sizes the buffer, so its condition must stay the exact opposite of the skip
  // condition in the second loop; otherwise that loop would write past the end. Two paddings take
  // 2 * 46 + 2 = 94 bytes.
  UINTN Count = 0;
  for (UINTN p = 0; p < PCI_HB_HOT_PLUG_PADDINGS; ++p) {
    Count += (p != PciHbPaddingReserved && Hpc->Padding[p] != 0) ? 1 : 0;
  }
  UINT8 *List = static_cast<UINT8 *>(
      AllocateZeroPool(Count * sizeof(EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR) + sizeof(EFI_ACPI_END_TAG_DESCRIPTOR)));
  if (List == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINT8 *At = List;
  for (UINTN p = 0; p < PCI_HB_HOT_PLUG_PADDINGS; ++p) {
    UINT64 Length = Hpc->Padding[p];
    if (p == PciHbPaddingReserved || Length == 0) {
      continue;
    }
    EFI_ACPI_ADDRESS_SPACE_DESCRIPTOR Descriptor;
    InitDescriptor(&Descriptor, mPaddingShapes[p].ResourceType);
    Descriptor.GenFlag = PADDING_GENERAL_FLAGS;
    Descriptor.SpecificFlag = mPaddingShapes[p].SpecificFlag;
    Descriptor.AddrSpaceGranularity = mPaddingShapes[p].Granularity;
    // A power of two is also taken as the alignment: 0x100000 gets the mask 0xFFFFF, while
    // 0x180000 gets 1. Bus numbers get 1 whatever their count.
    Descriptor.AddrLen = Length;
    // The bus driver reads AddrRangeMax as the alignment mask; 1 asks for none.
    Descriptor.AddrRangeMax =
        (p == PciHbPaddingBus || !IsPowerOfTwo(Length)) ? 1 : Length - 1;
    CopyMem(At, &Descriptor, sizeof(Descriptor));
    At += sizeof(Descriptor);
  }
  // The checksum stays 0, which ACPI lets pass as a valid one.
  EFI_ACPI_END_TAG_DESCRIPTOR End = {};
  End.Desc = ACPI_END_TAG_DESCRIPTOR;
  CopyMem(At, &End, sizeof(End));
  *HpcState = PCI_HB_HPC_STATE;
  *Attributes = EfiPaddingPciBus;
  *Padding = List;
  return EFI_SUCCESS;
}

}  // namespace pci_host_bridge
