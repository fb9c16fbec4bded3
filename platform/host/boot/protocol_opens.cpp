// Open and close of protocol interfaces with the attribute rules of UEFI, and the
// minimal connect and disconnect that stand in for the driver model.
#include <algorithm>

#include "host/boot.h"
#include "host/protocols.h"
#include "protocol_records.h"

namespace host {

bool HostProtocols::HasUnremovableOpens(const ProtocolEntry &Entry) const {
  // No driver model yet: nothing can stop a driver that holds an interface.
  for (const OpenEntry &Open : Entry.Opens) {
    if (Open.Attributes & kDriverAttributes) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> HostProtocols::CloseOpensBy(EFI_HANDLE Agent) {
  std::vector<std::string> Held;
  for (auto &Record : handles_) {
    if (!Record) {
      continue;
    }
    for (auto &Entry : Record->Protocols) {
      std::erase_if(Entry->Opens, [&](const OpenEntry &Open) {
        if (Open.Agent != Agent) {
          return false;
        }
        if (Open.Attributes & kDriverAttributes) {
          Held.push_back("open of protocol " + GuidToText(Entry->Guid) + " on handle " +
                         AddressText(Record->Handle));
        }
        return true;
      });
    }
  }
  return Held;
}

EFI_STATUS HostProtocols::HandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                         void **Interface) {
  return OpenProtocol(Handle, Protocol, Interface, boot_.HarnessImageHandle(), nullptr,
                      EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

EFI_STATUS HostProtocols::OpenProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                       void **Interface, EFI_HANDLE AgentHandle,
                                       EFI_HANDLE ControllerHandle, UINT32 Attributes) {
  if (Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  bool Test = Attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL;
  if (Interface == nullptr && !Test) {
    return EFI_INVALID_PARAMETER;
  }
  if (Interface != nullptr && !Test) {
    *Interface = nullptr;
  }
  HandleRecord *Record = Find(Handle);
  if (Record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  bool Agent = IsHandle(AgentHandle);
  bool Controller = IsHandle(ControllerHandle);
  switch (Attributes) {
    case EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER:
      if (!Agent || !Controller || Handle == ControllerHandle) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
    case EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (!Agent || !Controller) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    case EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (!Agent) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    case EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL:
    case EFI_OPEN_PROTOCOL_GET_PROTOCOL:
    case EFI_OPEN_PROTOCOL_TEST_PROTOCOL:
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  ProtocolEntry *Entry = FindInterface(Record, *Protocol);
  if (Entry == nullptr) {
    return EFI_UNSUPPORTED;
  }

  bool ByDriver = (Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
  bool Exclusive = (Attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0;
  if (ByDriver || Exclusive) {
    for (const OpenEntry &Open : Entry->Opens) {
      if (ByDriver && (Open.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) &&
          Open.Agent == AgentHandle) {
        if (Open.Attributes == Attributes) {
          *Interface = Entry->Iface;
          return EFI_ALREADY_STARTED;
        }
        return EFI_ACCESS_DENIED;
      }
    }
    // Held exclusively, or by another driver: a plain BY_DRIVER open is refused, an
    // exclusive one would have to disconnect that driver, and no driver here can be stopped.
    for (const OpenEntry &Open : Entry->Opens) {
      if (Open.Attributes & kDriverAttributes) {
        return EFI_ACCESS_DENIED;
      }
    }
  }
  if (Test) {
    return EFI_SUCCESS;  // a test leaves no trace in the open list
  }
  *Interface = Entry->Iface;
  for (OpenEntry &Open : Entry->Opens) {
    if (Open.Agent == AgentHandle && Open.Controller == ControllerHandle &&
        Open.Attributes == Attributes) {
      ++Open.Count;
      return EFI_SUCCESS;
    }
  }
  Entry->Opens.push_back({AgentHandle, ControllerHandle, Attributes, 1});
  return EFI_SUCCESS;
}

EFI_STATUS HostProtocols::CloseProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                        EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle) {
  HandleRecord *Record = Find(Handle);
  if (Record == nullptr || Protocol == nullptr || !IsHandle(AgentHandle) ||
      (ControllerHandle != nullptr && !IsHandle(ControllerHandle))) {
    return EFI_INVALID_PARAMETER;
  }
  ProtocolEntry *Entry = FindInterface(Record, *Protocol);
  if (Entry == nullptr) {
    return EFI_NOT_FOUND;
  }
  size_t Removed = std::erase_if(Entry->Opens, [&](const OpenEntry &Open) {
    return Open.Agent == AgentHandle && Open.Controller == ControllerHandle;
  });
  return Removed == 0 ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS HostProtocols::OpenProtocolInformation(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **EntryBuffer,
                                                  UINTN *EntryCount) {
  HandleRecord *Record = Find(Handle);
  if (Record == nullptr || Protocol == nullptr || EntryBuffer == nullptr ||
      EntryCount == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ProtocolEntry *Entry = FindInterface(Record, *Protocol);
  if (Entry == nullptr) {
    return EFI_NOT_FOUND;
  }
  size_t Count = Entry->Opens.size();
  // At least one entry's room, so that the caller's FreePool always has a buffer.
  auto *Out = static_cast<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *>(
      Allocate((Count ? Count : 1) * sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY)));
  if (Out == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (size_t I = 0; I < Count; ++I) {
    const OpenEntry &Open = Entry->Opens[I];
    Out[I] = {Open.Agent, Open.Controller, Open.Attributes, Open.Count};
  }
  *EntryBuffer = Out;
  *EntryCount = Count;
  return EFI_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Connect and disconnect (no driver model yet)
// ---------------------------------------------------------------------------------------
EFI_STATUS HostProtocols::ConnectController(EFI_HANDLE ControllerHandle,
                                            EFI_HANDLE *DriverImageHandle,
                                            EFI_DEVICE_PATH_PROTOCOL *RemainingDevicePath,
                                            BOOLEAN Recursive) {
  if (!IsHandle(ControllerHandle)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS HostProtocols::DisconnectController(EFI_HANDLE ControllerHandle,
                                               EFI_HANDLE DriverImageHandle,
                                               EFI_HANDLE ChildHandle) {
  HandleRecord *Record = Find(ControllerHandle);
  if (Record == nullptr || (DriverImageHandle != nullptr && !IsHandle(DriverImageHandle)) ||
      (ChildHandle != nullptr && !IsHandle(ChildHandle))) {
    return EFI_INVALID_PARAMETER;
  }
  auto Agent = [&](EFI_HANDLE A) { return DriverImageHandle == nullptr || A == DriverImageHandle; };
  // Stopping a driver on the controller releases its children and then the controller;
  // with ChildHandle only that child goes and the driver keeps the controller.
  for (auto &Entry : Record->Protocols) {
    std::erase_if(Entry->Opens, [&](const OpenEntry &Open) {
      if (!Agent(Open.Agent)) {
        return false;
      }
      if (Open.Attributes == EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) {
        return ChildHandle == nullptr || Open.Controller == ChildHandle;
      }
      return ChildHandle == nullptr && (Open.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER);
    });
  }
  return EFI_SUCCESS;
}
}  // namespace host
