// Protocol notifies: registrations, the queue of what each has yet to hand out, and the
// signalling of their events after an install or reinstall.
#include <algorithm>

#include "host/boot.h"
#include "host/events.h"
#include "host/protocols.h"
#include "protocol_records.h"

namespace host {

HostProtocols::Registration *HostProtocols::FindRegistration(void *Key) const {
  if (Key == nullptr) {
    return nullptr;
  }
  for (auto &Reg : registrations_) {
    if (Reg->Key == Key) {
      return Reg.get();
    }
  }
  return nullptr;
}

size_t HostProtocols::RegistrationCount() const { return registrations_.size(); }

void HostProtocols::QueueNotifies(HandleRecord *Record, ProtocolEntry *Entry,
                                  std::vector<EFI_EVENT> *Signal) {
  for (const InstallObserver &Observer : observers_) {
    Observer(Record->Handle, Entry->Guid, Entry->Iface);
  }
  for (auto &Reg : registrations_) {
    if (SameGuid(Reg->Guid, Entry->Guid)) {
      Reg->Queue.push_back({Record->Handle, Entry->Serial});
      Signal->push_back(Reg->Event);
    }
  }
}

void HostProtocols::SignalAll(size_t First) {
  // A notify function may change the database, install in turn (its events go after
  // Last) or reset the machine, which unwinds out of here: the list is a member and
  // nothing here is held across the call.
  const size_t Last = signal_.size();
  for (size_t I = First; I < Last; ++I) {
    EFI_EVENT Event = signal_[I];
    if (boot_.BootServices()->SignalEvent(Event) == EFI_INVALID_PARAMETER) {
      EventClosed(Event);
    }
  }
  signal_.resize(First);
}

bool HostProtocols::PopNotify(Registration *Reg, HandleRecord **Record, ProtocolEntry **Entry) {
  while (!Reg->Queue.empty()) {
    Registration::Pending Next = Reg->Queue.front();
    Reg->Queue.pop_front();
    HandleRecord *R = Find(Next.Handle);
    ProtocolEntry *E = FindInterface(R, Reg->Guid);
    if (E != nullptr && E->Serial == Next.Serial) {  // still installed as it was announced
      *Record = R;
      *Entry = E;
      return true;
    }
  }
  return false;
}

void HostProtocols::EventClosed(EFI_EVENT Event) {
  std::erase_if(registrations_, [Event](const auto &Reg) { return Reg->Event == Event; });
}

EFI_STATUS HostProtocols::RegisterProtocolNotify(const EFI_GUID *Protocol, EFI_EVENT Event,
                                                 void **Registration) {
  if (Protocol == nullptr || Registration == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Event == nullptr) {  // cancels the registration *Registration
    auto Before = registrations_.size();
    void *Key = *Registration;
    std::erase_if(registrations_, [&](const auto &Reg) {
      return Reg->Key == Key && SameGuid(Reg->Guid, *Protocol);
    });
    return registrations_.size() == Before ? EFI_NOT_FOUND : EFI_SUCCESS;
  }
  if (!boot_.Events().IsEvent(Event)) {
    return EFI_INVALID_PARAMETER;
  }
  if (handle_space_ == nullptr || next_registration_ >= kHandleKeys) {
    return EFI_OUT_OF_RESOURCES;
  }
  auto Reg = std::make_unique<struct Registration>();
  Reg->Key = handle_space_ + kKeySpace / 2 + next_registration_++ * kKeyStride;
  Reg->Guid = *Protocol;
  Reg->Event = Event;
  // The key starts at the beginning: what is installed already comes first, in install
  // order (a first signal of the event finds it).
  for (auto &Record : handles_) {
    if (ProtocolEntry *Entry = FindInterface(Record.get(), *Protocol)) {
      Reg->Queue.push_back({Record->Handle, Entry->Serial});
    }
  }
  std::sort(Reg->Queue.begin(), Reg->Queue.end(),
            [](const auto &A, const auto &B) { return A.Serial < B.Serial; });
  *Registration = Reg->Key;
  registrations_.push_back(std::move(Reg));
  return EFI_SUCCESS;
}
}  // namespace host
