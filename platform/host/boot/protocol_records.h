// The records behind the protocol database's handles, shared by its files (protocols.cpp
// and protocol_*.cpp) and by nothing else.
#pragma once

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/protocols.h"

namespace host {

// Handles and registration keys are addresses in one reserved range that is never
// accessible: a driver that dereferences one faults at once.
constexpr size_t kKeySpace = 2u << 20;
constexpr size_t kKeyStride = 8;
constexpr size_t kHandleKeys = (kKeySpace / 2) / kKeyStride;

constexpr UINT32 kDriverAttributes = EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE;

inline bool SameGuid(const EFI_GUID &A, const EFI_GUID &B) {
  return std::memcmp(&A, &B, sizeof A) == 0;
}

inline std::string AddressText(const void *P) {
  char Text[24];
  std::snprintf(Text, sizeof Text, "%p", P);
  return Text;
}

struct HostProtocols::OpenEntry {
  EFI_HANDLE Agent;
  EFI_HANDLE Controller;
  UINT32 Attributes;
  UINT32 Count;
};

struct HostProtocols::ProtocolEntry {
  EFI_GUID Guid;  // ProtocolsPerHandle hands out its address
  void *Iface;
  uint64_t Serial;  // changes on reinstall; pending notifies name it
  std::vector<OpenEntry> Opens;
};

struct HostProtocols::HandleRecord {
  EFI_HANDLE Handle;
  std::vector<std::unique_ptr<ProtocolEntry>> Protocols;
};

struct HostProtocols::Registration {
  void *Key;
  EFI_GUID Guid;
  EFI_EVENT Event;
  struct Pending {
    EFI_HANDLE Handle;
    uint64_t Serial;
  };
  std::deque<Pending> Queue;
};

}  // namespace host
