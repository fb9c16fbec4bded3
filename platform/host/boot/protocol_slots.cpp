// The boot-services slots of the protocol database: each refuses after ExitBootServices,
// records a call above TPL_NOTIFY and forwards to the database of the current boot.
#include <array>

#include "host/boot.h"
#include "host/events.h"
#include "host/protocols.h"

namespace host {

namespace {

HostProtocols &Db() { return Boot::Current()->Protocols(); }

// Protocol services end with boot services and belong at or below TPL_NOTIFY.
bool Refused(const char *Service) {
  Boot *B = Boot::Current();
  if (B->RefuseAfterExit(Service)) {
    return true;
  }
  if (B->Events().CurrentTpl() > TPL_NOTIFY) {
    B->RecordViolation(std::string(Service) + " above TPL_NOTIFY");
  }
  return false;
}

EFI_STATUS EFIAPI InstallProtocolInterfaceSlot(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                               EFI_INTERFACE_TYPE Type, VOID *Interface) {
  if (Refused("InstallProtocolInterface")) return EFI_UNSUPPORTED;
  return Db().InstallProtocolInterface(Handle, Protocol, Type, Interface);
}

EFI_STATUS EFIAPI ReinstallProtocolInterfaceSlot(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                 VOID *Old, VOID *New) {
  if (Refused("ReinstallProtocolInterface")) return EFI_UNSUPPORTED;
  return Db().ReinstallProtocolInterface(Handle, Protocol, Old, New);
}

EFI_STATUS EFIAPI UninstallProtocolInterfaceSlot(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                 VOID *Interface) {
  if (Refused("UninstallProtocolInterface")) return EFI_UNSUPPORTED;
  return Db().UninstallProtocolInterface(Handle, Protocol, Interface);
}

EFI_STATUS EFIAPI HandleProtocolSlot(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                     VOID **Interface) {
  if (Refused("HandleProtocol")) return EFI_UNSUPPORTED;
  return Db().HandleProtocol(Handle, Protocol, Interface);
}

EFI_STATUS EFIAPI RegisterProtocolNotifySlot(const EFI_GUID *Protocol, EFI_EVENT Event,
                                             VOID **Registration) {
  if (Refused("RegisterProtocolNotify")) return EFI_UNSUPPORTED;
  return Db().RegisterProtocolNotify(Protocol, Event, Registration);
}

EFI_STATUS EFIAPI LocateHandleSlot(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol,
                                   VOID *SearchKey, UINTN *BufferSize, EFI_HANDLE *Buffer) {
  if (Refused("LocateHandle")) return EFI_UNSUPPORTED;
  return Db().LocateHandle(SearchType, Protocol, SearchKey, BufferSize, Buffer);
}

EFI_STATUS EFIAPI LocateDevicePathSlot(const EFI_GUID *Protocol,
                                       EFI_DEVICE_PATH_PROTOCOL **DevicePath,
                                       EFI_HANDLE *Device) {
  if (Refused("LocateDevicePath")) return EFI_UNSUPPORTED;
  return Db().LocateDevicePath(Protocol, DevicePath, Device);
}

EFI_STATUS EFIAPI OpenProtocolSlot(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                   VOID **Interface, EFI_HANDLE Agent, EFI_HANDLE Controller,
                                   UINT32 Attributes) {
  if (Refused("OpenProtocol")) return EFI_UNSUPPORTED;
  return Db().OpenProtocol(Handle, Protocol, Interface, Agent, Controller, Attributes);
}

EFI_STATUS EFIAPI CloseProtocolSlot(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                    EFI_HANDLE Agent, EFI_HANDLE Controller) {
  if (Refused("CloseProtocol")) return EFI_UNSUPPORTED;
  return Db().CloseProtocol(Handle, Protocol, Agent, Controller);
}

EFI_STATUS EFIAPI OpenProtocolInformationSlot(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                              EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **Entries,
                                              UINTN *Count) {
  if (Refused("OpenProtocolInformation")) return EFI_UNSUPPORTED;
  return Db().OpenProtocolInformation(Handle, Protocol, Entries, Count);
}

EFI_STATUS EFIAPI ProtocolsPerHandleSlot(EFI_HANDLE Handle, EFI_GUID ***Buffer, UINTN *Count) {
  if (Refused("ProtocolsPerHandle")) return EFI_UNSUPPORTED;
  return Db().ProtocolsPerHandle(Handle, Buffer, Count);
}

EFI_STATUS EFIAPI LocateHandleBufferSlot(EFI_LOCATE_SEARCH_TYPE SearchType,
                                         const EFI_GUID *Protocol, VOID *SearchKey,
                                         UINTN *NoHandles, EFI_HANDLE **Buffer) {
  if (Refused("LocateHandleBuffer")) return EFI_UNSUPPORTED;
  return Db().LocateHandleBuffer(SearchType, Protocol, SearchKey, NoHandles, Buffer);
}

EFI_STATUS EFIAPI LocateProtocolSlot(const EFI_GUID *Protocol, VOID *Registration,
                                     VOID **Interface) {
  if (Refused("LocateProtocol")) return EFI_UNSUPPORTED;
  return Db().LocateProtocol(Protocol, Registration, Interface);
}

// The (GUID *, interface) pairs of a variadic call, kept on the stack without heap memory:
// a notify the call runs may reset the machine, which unwinds this frame.
struct PAIR_LIST {
  std::array<HostProtocols::ProtocolPair, HostProtocols::kMaxMultiplePairs> Pairs;
  size_t Count = 0;
};

// Collects the pairs up to the NULL GUID; false when there are more than the bound (the
// list is then not trusted to be terminated).
bool CollectPairs(__builtin_ms_va_list &Args, PAIR_LIST *List) {
  for (;;) {
    auto *Guid = __builtin_va_arg(Args, const EFI_GUID *);
    if (Guid == nullptr) {
      return true;
    }
    if (List->Count == HostProtocols::kMaxMultiplePairs) {
      return false;
    }
    void *Interface = __builtin_va_arg(Args, void *);
    List->Pairs[List->Count++] = {Guid, Interface};
  }
}

EFI_STATUS EFIAPI InstallMultipleSlot(EFI_HANDLE *Handle, ...) {
  if (Refused("InstallMultipleProtocolInterfaces")) return EFI_UNSUPPORTED;
  __builtin_ms_va_list Args;
  __builtin_ms_va_start(Args, Handle);
  PAIR_LIST List;
  bool Bounded = CollectPairs(Args, &List);
  __builtin_ms_va_end(Args);
  if (!Bounded) {
    return EFI_INVALID_PARAMETER;
  }
  return Db().InstallMultiple(Handle, {List.Pairs.data(), List.Count});
}

EFI_STATUS EFIAPI UninstallMultipleSlot(EFI_HANDLE Handle, ...) {
  if (Refused("UninstallMultipleProtocolInterfaces")) return EFI_UNSUPPORTED;
  __builtin_ms_va_list Args;
  __builtin_ms_va_start(Args, Handle);
  PAIR_LIST List;
  bool Bounded = CollectPairs(Args, &List);
  __builtin_ms_va_end(Args);
  if (!Bounded) {
    return EFI_INVALID_PARAMETER;
  }
  return Db().UninstallMultiple(Handle, {List.Pairs.data(), List.Count});
}

EFI_STATUS EFIAPI ConnectControllerSlot(EFI_HANDLE Controller, EFI_HANDLE *DriverImage,
                                        EFI_DEVICE_PATH_PROTOCOL *Remaining,
                                        BOOLEAN Recursive) {
  if (Refused("ConnectController")) return EFI_UNSUPPORTED;
  return Db().ConnectController(Controller, DriverImage, Remaining, Recursive);
}

EFI_STATUS EFIAPI DisconnectControllerSlot(EFI_HANDLE Controller, EFI_HANDLE DriverImage,
                                           EFI_HANDLE Child) {
  if (Refused("DisconnectController")) return EFI_UNSUPPORTED;
  return Db().DisconnectController(Controller, DriverImage, Child);
}

}  // namespace

void HostProtocols::Fill(EFI_BOOT_SERVICES &bs) {
  bs.InstallProtocolInterface = InstallProtocolInterfaceSlot;
  bs.ReinstallProtocolInterface = ReinstallProtocolInterfaceSlot;
  bs.UninstallProtocolInterface = UninstallProtocolInterfaceSlot;
  bs.HandleProtocol = HandleProtocolSlot;
  bs.RegisterProtocolNotify = RegisterProtocolNotifySlot;
  bs.LocateHandle = LocateHandleSlot;
  bs.LocateDevicePath = LocateDevicePathSlot;
  bs.ConnectController = ConnectControllerSlot;
  bs.DisconnectController = DisconnectControllerSlot;
  bs.OpenProtocol = OpenProtocolSlot;
  bs.CloseProtocol = CloseProtocolSlot;
  bs.OpenProtocolInformation = OpenProtocolInformationSlot;
  bs.ProtocolsPerHandle = ProtocolsPerHandleSlot;
  bs.LocateHandleBuffer = LocateHandleBufferSlot;
  bs.LocateProtocol = LocateProtocolSlot;
  bs.InstallMultipleProtocolInterfaces = InstallMultipleSlot;
  bs.UninstallMultipleProtocolInterfaces = UninstallMultipleSlot;
}

}  // namespace host
