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
bool InstanceBytes(const EFI_DEVICE_PATH_PROTOCOL *path, UINTN *bytes) {
  UINTN size = 0;
  const EFI_DEVICE_PATH_PROTOCOL *node = path;
  for (;;) {
    if (!IsValidNode(*node, DEVICE_PATH_MAX_SIZE - size)) {
      return false;
    }
    if (IsEndType(*node)) {
      *bytes = size;
      return true;
    }
    size += NodeLength(*node);
    node = NextNode(node);
  }
}

}  // namespace

EFI_STATUS HostProtocols::ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID ***protocol_buffer,
                                             UINTN *protocol_buffer_count) {
  HandleRecord *record = Find(handle);
  if (record == nullptr || protocol_buffer == nullptr || protocol_buffer_count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  size_t count = record->protocols.size();
  auto *out = static_cast<EFI_GUID **>(Allocate(count * sizeof(EFI_GUID *)));
  if (out == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (size_t i = 0; i < count; ++i) {
    out[i] = &record->protocols[i]->guid;
  }
  *protocol_buffer = out;
  *protocol_buffer_count = count;
  return EFI_SUCCESS;
}

EFI_STATUS HostProtocols::LocateHandle(EFI_LOCATE_SEARCH_TYPE search_type,
                                       const EFI_GUID *protocol, void *search_key,
                                       UINTN *buffer_size, EFI_HANDLE *buffer) {
  if (buffer_size == nullptr || (*buffer_size > 0 && buffer == nullptr)) {
    return EFI_INVALID_PARAMETER;
  }
  std::vector<EFI_HANDLE> found;
  switch (search_type) {
    case AllHandles:
      found = Handles();
      break;
    case ByProtocol:
      if (protocol == nullptr) {
        return EFI_INVALID_PARAMETER;
      }
      for (auto &record : handles_) {
        if (record && FindInterface(record.get(), *protocol) != nullptr) {
          found.push_back(record->handle);
        }
      }
      break;
    case ByRegisterNotify: {
      Registration *reg = FindRegistration(search_key);
      if (reg == nullptr) {
        return EFI_INVALID_PARAMETER;
      }
      if (*buffer_size < sizeof(EFI_HANDLE)) {
        // Only look: the next handle must still be there for the retry.
        for (const auto &next : reg->queue) {
          ProtocolEntry *e = FindInterface(Find(next.handle), reg->guid);
          if (e != nullptr && e->serial == next.serial) {
            *buffer_size = sizeof(EFI_HANDLE);
            return EFI_BUFFER_TOO_SMALL;
          }
        }
        reg->queue.clear();
        return EFI_NOT_FOUND;
      }
      HandleRecord *record;
      ProtocolEntry *entry;
      if (PopNotify(reg, &record, &entry)) {
        found.push_back(record->handle);
      }
      break;
    }
    default:
      return EFI_INVALID_PARAMETER;
  }
  if (found.empty()) {
    *buffer_size = 0;
    return EFI_NOT_FOUND;
  }
  UINTN needed = found.size() * sizeof(EFI_HANDLE);
  if (*buffer_size < needed) {
    *buffer_size = needed;
    return EFI_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, found.data(), needed);
  *buffer_size = needed;
  return EFI_SUCCESS;
}

EFI_STATUS HostProtocols::LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE search_type,
                                             const EFI_GUID *protocol, void *search_key,
                                             UINTN *no_handles, EFI_HANDLE **buffer) {
  if (no_handles == nullptr || buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *no_handles = 0;
  *buffer = nullptr;
  UINTN size = 0;
  EFI_STATUS status = LocateHandle(search_type, protocol, search_key, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) {
    return status;  // EFI_NOT_FOUND or EFI_INVALID_PARAMETER
  }
  auto *out = static_cast<EFI_HANDLE *>(Allocate(size));
  if (out == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  status = LocateHandle(search_type, protocol, search_key, &size, out);
  if (EFI_ERROR(status)) {
    boot_.BootServices()->FreePool(out);
    return status;
  }
  *no_handles = size / sizeof(EFI_HANDLE);
  *buffer = out;
  return EFI_SUCCESS;
}

EFI_STATUS HostProtocols::LocateProtocol(const EFI_GUID *protocol, void *registration,
                                         void **interface) {
  if (protocol == nullptr || interface == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  *interface = nullptr;
  if (registration != nullptr) {
    Registration *reg = FindRegistration(registration);
    if (reg == nullptr) {
      return EFI_NOT_FOUND;
    }
    HandleRecord *record;
    ProtocolEntry *entry;
    if (!PopNotify(reg, &record, &entry)) {
      return EFI_NOT_FOUND;
    }
    *interface = entry->iface;
    return EFI_SUCCESS;
  }
  for (auto &record : handles_) {
    if (ProtocolEntry *entry = FindInterface(record.get(), *protocol)) {
      *interface = entry->iface;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

EFI_STATUS HostProtocols::LocateDevicePath(const EFI_GUID *protocol,
                                           EFI_DEVICE_PATH_PROTOCOL **device_path,
                                           EFI_HANDLE *device) {
  if (protocol == nullptr || device_path == nullptr || *device_path == nullptr ||
      device == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN source_bytes;
  if (!InstanceBytes(*device_path, &source_bytes)) {
    return EFI_INVALID_PARAMETER;
  }
  HandleRecord *best = nullptr;
  UINTN best_bytes = 0;
  for (auto &record : handles_) {
    if (!record || FindInterface(record.get(), *protocol) == nullptr) {
      continue;
    }
    ProtocolEntry *path_entry = FindInterface(record.get(), gEfiDevicePathProtocolGuid);
    if (path_entry == nullptr || path_entry->iface == nullptr) {
      continue;
    }
    auto *path = static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(path_entry->iface);
    UINTN bytes;
    if (!InstanceBytes(path, &bytes) || bytes > source_bytes ||
        std::memcmp(path, *device_path, bytes) != 0) {
      continue;
    }
    if (best == nullptr || bytes > best_bytes) {
      best = record.get();
      best_bytes = bytes;
    }
  }
  if (best == nullptr) {
    return EFI_NOT_FOUND;
  }
  *device = best->handle;
  *device_path = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(
      reinterpret_cast<uint8_t *>(*device_path) + best_bytes);
  return EFI_SUCCESS;
}
}  // namespace host
