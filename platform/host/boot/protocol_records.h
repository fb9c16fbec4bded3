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

inline bool SameGuid(const EFI_GUID &a, const EFI_GUID &b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline std::string AddressText(const void *p) {
  char text[24];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

struct HostProtocols::OpenEntry {
  EFI_HANDLE agent;
  EFI_HANDLE controller;
  UINT32 attributes;
  UINT32 count;
};

struct HostProtocols::ProtocolEntry {
  EFI_GUID guid;  // ProtocolsPerHandle hands out its address
  void *iface;
  uint64_t serial;  // changes on reinstall; pending notifies name it
  std::vector<OpenEntry> opens;
};

struct HostProtocols::HandleRecord {
  EFI_HANDLE handle;
  std::vector<std::unique_ptr<ProtocolEntry>> protocols;
};

struct HostProtocols::Registration {
  void *key;
  EFI_GUID guid;
  EFI_EVENT event;
  struct Pending {
    EFI_HANDLE handle;
    uint64_t serial;
  };
  std::deque<Pending> queue;
};

}  // namespace host
