// Protocol notifies: registrations, the queue of what each has yet to hand out, and the
// signalling of their events after an install or reinstall.
#include <algorithm>

#include "host/boot.h"
#include "host/events.h"
#include "host/protocols.h"
#include "protocol_records.h"

namespace host {

HostProtocols::Registration *HostProtocols::FindRegistration(void *key) const {
  if (key == nullptr) {
    return nullptr;
  }
  for (auto &reg : registrations_) {
    if (reg->key == key) {
      return reg.get();
    }
  }
  return nullptr;
}

size_t HostProtocols::RegistrationCount() const { return registrations_.size(); }

void HostProtocols::QueueNotifies(HandleRecord *record, ProtocolEntry *entry,
                                  std::vector<EFI_EVENT> *signal) {
  for (const InstallObserver &observer : observers_) {
    observer(record->handle, entry->guid, entry->iface);
  }
  for (auto &reg : registrations_) {
    if (SameGuid(reg->guid, entry->guid)) {
      reg->queue.push_back({record->handle, entry->serial});
      signal->push_back(reg->event);
    }
  }
}

void HostProtocols::SignalAll(size_t first) {
  // A notify function may change the database, install in turn (its events go after
  // last) or reset the machine, which unwinds out of here: the list is a member and
  // nothing here is held across the call.
  const size_t last = signal_.size();
  for (size_t i = first; i < last; ++i) {
    EFI_EVENT event = signal_[i];
    if (boot_.BootServices()->SignalEvent(event) == EFI_INVALID_PARAMETER) {
      EventClosed(event);
    }
  }
  signal_.resize(first);
}

bool HostProtocols::PopNotify(Registration *reg, HandleRecord **record, ProtocolEntry **entry) {
  while (!reg->queue.empty()) {
    Registration::Pending next = reg->queue.front();
    reg->queue.pop_front();
    HandleRecord *r = Find(next.handle);
    ProtocolEntry *e = FindInterface(r, reg->guid);
    if (e != nullptr && e->serial == next.serial) {  // still installed as it was announced
      *record = r;
      *entry = e;
      return true;
    }
  }
  return false;
}

void HostProtocols::EventClosed(EFI_EVENT event) {
  std::erase_if(registrations_, [event](const auto &reg) { return reg->event == event; });
}

EFI_STATUS HostProtocols::RegisterProtocolNotify(const EFI_GUID *protocol, EFI_EVENT event,
                                                 void **registration) {
  if (protocol == nullptr || registration == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (event == nullptr) {  // cancels the registration *registration
    auto before = registrations_.size();
    void *key = *registration;
    std::erase_if(registrations_, [&](const auto &reg) {
      return reg->key == key && SameGuid(reg->guid, *protocol);
    });
    return registrations_.size() == before ? EFI_NOT_FOUND : EFI_SUCCESS;
  }
  if (!boot_.Events().IsEvent(event)) {
    return EFI_INVALID_PARAMETER;
  }
  if (handle_space_ == nullptr || next_registration_ >= kHandleKeys) {
    return EFI_OUT_OF_RESOURCES;
  }
  auto reg = std::make_unique<Registration>();
  reg->key = handle_space_ + kKeySpace / 2 + next_registration_++ * kKeyStride;
  reg->guid = *protocol;
  reg->event = event;
  // The key starts at the beginning: what is installed already comes first, in install
  // order (a first signal of the event finds it).
  for (auto &record : handles_) {
    if (ProtocolEntry *entry = FindInterface(record.get(), *protocol)) {
      reg->queue.push_back({record->handle, entry->serial});
    }
  }
  std::sort(reg->queue.begin(), reg->queue.end(),
            [](const auto &a, const auto &b) { return a.serial < b.serial; });
  *registration = reg->key;
  registrations_.push_back(std::move(reg));
  return EFI_SUCCESS;
}
}  // namespace host
