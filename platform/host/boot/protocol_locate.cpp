// The Locate services of the protocol database and the handle and protocol buffers it
// hands out in pool memory.
#include <cstring>

#include "host/boot.h"
#include "host/protocols.h"
#include "protocol_records.h"
#include "uefi/protocols/device_path.h"

namespace host {

namespace {

// Bytes of Path before its first end node (instance or entire); false when a node is
// malformed or the path is longer than DEVICE_PATH_MAX_SIZE.
bool InstanceBytes(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN *Bytes) {
  UINTN Size = 0;
  const EFI_DEVICE_PATH_PROTOCOL *Node = Path;
  for (;;) {
    if (!IsValidNode(*Node, DEVICE_PATH_MAX_SIZE - Size)) {
      return false;
    }
    if (IsEndType(*Node)) {
      *Bytes = Size;
      return true;
    }
    Size += NodeLength(*Node);
    Node = NextNode(Node);
  }
}

}  // namespace

EFI_STATUS HostProtocols::ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID ***ProtocolBuffer,
                                             UINTN *ProtocolBufferCount) {
  HandleRecord *Record = Find(Handle);
  if (Record == nullptr || ProtocolBuffer == nullptr || ProtocolBufferCount == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  size_t Count = Record->Protocols.size();
  auto *Out = static_cast<EFI_GUID **>(Allocate(Count * sizeof(EFI_GUID *)));
  if (Out == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (size_t I = 0; I < Count; ++I) {
    Out[I] = &Record->Protocols[I]->Guid;
  }
  *ProtocolBuffer = Out;
  *ProtocolBufferCount = Count;
  return EFI_SUCCESS;
}

EFI_STATUS HostProtocols::LocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType,
                                       const EFI_GUID *Protocol, void *SearchKey,
                                       UINTN *BufferSize, EFI_HANDLE *Buffer) {
  if (BufferSize == nullptr || (*BufferSize > 0 && Buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_HANDLE> Found;
  switch (SearchType) {
    case AllHandles:
      Found = Handles();
      break;
    case ByProtocol:
      if (Protocol == nullptr) {
        return EFI_INVALID_PARAMETER;
      }
      for (auto &Record : handles_) {
        if (Record && FindInterface(Record.get(), *Protocol) != nullptr) {
          Found.push_back(Record->Handle);
        }
      }
      break;
    case ByRegisterNotify: {
      Registration *Reg = FindRegistration(SearchKey);
      if (Reg == nullptr) {
        return EFI_INVALID_PARAMETER;
      }
      if (*BufferSize < sizeof(EFI_HANDLE)) {
        // Only look: the next handle must still be there for the retry.
        for (const auto &Next : Reg->Queue) {
          ProtocolEntry *E = FindInterface(Find(Next.Handle), Reg->Guid);
          if (E != nullptr && E->Serial == Next.Serial) {
            *BufferSize = sizeof(EFI_HANDLE);
            return EFI_BUFFER_TOO_SMALL;
          }
        }
        Reg->Queue.clear();
        return EFI_NOT_FOUND;
      }
      HandleRecord *Record;
      ProtocolEntry *Entry;
      if (PopNotify(Reg, &Record, &Entry)) {
        Found.push_back(Record->Handle);
      }
      break;
    }
    default:
      return EFI_INVALID_PARAMETER;
  }
  if (Found.empty()) {
    *BufferSize = 0;
    return EFI_NOT_FOUND;
  }
  UINTN Needed = Found.size() * sizeof(EFI_HANDLE);
  if (*BufferSize < Needed) {
    *BufferSize = Needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(Buffer, Found.data(), Needed);
  *BufferSize = Needed;
  return EFI_SUCCESS;
}

EFI_STATUS HostProtocols::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType,
                                             const EFI_GUID *Protocol, void *SearchKey,
                                             UINTN *NoHandles, EFI_HANDLE **Buffer) {
  if (NoHandles == nullptr || Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *NoHandles = 0;
  *Buffer = nullptr;
  UINTN Size = 0;
  EFI_STATUS Status = LocateHandle(SearchType, Protocol, SearchKey, &Size, nullptr);
  if (Status != EFI_BUFFER_TOO_SMALL) {
    return Status;  // EFI_NOT_FOUND or EFI_INVALID_PARAMETER
  }
  auto *Out = static_cast<EFI_HANDLE *>(Allocate(Size));
  if (Out == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Status = LocateHandle(SearchType, Protocol, SearchKey, &Size, Out);
  if (EFI_ERROR(Status)) {
    boot_.BootServices()->FreePool(Out);
    return Status;
  }
  *NoHandles = Size / sizeof(EFI_HANDLE);
  *Buffer = Out;
  return EFI_SUCCESS;
}

EFI_STATUS HostProtocols::LocateProtocol(const EFI_GUID *Protocol, void *Registration,
                                         void **Interface) {
  if (Protocol == nullptr || Interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Interface = nullptr;
  if (Registration != nullptr) {
    struct Registration *Reg = FindRegistration(Registration);
    if (Reg == nullptr) {
      return EFI_NOT_FOUND;
    }
    HandleRecord *Record;
    ProtocolEntry *Entry;
    if (!PopNotify(Reg, &Record, &Entry)) {
      return EFI_NOT_FOUND;
    }
    *Interface = Entry->Iface;
    return EFI_SUCCESS;
  }
  for (auto &Record : handles_) {
    if (ProtocolEntry *Entry = FindInterface(Record.get(), *Protocol)) {
      *Interface = Entry->Iface;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS HostProtocols::LocateDevicePath(const EFI_GUID *Protocol,
                                           EFI_DEVICE_PATH_PROTOCOL **DevicePath,
                                           EFI_HANDLE *Device) {
  if (Protocol == nullptr || DevicePath == nullptr || *DevicePath == nullptr ||
      Device == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN SourceBytes;
  if (!InstanceBytes(*DevicePath, &SourceBytes)) {
    return EFI_INVALID_PARAMETER;
  }
  HandleRecord *Best = nullptr;
  UINTN BestBytes = 0;
  for (auto &Record : handles_) {
    if (!Record || FindInterface(Record.get(), *Protocol) == nullptr) {
      continue;
    }
    ProtocolEntry *PathEntry = FindInterface(Record.get(), gEfiDevicePathProtocolGuid);
    if (PathEntry == nullptr || PathEntry->Iface == nullptr) {
      continue;
    }
    auto *Path = static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(PathEntry->Iface);
    UINTN Bytes;
    if (!InstanceBytes(Path, &Bytes) || Bytes > SourceBytes ||
        std::memcmp(Path, *DevicePath, Bytes) != 0) {
      continue;
    }
    if (Best == nullptr || Bytes > BestBytes) {
      Best = Record.get();
      BestBytes = Bytes;
    }
  }
  if (Best == nullptr) {
    return EFI_NOT_FOUND;
  }
  *Device = Best->Handle;
  *DevicePath = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(
      reinterpret_cast<uint8_t *>(*DevicePath) + BestBytes);
  return EFI_SUCCESS;
}
}  // namespace host
