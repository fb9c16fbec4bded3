// Protocol database of the host boot: handles and their interfaces (install, reinstall,
// uninstall, the multiple forms) and what an unloaded image leaves behind.
#include "host/protocols.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdio>

#include "host/boot.h"
#include "host/events.h"
#include "protocol_records.h"
#include "uefi/protocols/device_path.h"

namespace host {

namespace {

bool InRange(const void *P, uintptr_t Lo, uintptr_t Hi) {
  auto A = reinterpret_cast<uintptr_t>(P);
  return A >= Lo && A < Hi;
}

}  // namespace

std::string GuidToText(const EFI_GUID &G) {
  char Text[40];
  std::snprintf(Text, sizeof Text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", G.Data1,
                G.Data2, G.Data3, G.Data4[0], G.Data4[1], G.Data4[2], G.Data4[3], G.Data4[4],
                G.Data4[5], G.Data4[6], G.Data4[7]);
  return Text;
}

HostProtocols::HostProtocols(Boot &boot) : boot_(boot) {
  // The events outlive this database: the listener must find out that it is gone.
  auto Self = alive_;
  boot_.Events().AddCloseListener([Self](EFI_EVENT Event) {
    if (*Self != nullptr) {
      (*Self)->EventClosed(Event);
    }
  });
  void *Space = mmap(nullptr, kKeySpace, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
  handle_space_ = Space == MAP_FAILED ? nullptr : static_cast<uint8_t *>(Space);
}

HostProtocols::~HostProtocols() {
  *alive_ = nullptr;
  if (handle_space_ != nullptr) {
    munmap(handle_space_, kKeySpace);
  }
}

// ---------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------
HostProtocols::HandleRecord *HostProtocols::Find(EFI_HANDLE Handle) const {
  auto A = reinterpret_cast<uintptr_t>(Handle);
  auto Base = reinterpret_cast<uintptr_t>(handle_space_);
  if (handle_space_ == nullptr || A <= Base || A >= Base + kHandleKeys * kKeyStride ||
      (A - Base) % kKeyStride != 0) {
    return nullptr;
  }
  size_t Index = (A - Base) / kKeyStride - 1;
  return Index < handles_.size() ? handles_[Index].get() : nullptr;
}

HostProtocols::ProtocolEntry *HostProtocols::FindInterface(HandleRecord *Record,
                                                           const EFI_GUID &Protocol) const {
  if (Record == nullptr) {
    return nullptr;
  }
  for (auto &Entry : Record->Protocols) {
    if (SameGuid(Entry->Guid, Protocol)) {
      return Entry.get();
    }
  }
  return nullptr;
}

HostProtocols::HandleRecord *HostProtocols::NewHandle() {
  if (handle_space_ == nullptr || handles_.size() + 1 >= kHandleKeys) {
    return nullptr;
  }
  auto Record = std::make_unique<HandleRecord>();
  Record->Handle = handle_space_ + (handles_.size() + 1) * kKeyStride;
  handles_.push_back(std::move(Record));
  return handles_.back().get();
}

void HostProtocols::DeleteIfEmpty(HandleRecord *Record) {
  if (!Record->Protocols.empty()) {
    return;
  }
  auto A = reinterpret_cast<uintptr_t>(Record->Handle);
  size_t Index = (A - reinterpret_cast<uintptr_t>(handle_space_)) / kKeyStride - 1;
  handles_[Index].reset();  // the slot stays: the handle value is never handed out again
}

bool HostProtocols::IsHandle(EFI_HANDLE Handle) const { return Find(Handle) != nullptr; }

std::vector<EFI_HANDLE> HostProtocols::Handles() const {
  std::vector<EFI_HANDLE> Out;
  for (auto &Record : handles_) {
    if (Record) {
      Out.push_back(Record->Handle);
    }
  }
  return Out;
}

std::vector<EFI_GUID> HostProtocols::ProtocolsOn(EFI_HANDLE Handle) const {
  std::vector<EFI_GUID> Out;
  if (HandleRecord *Record = Find(Handle)) {
    for (auto &Entry : Record->Protocols) {
      Out.push_back(Entry->Guid);
    }
  }
  return Out;
}

void *HostProtocols::Interface(EFI_HANDLE Handle, const EFI_GUID &Protocol) const {
  ProtocolEntry *Entry = FindInterface(Find(Handle), Protocol);
  return Entry ? Entry->Iface : nullptr;
}

void *HostProtocols::Allocate(size_t Bytes) {
  void *Buffer = nullptr;
  if (EFI_ERROR(boot_.BootServices()->AllocatePool(EfiBootServicesData, Bytes, &Buffer))) {
    return nullptr;
  }
  return Buffer;
}

// ---------------------------------------------------------------------------------------
// Install, reinstall, uninstall
// ---------------------------------------------------------------------------------------
EFI_STATUS HostProtocols::InstallProtocolInterface(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                                   EFI_INTERFACE_TYPE InterfaceType,
                                                   void *Interface) {
  if (Handle == nullptr || Protocol == nullptr || InterfaceType != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  HandleRecord *Record;
  if (*Handle == nullptr) {
    Record = NewHandle();
    if (Record == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  } else {
    Record = Find(*Handle);
    if (Record == nullptr || FindInterface(Record, *Protocol) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  }
  auto Entry = std::make_unique<ProtocolEntry>();
  Entry->Guid = *Protocol;
  Entry->Iface = Interface;
  Entry->Serial = next_install_++;
  ProtocolEntry *Added = Entry.get();
  Record->Protocols.push_back(std::move(Entry));
  *Handle = Record->Handle;

  size_t First = signal_.size();
  QueueNotifies(Record, Added, &signal_);
  SignalAll(First);
  return EFI_SUCCESS;
}

EFI_STATUS HostProtocols::FindChangeable(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                         void *Interface, HandleRecord **Record,
                                         ProtocolEntry **Entry) {
  *Record = Find(Handle);
  if (*Record == nullptr || Protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *Entry = FindInterface(*Record, *Protocol);
  if (*Entry == nullptr || (*Entry)->Iface != Interface) {
    return EFI_NOT_FOUND;
  }
  return HasUnremovableOpens(**Entry) ? EFI_ACCESS_DENIED : EFI_SUCCESS;
}

EFI_STATUS HostProtocols::ReinstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                     void *OldInterface, void *NewInterface) {
  HandleRecord *Record;
  ProtocolEntry *Entry;
  EFI_STATUS Status = FindChangeable(Handle, Protocol, OldInterface, &Record, &Entry);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Entry->Iface = NewInterface;
  Entry->Serial = next_install_++;
  size_t First = signal_.size();
  QueueNotifies(Record, Entry, &signal_);
  SignalAll(First);
  return EFI_SUCCESS;
}

EFI_STATUS HostProtocols::RemoveInterface(HandleRecord *Record, const EFI_GUID &Protocol) {
  auto &List = Record->Protocols;
  for (auto It = List.begin(); It != List.end(); ++It) {
    if (SameGuid((*It)->Guid, Protocol)) {
      List.erase(It);
      DeleteIfEmpty(Record);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS HostProtocols::UninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                     void *Interface) {
  HandleRecord *Record;
  ProtocolEntry *Entry;
  EFI_STATUS Status = FindChangeable(Handle, Protocol, Interface, &Record, &Entry);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  return RemoveInterface(Record, *Protocol);
}

EFI_STATUS HostProtocols::ForceUninstall(EFI_HANDLE Handle, const EFI_GUID &Protocol) {
  HandleRecord *Record = Find(Handle);
  if (Record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return RemoveInterface(Record, Protocol);
}

std::vector<std::string> HostProtocols::RemoveLeftovers(uintptr_t Lo, uintptr_t Hi,
                                                        const std::vector<EFI_EVENT> &Events) {
  std::vector<std::string> Found;
  for (size_t I = 0; I < handles_.size(); ++I) {
    HandleRecord *Record = handles_[I].get();
    if (Record == nullptr) {
      continue;
    }
    std::vector<EFI_GUID> Gone;
    for (auto &Entry : Record->Protocols) {
      if (InRange(Entry->Iface, Lo, Hi)) {
        Found.push_back("protocol " + GuidToText(Entry->Guid) + " interface " +
                        AddressText(Entry->Iface) + " on handle " +
                        AddressText(Record->Handle));
        Gone.push_back(Entry->Guid);
      }
    }
    for (const EFI_GUID &Guid : Gone) {
      RemoveInterface(Record, Guid);  // may delete the record
    }
  }
  std::erase_if(registrations_, [&](const auto &Reg) {
    bool Left = std::find(Events.begin(), Events.end(), Reg->Event) != Events.end();
    if (Left) {
      Found.push_back("notify registration for " + GuidToText(Reg->Guid) + " event " +
                      AddressText(Reg->Event));
    }
    return Left;
  });
  return Found;
}

// ---------------------------------------------------------------------------------------
// Multiple interfaces
// ---------------------------------------------------------------------------------------
bool HostProtocols::DevicePathInstalled(const EFI_DEVICE_PATH_PROTOCOL *Path) const {
  UINTN Size = DevicePathSizeBounded(Path, DEVICE_PATH_MAX_SIZE);
  if (Size == 0) {
    return false;
  }
  for (auto &Record : handles_) {
    ProtocolEntry *Entry = FindInterface(Record.get(), gEfiDevicePathProtocolGuid);
    if (Entry == nullptr) {
      continue;
    }
    auto *Other = static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Entry->Iface);
    if (DevicePathSizeBounded(Other, DEVICE_PATH_MAX_SIZE) == Size &&
        std::memcmp(Other, Path, Size) == 0) {
      return true;
    }
  }
  return false;
}

EFI_STATUS HostProtocols::InstallMultiple(EFI_HANDLE *Handle, const ProtocolPairs &Pairs) {
  if (Handle == nullptr || Pairs.empty() || Pairs.size() > kMaxMultiplePairs) {
    return EFI_INVALID_PARAMETER;
  }
  for (auto &[Guid, Iface] : Pairs) {
    if (SameGuid(*Guid, gEfiDevicePathProtocolGuid) &&
        DevicePathInstalled(static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Iface))) {
      return EFI_ALREADY_STARTED;
    }
  }
  // Notifies wait until every interface is in (or the lot is rolled back).
  EFI_BOOT_SERVICES *Bs = boot_.BootServices();
  bool Raise = boot_.Events().CurrentTpl() <= TPL_NOTIFY;
  EFI_TPL OldTpl = Raise ? Bs->RaiseTPL(TPL_NOTIFY) : 0;
  EFI_HANDLE Original = *Handle;
  EFI_STATUS Status = EFI_SUCCESS;
  size_t Done = 0;
  for (; Done < Pairs.size(); ++Done) {
    Status = InstallProtocolInterface(Handle, Pairs[Done].first, EFI_NATIVE_INTERFACE,
                                      Pairs[Done].second);
    if (EFI_ERROR(Status)) {
      break;
    }
  }
  if (EFI_ERROR(Status)) {
    if (HandleRecord *Record = Find(*Handle)) {
      while (Done-- > 0) {
        RemoveInterface(Record, *Pairs[Done].first);  // may delete a handle made here
      }
    }
    *Handle = Original;
  }
  if (Raise) {
    Bs->RestoreTPL(OldTpl);
  }
  return Status;
}

EFI_STATUS HostProtocols::UninstallMultiple(EFI_HANDLE Handle, const ProtocolPairs &Pairs) {
  HandleRecord *Record = Find(Handle);
  if (Record == nullptr || Pairs.empty() || Pairs.size() > kMaxMultiplePairs) {
    return EFI_INVALID_PARAMETER;
  }
  // Check the whole list first: removing the last interface deletes the handle, which
  // could then not be restored.
  for (size_t I = 0; I < Pairs.size(); ++I) {
    ProtocolEntry *Entry = FindInterface(Record, *Pairs[I].first);
    if (Entry == nullptr || Entry->Iface != Pairs[I].second || HasUnremovableOpens(*Entry)) {
      return EFI_INVALID_PARAMETER;
    }
    for (size_t J = 0; J < I; ++J) {
      if (SameGuid(*Pairs[J].first, *Pairs[I].first)) {
        return EFI_INVALID_PARAMETER;
      }
    }
  }
  for (auto &[Guid, Iface] : Pairs) {
    RemoveInterface(Record, *Guid);
  }
  return EFI_SUCCESS;
}
}  // namespace host
