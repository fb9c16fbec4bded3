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

// The range is half open: with lo 0x1000 and hi 0x2000, 0x1000 is inside and 0x2000 is not.
bool InRange(const void *p, uintptr_t lo, uintptr_t hi) {
  auto a = reinterpret_cast<uintptr_t>(p);
  return a >= lo && a < hi;
}

}  // namespace

// The text has 32 hex digits and 4 dashes, 36 characters, so it fits the buffer with its
// terminator.
std::string GuidToText(const EFI_GUID &g) {
  char text[40];
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

HostProtocols::HostProtocols(Boot &boot) : boot_(boot) {
  // The events outlive this database: the listener must find out that it is gone.
  auto self = alive_;
  // The listener captures its own copy of alive_ and not this. The destructor nulls what it points
  // to, so an event closed afterwards finds null and does nothing.
  boot_.Events().AddCloseListener([self](EFI_EVENT event) {
    if (*self != nullptr) {
      (*self)->EventClosed(event);
    }
  });
  // Reserves addresses only: PROT_NONE makes each access fault, and the values serve purely as
  // keys. If the mapping fails the object still exists, but NewHandle and RegisterProtocolNotify
  // then report a lack of resources.
  void *space = mmap(nullptr, kKeySpace, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
  handle_space_ = space == MAP_FAILED ? nullptr : static_cast<uint8_t *>(space);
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
HostProtocols::HandleRecord *HostProtocols::Find(EFI_HANDLE handle) const {
  // Works by arithmetic and never dereferences the handle, so arbitrary values may be passed in.
  // Null, misaligned and out-of-range values all give null. Registration keys start at the upper
  // end of this range and therefore do not pass as handles.
  auto a = reinterpret_cast<uintptr_t>(handle);
  auto base = reinterpret_cast<uintptr_t>(handle_space_);
  if (handle_space_ == nullptr || a <= base || a >= base + kHandleKeys * kKeyStride ||
      (a - base) % kKeyStride != 0) {
    return nullptr;
  }
  // The first handle sits one stride above the base, so offset 8 is index 0 and offset 24 is index
  // 2. A deleted handle still has its slot, which yields null.
  size_t index = (a - base) / kKeyStride - 1;
  return index < handles_.size() ? handles_[index].get() : nullptr;
}

HostProtocols::ProtocolEntry *HostProtocols::FindInterface(HandleRecord *record,
                                                           const EFI_GUID &protocol) const {
  // Accepting a null record lets callers pass the result of Find, or an emptied slot, straight in.
  if (record == nullptr) {
    return nullptr;
  }
  for (auto &entry : record->protocols) {
    if (SameGuid(entry->guid, protocol)) {
      return entry.get();
    }
  }
  return nullptr;
}

HostProtocols::HandleRecord *HostProtocols::NewHandle() {
  // Deleted slots count too, so the limit is on handles ever made: 131072 keys less the unused one
  // at the base, which is 131071.
  if (handle_space_ == nullptr || handles_.size() + 1 >= kHandleKeys) {
    return nullptr;
  }
  auto record = std::make_unique<HandleRecord>();
  record->handle = handle_space_ + (handles_.size() + 1) * kKeyStride;
  // Records are held by unique_ptr, so pointers to them stay valid when the vector grows.
  handles_.push_back(std::move(record));
  return handles_.back().get();
}

void HostProtocols::DeleteIfEmpty(HandleRecord *record) {
  if (!record->protocols.empty()) {
    return;
  }
  // Inverse of the calculation in NewHandle. After the reset the record is freed, so callers must
  // not use their pointer again once the last protocol has gone.
  auto a = reinterpret_cast<uintptr_t>(record->handle);
  size_t index = (a - reinterpret_cast<uintptr_t>(handle_space_)) / kKeyStride - 1;
  handles_[index].reset();  // the slot stays: the handle value is never handed out again
}

bool HostProtocols::IsHandle(EFI_HANDLE handle) const { return Find(handle) != nullptr; }

std::vector<EFI_HANDLE> HostProtocols::Handles() const {
  std::vector<EFI_HANDLE> out;
  for (auto &record : handles_) {
    if (record) {
      out.push_back(record->handle);
    }
  }
  return out;
}

std::vector<EFI_GUID> HostProtocols::ProtocolsOn(EFI_HANDLE handle) const {
  std::vector<EFI_GUID> out;
  if (HandleRecord *record = Find(handle)) {
    for (auto &entry : record->protocols) {
      out.push_back(entry->guid);
    }
  }
  return out;
}

void *HostProtocols::Interface(EFI_HANDLE handle, const EFI_GUID &protocol) const {
  // Null can mean an unknown handle, a missing protocol or an interface installed as null; the
  // caller cannot tell them apart here.
  ProtocolEntry *entry = FindInterface(Find(handle), protocol);
  return entry ? entry->iface : nullptr;
}

void *HostProtocols::Allocate(size_t bytes) {
  void *buffer = nullptr;
  // Goes through the boot services' pool so that a buffer handed to a caller can be released with
  // FreePool.
  if (EFI_ERROR(boot_.BootServices()->AllocatePool(EfiBootServicesData, bytes, &buffer))) {
    return nullptr;
  }
  return buffer;
}

// ---------------------------------------------------------------------------------------
// Install, reinstall, uninstall
// ---------------------------------------------------------------------------------------
EFI_STATUS HostProtocols::InstallProtocolInterface(EFI_HANDLE *handle, const EFI_GUID *protocol,
                                                   EFI_INTERFACE_TYPE interface_type,
                                                   void *interface) {
  if (handle == nullptr || protocol == nullptr || interface_type != EFI_NATIVE_INTERFACE) {
    return EFI_INVALID_PARAMETER;
  }
  HandleRecord *record;
  if (*handle == nullptr) {
    record = NewHandle();
    if (record == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  } else {
    record = Find(*handle);
    // A handle carries each protocol at most once, which is why FindInterface can stop at its
    // first match.
    if (record == nullptr || FindInterface(record, *protocol) != nullptr) {
      return EFI_INVALID_PARAMETER;
    }
  }
  auto entry = std::make_unique<ProtocolEntry>();
  entry->guid = *protocol;
  entry->iface = interface;
  // Each install and reinstall takes a fresh serial. It gives queued notifies their install order
  // and lets PopNotify recognise those that are out of date.
  entry->serial = next_install_++;
  ProtocolEntry *added = entry.get();
  record->protocols.push_back(std::move(entry));
  *handle = record->handle;

  // Installs can nest through a notify, so each call handles just the part of signal_ from its own
  // start. If the outer call queued two events at 0 and 1, an install made from the first begins
  // at 2 and cuts the list back to 2.
  size_t first = signal_.size();
  QueueNotifies(record, added, &signal_);
  // Must come last: the new handle is already stored for the caller, and a notify may uninstall
  // the interface, so record and added are not to be used after this.
  SignalAll(first);
  return EFI_SUCCESS;
}

// Shared gate for reinstall and uninstall. The interface must equal the installed one, otherwise
// the answer is EFI_NOT_FOUND. The out pointers are meant for use only on success, as they can be
// null or refer to a refused entry on failure.
EFI_STATUS HostProtocols::FindChangeable(EFI_HANDLE handle, const EFI_GUID *protocol,
                                         void *interface, HandleRecord **record,
                                         ProtocolEntry **entry) {
  *record = Find(handle);
  if (*record == nullptr || protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *entry = FindInterface(*record, *protocol);
  if (*entry == nullptr || (*entry)->iface != interface) {
    return EFI_NOT_FOUND;
  }
  return HasUnremovableOpens(**entry) ? EFI_ACCESS_DENIED : EFI_SUCCESS;
}

EFI_STATUS HostProtocols::ReinstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID *protocol,
                                                     void *old_interface, void *new_interface) {
  HandleRecord *record;
  ProtocolEntry *entry;
  EFI_STATUS status = FindChangeable(handle, protocol, old_interface, &record, &entry);
  if (EFI_ERROR(status)) {
    return status;
  }
  // The entry is changed in place, so its opens survive. Notifies still queued with the old serial
  // are skipped: if 7 becomes 12, PopNotify discards the 7 and delivers the 12.
  entry->iface = new_interface;
  entry->serial = next_install_++;
  size_t first = signal_.size();
  QueueNotifies(record, entry, &signal_);
  SignalAll(first);
  return EFI_SUCCESS;
}

EFI_STATUS HostProtocols::RemoveInterface(HandleRecord *record, const EFI_GUID &protocol) {
  auto &list = record->protocols;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (SameGuid((*it)->guid, protocol)) {
      // The protocol reference may point into the entry being erased, since ProtocolsPerHandle
      // hands out such addresses, so it is not read after this. The next call may free the record
      // as well.
      list.erase(it);
      DeleteIfEmpty(record);
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS HostProtocols::UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID *protocol,
                                                     void *interface) {
  HandleRecord *record;
  ProtocolEntry *entry;
  EFI_STATUS status = FindChangeable(handle, protocol, interface, &record, &entry);
  if (EFI_ERROR(status)) {
    return status;
  }
  return RemoveInterface(record, *protocol);
}

// Unlike UninstallProtocolInterface, this neither compares the interface pointer nor respects
// driver opens.
EFI_STATUS HostProtocols::ForceUninstall(EFI_HANDLE handle, const EFI_GUID &protocol) {
  HandleRecord *record = Find(handle);
  if (record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return RemoveInterface(record, protocol);
}

// Removes interfaces whose address lies in [lo, hi) and registrations on the given events,
// returning one line of text for each. Opens do not hold a removal back.
std::vector<std::string> HostProtocols::RemoveLeftovers(uintptr_t lo, uintptr_t hi,
                                                        const std::vector<EFI_EVENT> &events) {
  std::vector<std::string> found;
  for (size_t i = 0; i < handles_.size(); ++i) {
    HandleRecord *record = handles_[i].get();
    if (record == nullptr) {
      continue;
    }
    // GUIDs are copied first because removal changes the list being walked and destroys the entry
    // that holds the GUID.
    std::vector<EFI_GUID> gone;
    for (auto &entry : record->protocols) {
      if (InRange(entry->iface, lo, hi)) {
        found.push_back("protocol " + GuidToText(entry->guid) + " interface " +
                        AddressText(entry->iface) + " on handle " +
                        AddressText(record->handle));
        gone.push_back(entry->guid);
      }
    }
    for (const EFI_GUID &guid : gone) {
      RemoveInterface(record, guid);  // may delete the record
    }
  }
  std::erase_if(registrations_, [&](const auto &reg) {
    bool left = std::find(events.begin(), events.end(), reg->event) != events.end();
    if (left) {
      found.push_back("notify registration for " + GuidToText(reg->guid) + " event " +
                      AddressText(reg->event));
    }
    return left;
  });
  return found;
}

// ---------------------------------------------------------------------------------------
// Multiple interfaces
// ---------------------------------------------------------------------------------------
bool HostProtocols::DevicePathInstalled(const EFI_DEVICE_PATH_PROTOCOL *path) const {
  // A size of 0 means the path could not be measured; it then counts as not installed.
  UINTN size = DevicePathSizeBounded(path, DEVICE_PATH_MAX_SIZE);
  if (size == 0) {
    return false;
  }
  for (auto &record : handles_) {
    ProtocolEntry *entry = FindInterface(record.get(), gEfiDevicePathProtocolGuid);
    if (entry == nullptr) {
      continue;
    }
    auto *other = static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(entry->iface);
    // Sizes are compared first so that memcmp stays within both paths.
    if (DevicePathSizeBounded(other, DEVICE_PATH_MAX_SIZE) == size &&
        std::memcmp(other, path, size) == 0) {
      return true;
    }
  }
  return false;
}

EFI_STATUS HostProtocols::InstallMultiple(EFI_HANDLE *handle, const ProtocolPairs &pairs) {
  if (handle == nullptr || pairs.empty() || pairs.size() > kMaxMultiplePairs) {
    return EFI_INVALID_PARAMETER;
  }
  for (auto &[guid, iface] : pairs) {
    if (SameGuid(*guid, gEfiDevicePathProtocolGuid) &&
        DevicePathInstalled(static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(iface))) {
      return EFI_ALREADY_STARTED;
    }
  }
  // Notifies wait until every interface is in (or the lot is rolled back).
  EFI_BOOT_SERVICES *bs = boot_.BootServices();
  // UEFI does not allow RaiseTPL to a level below the current one. Above TPL_NOTIFY nothing is
  // raised, and nothing must be restored later.
  bool raise = boot_.Events().CurrentTpl() <= TPL_NOTIFY;
  EFI_TPL old_tpl = raise ? bs->RaiseTPL(TPL_NOTIFY) : 0;
  EFI_HANDLE original = *handle;
  EFI_STATUS status = EFI_SUCCESS;
  size_t done = 0;
  for (; done < pairs.size(); ++done) {
    status = InstallProtocolInterface(handle, pairs[done].first, EFI_NATIVE_INTERFACE,
                                      pairs[done].second);
    if (EFI_ERROR(status)) {
      break;
    }
  }
  if (EFI_ERROR(status)) {
    // With three pairs and a failure on the third, done is 2 and the loop removes pairs 1 and 0.
    // Reverse order leaves the deletion of a handle made here to the last step. Notifies already
    // queued for these pairs are dropped by PopNotify.
    if (HandleRecord *record = Find(*handle)) {
      while (done-- > 0) {
        RemoveInterface(record, *pairs[done].first);  // may delete a handle made here
      }
    }
    *handle = original;
  }
  if (raise) {
    // Waiting notifies can run from here on, so the rollback has to be complete by now.
    bs->RestoreTPL(old_tpl);
  }
  return status;
}

EFI_STATUS HostProtocols::UninstallMultiple(EFI_HANDLE handle, const ProtocolPairs &pairs) {
  HandleRecord *record = Find(handle);
  if (record == nullptr || pairs.empty() || pairs.size() > kMaxMultiplePairs) {
    return EFI_INVALID_PARAMETER;
  }
  // Check the whole list first: removing the last interface deletes the handle, which
  // could then not be restored.
  for (size_t i = 0; i < pairs.size(); ++i) {
    ProtocolEntry *entry = FindInterface(record, *pairs[i].first);
    if (entry == nullptr || entry->iface != pairs[i].second || HasUnremovableOpens(*entry)) {
      return EFI_INVALID_PARAMETER;
    }
    // Both copies of a repeated GUID would pass the lookup above, as nothing is removed yet. For a
    // handle holding only that protocol, the first removal would free the record and the second
    // would work on freed memory.
    for (size_t j = 0; j < i; ++j) {
      if (SameGuid(*pairs[j].first, *pairs[i].first)) {
        return EFI_INVALID_PARAMETER;
      }
    }
  }
  for (auto &[guid, iface] : pairs) {
    RemoveInterface(record, *guid);
  }
  return EFI_SUCCESS;
}
}  // namespace host
