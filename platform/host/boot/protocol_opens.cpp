// Open and close of protocol interfaces with the attribute rules of UEFI, and the
// minimal connect and disconnect that stand in for the driver model.
#include <algorithm>

#include "host/boot.h"
#include "host/protocols.h"
#include "protocol_records.h"

namespace host {

// True when at least one open carries BY_DRIVER or EXCLUSIVE, alone or combined. FindChangeable
// and UninstallMultiple turn that into a refusal. Opens made by HandleProtocol, GET_PROTOCOL or a
// child controller do not block a removal; they vanish together with the entry.
bool HostProtocols::HasUnremovableOpens(const ProtocolEntry &entry) const {
  // No driver model yet: nothing can stop a driver that holds an interface.
  for (const OpenEntry &open : entry.opens) {
    if (open.attributes & kDriverAttributes) {
      return true;
    }
  }
  return false;
}

// Drops every open recorded for this agent on all handles, but returns text only for those with
// BY_DRIVER or EXCLUSIVE. The other opens need no matching close, so they go without a report.
std::vector<std::string> HostProtocols::CloseOpensBy(EFI_HANDLE agent) {
  std::vector<std::string> held;
  for (auto &record : handles_) {
    // DeleteIfEmpty leaves a null slot behind for a deleted handle, so a walk over handles_ has to
    // skip it.
    if (!record) {
      continue;
    }
    for (auto &entry : record->protocols) {
      std::erase_if(entry->opens, [&](const OpenEntry &open) {
        if (open.agent != agent) {
          return false;
        }
        if (open.attributes & kDriverAttributes) {
          held.push_back("open of protocol " + GuidToText(entry->guid) + " on handle " +
                         AddressText(record->handle));
        }
        return true;
      });
    }
  }
  return held;
}

EFI_STATUS HostProtocols::HandleProtocol(EFI_HANDLE handle, const EFI_GUID *protocol,
                                         void **interface) {
  // The harness image is the agent and there is no controller, so repeated calls for one interface
  // share a single open entry: three calls leave one entry with count 3.
  return OpenProtocol(handle, protocol, interface, boot_.HarnessImageHandle(), nullptr,
                      EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL);
}

// Checks run in a fixed order: pointers, handle, agent and controller as the attribute demands,
// presence of the protocol, then conflicts with other opens. The open list changes only after all
// of them pass, so a refused open leaves no entry.
EFI_STATUS HostProtocols::OpenProtocol(EFI_HANDLE handle, const EFI_GUID *protocol,
                                       void **interface, EFI_HANDLE agent_handle,
                                       EFI_HANDLE controller_handle, UINT32 attributes) {
  if (protocol == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  bool test = attributes == EFI_OPEN_PROTOCOL_TEST_PROTOCOL;
  if (interface == nullptr && !test) {
    return EFI_INVALID_PARAMETER;
  }
  // Cleared before the remaining checks, so a later failure leaves null in the caller's variable,
  // except for EFI_ALREADY_STARTED, which supplies the interface. A test open leaves the variable
  // untouched.
  if (interface != nullptr && !test) {
    *interface = nullptr;
  }
  HandleRecord *record = Find(handle);
  if (record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  bool agent = IsHandle(agent_handle);
  bool controller = IsHandle(controller_handle);
  // The switch compares whole values, not bits, so BY_DRIVER with EXCLUSIVE is the one combination
  // accepted; GET_PROTOCOL with EXCLUSIVE, for example, falls to the default.
  switch (attributes) {
    case EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER:
      if (!agent || !controller || handle == controller_handle) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    case EFI_OPEN_PROTOCOL_BY_DRIVER:
    case EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (!agent || !controller) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    case EFI_OPEN_PROTOCOL_EXCLUSIVE:
      if (!agent) {
        return EFI_INVALID_PARAMETER;
      }
      break;
    // Agent and controller are not validated for these three, so null is accepted for both.
    case EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL:
    case EFI_OPEN_PROTOCOL_GET_PROTOCOL:
    case EFI_OPEN_PROTOCOL_TEST_PROTOCOL:
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  ProtocolEntry *entry = FindInterface(record, *protocol);
  if (entry == nullptr) {
    return EFI_UNSUPPORTED;
  }

  bool by_driver = (attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) != 0;
  bool exclusive = (attributes & EFI_OPEN_PROTOCOL_EXCLUSIVE) != 0;
  if (by_driver || exclusive) {
    // The agent's own driver open has to be looked for first, since the loop below would answer
    // EFI_ACCESS_DENIED for it too. Repeating BY_DRIVER gives EFI_ALREADY_STARTED with the
    // interface; asking for BY_DRIVER with EXCLUSIVE after plain BY_DRIVER is denied. The
    // controller is not compared.
    for (const OpenEntry &open : entry->opens) {
      if (by_driver && (open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) &&
          open.agent == agent_handle) {
        if (open.attributes == attributes) {
          *interface = entry->iface;
          return EFI_ALREADY_STARTED;
        }
        return EFI_ACCESS_DENIED;
      }
    }
    // Held exclusively, or by another driver: a plain BY_DRIVER open is refused, an
    // exclusive one would have to disconnect that driver, and no driver here can be stopped.
    for (const OpenEntry &open : entry->opens) {
      if (open.attributes & kDriverAttributes) {
        return EFI_ACCESS_DENIED;
      }
    }
  }
  if (test) {
    return EFI_SUCCESS;  // a test leaves no trace in the open list
  }
  *interface = entry->iface;
  // Agent, controller and attributes together identify an open. The same agent and controller with
  // other attributes get an entry of their own.
  for (OpenEntry &open : entry->opens) {
    if (open.agent == agent_handle && open.controller == controller_handle &&
        open.attributes == attributes) {
      ++open.count;
      return EFI_SUCCESS;
    }
  }
  entry->opens.push_back({agent_handle, controller_handle, attributes, 1});
  return EFI_SUCCESS;
}

EFI_STATUS HostProtocols::CloseProtocol(EFI_HANDLE handle, const EFI_GUID *protocol,
                                        EFI_HANDLE agent_handle, EFI_HANDLE controller_handle) {
  HandleRecord *record = Find(handle);
  if (record == nullptr || protocol == nullptr || !IsHandle(agent_handle) ||
      (controller_handle != nullptr && !IsHandle(controller_handle))) {
    return EFI_INVALID_PARAMETER;
  }
  ProtocolEntry *entry = FindInterface(record, *protocol);
  if (entry == nullptr) {
    return EFI_NOT_FOUND;
  }
  // Attributes and count play no part: an entry opened three times goes in one close, along with
  // entries the same pair made with other attributes. A null controller matches only opens
  // recorded without one, such as those of HandleProtocol.
  size_t removed = std::erase_if(entry->opens, [&](const OpenEntry &open) {
    return open.agent == agent_handle && open.controller == controller_handle;
  });
  return removed == 0 ? EFI_NOT_FOUND : EFI_SUCCESS;
}

EFI_STATUS HostProtocols::OpenProtocolInformation(
    EFI_HANDLE handle, const EFI_GUID *protocol,
    EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entry_buffer, UINTN *entry_count) {
  HandleRecord *record = Find(handle);
  if (record == nullptr || protocol == nullptr || entry_buffer == nullptr ||
      entry_count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  ProtocolEntry *entry = FindInterface(record, *protocol);
  if (entry == nullptr) {
    return EFI_NOT_FOUND;
  }
  // The result is a snapshot in pool memory that the caller frees; later opens and closes do not
  // show in it. With no opens the caller still gets a buffer, and a count of 0.
  size_t count = entry->opens.size();
  // At least one entry's room, so that the caller's FreePool always has a buffer.
  auto *out = static_cast<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *>(
      Allocate((count ? count : 1) * sizeof(EFI_OPEN_PROTOCOL_INFORMATION_ENTRY)));
  if (out == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  for (size_t i = 0; i < count; ++i) {
    const OpenEntry &open = entry->opens[i];
    out[i] = {open.agent, open.controller, open.attributes, open.count};
  }
  *entry_buffer = out;
  *entry_count = count;
  return EFI_SUCCESS;
}

// ---------------------------------------------------------------------------------------
// Connect and disconnect (no driver model yet)
// ---------------------------------------------------------------------------------------
EFI_STATUS HostProtocols::ConnectController(EFI_HANDLE controller_handle,
                                            EFI_HANDLE *driver_image_handle,
                                            EFI_DEVICE_PATH_PROTOCOL *remaining_device_path,
                                            BOOLEAN recursive) {
  if (!IsHandle(controller_handle)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_NOT_FOUND;
}

// Only edits the open lists; no driver code is called. A null driver_image_handle matches every
// agent. Valid handles give EFI_SUCCESS even when nothing was open.
EFI_STATUS HostProtocols::DisconnectController(EFI_HANDLE controller_handle,
                                               EFI_HANDLE driver_image_handle,
                                               EFI_HANDLE child_handle) {
  HandleRecord *record = Find(controller_handle);
  if (record == nullptr || (driver_image_handle != nullptr && !IsHandle(driver_image_handle)) ||
      (child_handle != nullptr && !IsHandle(child_handle))) {
    return EFI_INVALID_PARAMETER;
  }
  auto agent = [&](EFI_HANDLE a) {
    return driver_image_handle == nullptr || a == driver_image_handle;
  };
  // Stopping a driver on the controller releases its children and then the controller;
  // with ChildHandle only that child goes and the driver keeps the controller.
  for (auto &entry : record->protocols) {
    std::erase_if(entry->opens, [&](const OpenEntry &open) {
      if (!agent(open.agent)) {
        return false;
      }
      if (open.attributes == EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) {
        return child_handle == nullptr || open.controller == child_handle;
      }
      // The bit test also catches BY_DRIVER with EXCLUSIVE. An open with EXCLUSIVE alone stays, as
      // do those from HandleProtocol and GET_PROTOCOL.
      return child_handle == nullptr && (open.attributes & EFI_OPEN_PROTOCOL_BY_DRIVER);
    });
  }
  return EFI_SUCCESS;
}
}  // namespace host
