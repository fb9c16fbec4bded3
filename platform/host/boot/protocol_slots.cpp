// The boot-services slots of the protocol database: each refuses after ExitBootServices,
// records a call above TPL_NOTIFY and forwards to the database of the current boot.
#include <array>

#include "host/boot.h"
#include "host/events.h"
#include "host/protocols.h"

namespace host {

namespace {

// The slots are plain functions without a context argument, so the database is looked up on each
// call and not kept in a static. They must only be called while a boot is current.
HostProtocols &Db() { return Boot::Current()->Protocols(); }

// Protocol services end with boot services and belong at or below TPL_NOTIFY.
bool Refused(const char *service) {
  Boot *boot = Boot::Current();
  // Tested first, so a call refused here is not also checked against the task priority level.
  if (boot->RefuseAfterExit(service)) {
    return true;
  }
  // Too high a TPL is recorded but does not stop the call: the result stays false and the slot
  // forwards as usual. TPL_NOTIFY itself is still allowed.
  if (boot->Events().CurrentTpl() > TPL_NOTIFY) {
    boot->RecordViolation(std::string(service) + " above TPL_NOTIFY");
  }
  return false;
}

// The slots share one pattern: ask Refused under the UEFI service name, which also appears in the
// recorded violation, then pass the arguments on unchanged. Argument checks belong to the
// database, so its status codes reach the caller as they are.
EFI_STATUS EFIAPI SvcInstallProtocolInterface(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                               EFI_INTERFACE_TYPE Type, VOID *Interface) {
  if (Refused("InstallProtocolInterface")) return EFI_UNSUPPORTED;
  return Db().InstallProtocolInterface(Handle, Protocol, Type, Interface);
}

EFI_STATUS EFIAPI SvcReinstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                 VOID *Old, VOID *New) {
  if (Refused("ReinstallProtocolInterface")) return EFI_UNSUPPORTED;
  return Db().ReinstallProtocolInterface(Handle, Protocol, Old, New);
}

EFI_STATUS EFIAPI SvcUninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                 VOID *Interface) {
  if (Refused("UninstallProtocolInterface")) return EFI_UNSUPPORTED;
  return Db().UninstallProtocolInterface(Handle, Protocol, Interface);
}

// The database turns this into an OpenProtocol call on itself, not through the table, so Refused
// runs once and under the name HandleProtocol.
EFI_STATUS EFIAPI SvcHandleProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                     VOID **Interface) {
  if (Refused("HandleProtocol")) return EFI_UNSUPPORTED;
  return Db().HandleProtocol(Handle, Protocol, Interface);
}

EFI_STATUS EFIAPI SvcRegisterProtocolNotify(const EFI_GUID *Protocol, EFI_EVENT Event,
                                             VOID **Registration) {
  if (Refused("RegisterProtocolNotify")) return EFI_UNSUPPORTED;
  return Db().RegisterProtocolNotify(Protocol, Event, Registration);
}

EFI_STATUS EFIAPI SvcLocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID *Protocol,
                                   VOID *SearchKey, UINTN *BufferSize, EFI_HANDLE *Buffer) {
  if (Refused("LocateHandle")) return EFI_UNSUPPORTED;
  return Db().LocateHandle(SearchType, Protocol, SearchKey, BufferSize, Buffer);
}

EFI_STATUS EFIAPI SvcLocateDevicePath(const EFI_GUID *Protocol,
                                       EFI_DEVICE_PATH_PROTOCOL **DevicePath,
                                       EFI_HANDLE *Device) {
  if (Refused("LocateDevicePath")) return EFI_UNSUPPORTED;
  return Db().LocateDevicePath(Protocol, DevicePath, Device);
}

// Agent and Controller may be null here; whether that is acceptable depends on Attributes and is
// decided in the database.
EFI_STATUS EFIAPI SvcOpenProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                   VOID **Interface, EFI_HANDLE Agent, EFI_HANDLE Controller,
                                   UINT32 Attributes) {
  if (Refused("OpenProtocol")) return EFI_UNSUPPORTED;
  return Db().OpenProtocol(Handle, Protocol, Interface, Agent, Controller, Attributes);
}

EFI_STATUS EFIAPI SvcCloseProtocol(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                    EFI_HANDLE Agent, EFI_HANDLE Controller) {
  if (Refused("CloseProtocol")) return EFI_UNSUPPORTED;
  return Db().CloseProtocol(Handle, Protocol, Agent, Controller);
}

// On success the caller owns the array in Entries and returns it with FreePool.
EFI_STATUS EFIAPI SvcOpenProtocolInformation(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                              EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **Entries,
                                              UINTN *Count) {
  if (Refused("OpenProtocolInformation")) return EFI_UNSUPPORTED;
  return Db().OpenProtocolInformation(Handle, Protocol, Entries, Count);
}

EFI_STATUS EFIAPI SvcProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID ***Buffer, UINTN *Count) {
  if (Refused("ProtocolsPerHandle")) return EFI_UNSUPPORTED;
  return Db().ProtocolsPerHandle(Handle, Buffer, Count);
}

EFI_STATUS EFIAPI SvcLocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType,
                                         const EFI_GUID *Protocol, VOID *SearchKey,
                                         UINTN *NoHandles, EFI_HANDLE **Buffer) {
  if (Refused("LocateHandleBuffer")) return EFI_UNSUPPORTED;
  return Db().LocateHandleBuffer(SearchType, Protocol, SearchKey, NoHandles, Buffer);
}

EFI_STATUS EFIAPI SvcLocateProtocol(const EFI_GUID *Protocol, VOID *Registration,
                                     VOID **Interface) {
  if (Refused("LocateProtocol")) return EFI_UNSUPPORTED;
  return Db().LocateProtocol(Protocol, Registration, Interface);
}

// The (GUID *, interface) pairs of a variadic call, kept on the stack without heap memory:
// a notify the call runs may reset the machine, which unwinds this frame.
struct PAIR_LIST {
  // Only the first Count elements hold pairs, so readers must go by Count and not by the array's
  // size.
  std::array<HostProtocols::ProtocolPair, HostProtocols::kMaxMultiplePairs> Pairs;
  size_t Count = 0;
};

// Collects the pairs up to the NULL GUID; false when there are more than the bound (the
// list is then not trusted to be terminated).
bool CollectPairs(__builtin_ms_va_list &args, PAIR_LIST *list) {
  for (;;) {
    // The arguments alternate between GUID pointer and interface, and only a null in GUID position
    // ends the list. A null interface is an ordinary value and is stored.
    auto *guid = __builtin_va_arg(args, const EFI_GUID *);
    if (guid == nullptr) {
      return true;
    }
    // The test follows the terminator check, so exactly kMaxMultiplePairs pairs and then NULL are
    // accepted. One GUID more fails before its interface is read or anything is written past the
    // array.
    if (list->Count == HostProtocols::kMaxMultiplePairs) {
      return false;
    }
    void *interface = __builtin_va_arg(args, void *);
    list->Pairs[list->Count++] = {guid, interface};
  }
}

// Gathers the whole list before the database is touched, so a list over the bound installs
// nothing. An immediate NULL gives zero pairs, which InstallMultiple answers with
// EFI_INVALID_PARAMETER.
EFI_STATUS EFIAPI SvcInstallMultiple(EFI_HANDLE *Handle, ...) {
  if (Refused("InstallMultipleProtocolInterfaces")) return EFI_UNSUPPORTED;
  // EFIAPI functions use the Microsoft calling convention on x86-64, where the ordinary va_list of
  // a System V host would read the wrong places. The ms variants of start, arg and end have to be
  // used together.
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, Handle);
  PAIR_LIST list;
  bool bounded = CollectPairs(args, &list);
  // Ends the list before the database call, because a notify run in there may unwind this frame
  // and skip whatever follows.
  __builtin_ms_va_end(args);
  if (!bounded) {
    return EFI_INVALID_PARAMETER;
  }
  // The database installs the pairs through its own methods, not through the slots, so Refused is
  // asked once for the whole list and not for each pair.
  return Db().InstallMultiple(Handle, {list.Pairs.data(), list.Count});
}

// Takes the handle by value, unlike the install form, since no handle is created or handed back.
// The list rules are the same, and zero pairs are likewise rejected by the database.
EFI_STATUS EFIAPI SvcUninstallMultiple(EFI_HANDLE Handle, ...) {
  if (Refused("UninstallMultipleProtocolInterfaces")) return EFI_UNSUPPORTED;
  __builtin_ms_va_list args;
  __builtin_ms_va_start(args, Handle);
  PAIR_LIST list;
  bool bounded = CollectPairs(args, &list);
  __builtin_ms_va_end(args);
  if (!bounded) {
    return EFI_INVALID_PARAMETER;
  }
  return Db().UninstallMultiple(Handle, {list.Pairs.data(), list.Count});
}

// With no driver model behind it, a valid controller handle yields EFI_NOT_FOUND and an invalid
// one EFI_INVALID_PARAMETER; the other arguments have no influence.
EFI_STATUS EFIAPI SvcConnectController(EFI_HANDLE Controller, EFI_HANDLE *DriverImage,
                                        EFI_DEVICE_PATH_PROTOCOL *Remaining,
                                        BOOLEAN Recursive) {
  if (Refused("ConnectController")) return EFI_UNSUPPORTED;
  return Db().ConnectController(Controller, DriverImage, Remaining, Recursive);
}

EFI_STATUS EFIAPI SvcDisconnectController(EFI_HANDLE Controller, EFI_HANDLE DriverImage,
                                           EFI_HANDLE Child) {
  if (Refused("DisconnectController")) return EFI_UNSUPPORTED;
  return Db().DisconnectController(Controller, DriverImage, Child);
}

}  // namespace

// Sets just the protocol services and leaves the rest of the table as it was. The slots find their
// database through Boot::Current, so no pointer to this object is stored in the table. A new
// protocol service needs both a slot above and a line here.
void HostProtocols::Fill(EFI_BOOT_SERVICES &bs) {
  bs.InstallProtocolInterface = SvcInstallProtocolInterface;
  bs.ReinstallProtocolInterface = SvcReinstallProtocolInterface;
  bs.UninstallProtocolInterface = SvcUninstallProtocolInterface;
  bs.HandleProtocol = SvcHandleProtocol;
  bs.RegisterProtocolNotify = SvcRegisterProtocolNotify;
  bs.LocateHandle = SvcLocateHandle;
  bs.LocateDevicePath = SvcLocateDevicePath;
  bs.ConnectController = SvcConnectController;
  bs.DisconnectController = SvcDisconnectController;
  bs.OpenProtocol = SvcOpenProtocol;
  bs.CloseProtocol = SvcCloseProtocol;
  bs.OpenProtocolInformation = SvcOpenProtocolInformation;
  bs.ProtocolsPerHandle = SvcProtocolsPerHandle;
  bs.LocateHandleBuffer = SvcLocateHandleBuffer;
  bs.LocateProtocol = SvcLocateProtocol;
  bs.InstallMultipleProtocolInterfaces = SvcInstallMultiple;
  bs.UninstallMultipleProtocolInterfaces = SvcUninstallMultiple;
}

}  // namespace host
