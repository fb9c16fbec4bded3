// The protocol database of a host boot: handles, protocol interfaces, notifies, open and
// close with their attribute rules, the Locate services and minimal connect/disconnect.
// Handles are opaque addresses in a reserved, inaccessible range; a handle is never
// reused within a boot, so a stale handle is always told apart from a live one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "uefi/system_table.h"

namespace host {

class Boot;

// The registry form of a GUID (8-4-4-4-12 lower-case hex), for reports and logs.
std::string GuidToText(const EFI_GUID &guid);

class HostProtocols {
 public:
  explicit HostProtocols(Boot &boot);
  ~HostProtocols();
  HostProtocols(const HostProtocols &) = delete;
  HostProtocols &operator=(const HostProtocols &) = delete;

  // Fills the protocol handler slots (install .. uninstall multiple, connect/disconnect).
  void Fill(EFI_BOOT_SERVICES &bs);

  // --- C++ API for the harness, the image dispatcher and tests -----------------------
  // True when Handle is a live handle of this boot.
  bool IsHandle(EFI_HANDLE handle) const;
  // Every live handle, in creation order.
  std::vector<EFI_HANDLE> Handles() const;
  // The protocol GUIDs on Handle, in install order (empty for a stale handle).
  std::vector<EFI_GUID> ProtocolsOn(EFI_HANDLE handle) const;
  // The interface of Protocol on Handle, or NULL.
  void *Interface(EFI_HANDLE handle, const EFI_GUID &protocol) const;
  // Number of live notify registrations.
  size_t RegistrationCount() const;
  // Called after every install and reinstall, as it happens (the boot log lists protocols
  // as they come; an InstallMultiple that is rolled back has shown its first ones).
  using InstallObserver =
      std::function<void(EFI_HANDLE handle, const EFI_GUID &protocol, void *interface)>;
  void AddInstallObserver(InstallObserver observer) { observers_.push_back(std::move(observer)); }

  // Removes, whatever their open state, every interface whose address is in [Lo, Hi) and
  // every registration that signals one of Events, and returns one line per removed item
  // (what an unloaded image left behind).
  std::vector<std::string> RemoveLeftovers(uintptr_t lo, uintptr_t hi,
                                           const std::vector<EFI_EVENT> &events);
  // Drops every open Agent holds (an image that goes away); returns one line per BY_DRIVER
  // or EXCLUSIVE open among them, which the agent should have closed.
  std::vector<std::string> CloseOpensBy(EFI_HANDLE agent);
  // Removes one interface regardless of opens (the dispatcher's own image protocols).
  EFI_STATUS ForceUninstall(EFI_HANDLE handle, const EFI_GUID &protocol);
  // Drops the registrations of Event (CloseEvent reports every closed event here).
  void EventClosed(EFI_EVENT event);

  // --- the services (the EFIAPI slots forward here) ----------------------------------
  // A handle argument that is not live (stale, foreign, NULL) is EFI_INVALID_PARAMETER
  // everywhere. No driver model exists yet: an interface held BY_DRIVER or EXCLUSIVE cannot
  // be taken from its holder, so what would have to disconnect it is EFI_ACCESS_DENIED.

  // Adds Interface to *Handle (a new handle when *Handle is NULL) and signals the notifies
  // of Protocol. EFI_SUCCESS; EFI_INVALID_PARAMETER for NULL Handle or Protocol, a foreign
  // InterfaceType, or Protocol already on the handle; EFI_OUT_OF_RESOURCES (no handles left).
  EFI_STATUS InstallProtocolInterface(EFI_HANDLE *handle, const EFI_GUID *protocol,
                                      EFI_INTERFACE_TYPE interface_type, void *interface);
  // Replaces OldInterface and signals the notifies again. EFI_SUCCESS; EFI_NOT_FOUND when
  // Protocol is not on the handle with OldInterface; EFI_ACCESS_DENIED while a driver holds
  // it; EFI_INVALID_PARAMETER.
  EFI_STATUS ReinstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID *protocol,
                                        void *old_interface, void *new_interface);
  // Removes the interface and its GET/BY_HANDLE opens; the handle goes with its last
  // protocol. EFI_SUCCESS; EFI_NOT_FOUND (not there with Interface); EFI_ACCESS_DENIED while
  // a driver holds it; EFI_INVALID_PARAMETER.
  EFI_STATUS UninstallProtocolInterface(EFI_HANDLE handle, const EFI_GUID *protocol,
                                        void *interface);
  // OpenProtocol BY_HANDLE_PROTOCOL for the harness image. EFI_SUCCESS; EFI_UNSUPPORTED;
  // EFI_INVALID_PARAMETER.
  EFI_STATUS HandleProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, void **interface);
  // Signals Event at each later install or reinstall of Protocol. *Registration is the key
  // for LocateHandle(ByRegisterNotify) and LocateProtocol, which hand out each interface
  // once: those present at registration first (in install order), then each install or
  // reinstall as it happens. A NULL Event cancels the
  // registration *Registration. EFI_SUCCESS; EFI_NOT_FOUND (nothing to cancel);
  // EFI_INVALID_PARAMETER for NULL Protocol or Registration or an Event that is not open;
  // EFI_OUT_OF_RESOURCES.
  EFI_STATUS RegisterProtocolNotify(const EFI_GUID *protocol, EFI_EVENT event,
                                    void **registration);
  // Handles in creation order; ByRegisterNotify hands out the next new one, once.
  // EFI_SUCCESS; EFI_NOT_FOUND (none; *BufferSize 0); EFI_BUFFER_TOO_SMALL with the size in
  // *BufferSize; EFI_INVALID_PARAMETER for a NULL BufferSize, a missing Buffer, a NULL
  // Protocol with ByProtocol, an unknown SearchKey or SearchType.
  EFI_STATUS LocateHandle(EFI_LOCATE_SEARCH_TYPE search_type, const EFI_GUID *protocol,
                          void *search_key, UINTN *buffer_size, EFI_HANDLE *buffer);
  // The handle with Protocol whose device path is the longest prefix of *DevicePath's first
  // instance; *DevicePath moves past the match. EFI_SUCCESS; EFI_NOT_FOUND;
  // EFI_INVALID_PARAMETER for NULL arguments or a malformed path.
  EFI_STATUS LocateDevicePath(const EFI_GUID *protocol, EFI_DEVICE_PATH_PROTOCOL **device_path,
                              EFI_HANDLE *device);
  // Opens with the attribute rules of UEFI (BY_DRIVER and EXCLUSIVE conflicts, TEST with a
  // NULL Interface, which leaves no open entry). EFI_SUCCESS; EFI_ALREADY_STARTED (the
  // agent has it open so already; *Interface set); EFI_ACCESS_DENIED (held by a driver or
  // exclusively); EFI_UNSUPPORTED (Protocol not on the handle; *Interface NULL);
  // EFI_INVALID_PARAMETER for bad attributes, a NULL Interface without TEST, or an agent or
  // controller handle the attributes need that is not live.
  EFI_STATUS OpenProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, void **interface,
                          EFI_HANDLE agent_handle, EFI_HANDLE controller_handle,
                          UINT32 attributes);
  // Drops every open of the agent for the controller. EFI_SUCCESS; EFI_NOT_FOUND (the
  // protocol is not there or the agent has no such open); EFI_INVALID_PARAMETER.
  EFI_STATUS CloseProtocol(EFI_HANDLE handle, const EFI_GUID *protocol, EFI_HANDLE agent_handle,
                           EFI_HANDLE controller_handle);
  // The open list in pool memory. EFI_SUCCESS; EFI_NOT_FOUND; EFI_OUT_OF_RESOURCES;
  // EFI_INVALID_PARAMETER.
  EFI_STATUS OpenProtocolInformation(EFI_HANDLE handle, const EFI_GUID *protocol,
                                     EFI_OPEN_PROTOCOL_INFORMATION_ENTRY **entry_buffer,
                                     UINTN *entry_count);
  // The handle's protocol GUIDs in install order, in pool memory. EFI_SUCCESS;
  // EFI_OUT_OF_RESOURCES; EFI_INVALID_PARAMETER.
  EFI_STATUS ProtocolsPerHandle(EFI_HANDLE handle, EFI_GUID ***protocol_buffer,
                                UINTN *protocol_buffer_count);
  // LocateHandle into a pool buffer. EFI_SUCCESS; EFI_NOT_FOUND (*NoHandles 0, *Buffer
  // NULL); EFI_OUT_OF_RESOURCES; EFI_INVALID_PARAMETER.
  EFI_STATUS LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE search_type, const EFI_GUID *protocol,
                                void *search_key, UINTN *no_handles, EFI_HANDLE **buffer);
  // The first interface in handle order, or with Registration the next new one, once.
  // EFI_SUCCESS; EFI_NOT_FOUND (*Interface NULL); EFI_INVALID_PARAMETER.
  EFI_STATUS LocateProtocol(const EFI_GUID *protocol, void *registration, void **interface);
  // The variadic slots collect their (GUID *, interface) pairs, at most kMaxMultiplePairs,
  // and call these. All or nothing: a failure leaves the database as it was.
  // Install: notifies run once every interface is in. EFI_SUCCESS; EFI_ALREADY_STARTED (a
  // device path that is installed already); EFI_INVALID_PARAMETER (no pairs, too many, or
  // an install would fail, e.g. a GUID already on the handle).
  // Uninstall: EFI_SUCCESS; EFI_INVALID_PARAMETER when any pair is not on the handle with
  // that interface or is held by a driver.
  using ProtocolPair = std::pair<const EFI_GUID *, void *>;
  using ProtocolPairs = std::span<const ProtocolPair>;
  EFI_STATUS InstallMultiple(EFI_HANDLE *handle, const ProtocolPairs &pairs);
  EFI_STATUS UninstallMultiple(EFI_HANDLE handle, const ProtocolPairs &pairs);
  // No drivers bind yet. EFI_NOT_FOUND; EFI_INVALID_PARAMETER.
  EFI_STATUS ConnectController(EFI_HANDLE controller_handle, EFI_HANDLE *driver_image_handle,
                               EFI_DEVICE_PATH_PROTOCOL *remaining_device_path, BOOLEAN recursive);
  // Stands for the driver's Stop: drops the BY_DRIVER opens of DriverImageHandle (every
  // driver when NULL) on the controller and its BY_CHILD_CONTROLLER opens (of ChildHandle
  // only, keeping the controller, when ChildHandle is given). EFI_SUCCESS;
  // EFI_INVALID_PARAMETER.
  EFI_STATUS DisconnectController(EFI_HANDLE controller_handle, EFI_HANDLE driver_image_handle,
                                  EFI_HANDLE child_handle);

  static constexpr size_t kMaxMultiplePairs = 64;

 private:
  struct OpenEntry;
  struct ProtocolEntry;
  struct HandleRecord;
  struct Registration;

  HandleRecord *Find(EFI_HANDLE handle) const;
  ProtocolEntry *FindInterface(HandleRecord *record, const EFI_GUID &protocol) const;
  Registration *FindRegistration(void *key) const;
  HandleRecord *NewHandle();
  void DeleteIfEmpty(HandleRecord *record);
  void QueueNotifies(HandleRecord *record, ProtocolEntry *entry, std::vector<EFI_EVENT> *signal);
  // Signals signal_[First..] as queued now, then drops them from signal_.
  void SignalAll(size_t first);
  bool PopNotify(Registration *reg, HandleRecord **record, ProtocolEntry **entry);
  bool HasUnremovableOpens(const ProtocolEntry &entry) const;
  // The entry of Protocol with Interface on Handle, if it may be replaced or removed.
  EFI_STATUS FindChangeable(EFI_HANDLE handle, const EFI_GUID *protocol, void *interface,
                            HandleRecord **record, ProtocolEntry **entry);
  EFI_STATUS RemoveInterface(HandleRecord *record, const EFI_GUID &protocol);
  bool DevicePathInstalled(const EFI_DEVICE_PATH_PROTOCOL *path) const;
  void *Allocate(size_t bytes);

  Boot &boot_;
  std::shared_ptr<HostProtocols *> alive_ = std::make_shared<HostProtocols *>(this);
  uint8_t *handle_space_ = nullptr;  // reserved, never accessible
  std::vector<std::unique_ptr<HandleRecord>> handles_;  // index = serial - 1; null when gone
  std::vector<std::unique_ptr<Registration>> registrations_;
  std::vector<InstallObserver> observers_;
  std::vector<EFI_EVENT> signal_;  // events of installs whose notifies are being signalled
  uint64_t next_registration_ = 1;
  uint64_t next_install_ = 1;
};

}  // namespace host
