/*
 * Serves a volume browse protocol on top of the simple file system handles that boot services
 * report. The protocol functions are static, so From turns the This pointer back into the object
 * held in gCurrent. GetVolumes and ListDirectory build linked lists through NewNode, which records
 * its nodes in live_; a node passed back in is looked up there before it is read. Install has to
 * succeed before calls are accepted, and Detach frees what callers still hold while boot services
 * are still at hand.
 */
#include "host/standins/volume_browser.h"

#include <cstring>
#include <vector>

namespace host {
namespace {

// One browser is live at a time; a This that is not its interface is refused.
VolumeBrowser *gCurrent = nullptr;

// Walks the path node by node: byte 0 is the type, byte 1 the subtype, bytes 2 and 3 the node's
// length with the low byte first. The walk stops after 64 nodes, so a path without an end node
// gives false rather than an endless loop.
bool HasUsbNode(const EFI_DEVICE_PATH_PROTOCOL *path) {
  const uint8_t *p = reinterpret_cast<const uint8_t *>(path);
  for (int guard = 0; guard < 64; guard++) {
    uint16_t length = (uint16_t)(p[2] | (p[3] << 8));
    // A length below 4 is shorter than the node header itself; a length of 0 would keep p on the
    // same node.
    if (p[0] == END_DEVICE_PATH_TYPE || length < 4) return false;
    if (p[0] == MESSAGING_DEVICE_PATH && p[1] == MSG_USB_DP) return true;
    p += length;
  }
  return false;
}

// A null pointer gives an empty string, so optional texts need no check at the call. Any other
// text must end in a zero.
std::u16string FromUcs2(const CHAR16 *text) {
  std::u16string out;
  while (text != nullptr && *text != 0) out.push_back((char16_t)*text++);
  return out;
}

}  // namespace

VolumeBrowser::VolumeBrowser() {
  protocol_.GetVolumes = GetVolumes;
  protocol_.ListDirectory = ListDirectory;
  protocol_.Refresh = Refresh;
  protocol_.FreeNodeList = FreeNodeList;
  gCurrent = this;
}

VolumeBrowser::~VolumeBrowser() {
  Detach();
  if (gCurrent == this) gCurrent = nullptr;
}

// bs_ is set only on success, and From refuses calls while it is null.
EFI_STATUS VolumeBrowser::Install(EFI_BOOT_SERVICES *bs, EFI_HANDLE *handle) {
  EFI_STATUS status = bs->InstallProtocolInterface(
      handle, (EFI_GUID *)&gVolumeBrowseProtocolGuid, EFI_NATIVE_INTERFACE, &protocol_);
  if (!EFI_ERROR(status)) {
    bs_ = bs;
    handle_ = *handle;
  }
  return status;
}

// Nodes go first because FreeNode needs bs_ to release pool. FreeNode also takes the node out of
// live_, so the loop fetches begin() afresh each time and ends. A second call finds bs_ null and
// does nothing more.
void VolumeBrowser::Detach() {
  if (bs_ != nullptr) {
    while (!live_.empty()) FreeNode(*live_.begin());
    bs_->UninstallProtocolInterface(handle_, (EFI_GUID *)&gVolumeBrowseProtocolGuid, &protocol_);
  }
  live_.clear();
  bs_ = nullptr;
  handle_ = nullptr;
}

VolumeBrowser *VolumeBrowser::From(VOLUME_BROWSE_PROTOCOL *This) {
  if (gCurrent == nullptr || This != &gCurrent->protocol_ || gCurrent->bs_ == nullptr) {
    return nullptr;
  }
  return gCurrent;
}

// The pool size counts the terminator: a lone backslash takes (1 + 1) * 2 = 4 bytes. The copy
// belongs to the node that receives it and is released by FreeNode.
CHAR16 *VolumeBrowser::Dup(const std::u16string &text) {
  CHAR16 *copy = nullptr;
  if (EFI_ERROR(bs_->AllocatePool(EfiBootServicesData, (text.size() + 1) * sizeof(CHAR16),
                                  (VOID **)&copy))) {
    return nullptr;
  }
  std::memcpy(copy, text.data(), text.size() * sizeof(CHAR16));
  copy[text.size()] = 0;
  return copy;
}

// Copies the model whole, then replaces its texts with pool copies, so the model may point at the
// caller's locals. DevicePath stays a borrowed pointer. On success the node owns root; on null the
// caller still has to close it.
VOLUME_BROWSE_NODE *VolumeBrowser::NewNode(const VOLUME_BROWSE_NODE &from, EFI_FILE_PROTOCOL *root,
                                           const std::u16string &path, const std::u16string &name) {
  VOLUME_BROWSE_NODE *node = nullptr;
  if (EFI_ERROR(bs_->AllocatePool(EfiBootServicesData, sizeof(*node), (VOID **)&node))) {
    return nullptr;
  }
  *node = from;
  node->Next = nullptr;
  node->File = root;
  node->Path = Dup(path);
  node->Name = Dup(name);
  node->Label = Dup(FromUcs2(from.Label));
  node->Label2 = Dup(FromUcs2(from.Label2));
  // Null is kept as null, so a volume without a generated name differs from one whose name is
  // empty.
  node->GeneratedName = from.GeneratedName ? Dup(FromUcs2(from.GeneratedName)) : nullptr;
  live_.insert(node);
  return node;
}

// The texts are read through the node, so the node itself is freed last. File is null for a volume
// that could not be opened.
void VolumeBrowser::FreeNode(VOLUME_BROWSE_NODE *node) {
  live_.erase(node);
  if (node->File != nullptr) node->File->Close(node->File);
  for (CHAR16 *text : {node->Path, node->Name, node->Label, node->Label2, node->GeneratedName}) {
    if (text != nullptr) bs_->FreePool(text);
  }
  bs_->FreePool(node);
}

EFI_STATUS EFIAPI VolumeBrowser::Refresh(VOLUME_BROWSE_PROTOCOL *This, UINTN, VOID *) {
  VolumeBrowser *self = From(This);
  if (self == nullptr) return EFI_INVALID_PARAMETER;
  self->refreshes_++;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI VolumeBrowser::GetVolumes(VOLUME_BROWSE_PROTOCOL *This,
                                            VOLUME_BROWSE_NODE **First, UINTN *Count) {
  VolumeBrowser *self = From(This);
  if (self == nullptr || First == nullptr || Count == nullptr) return EFI_INVALID_PARAMETER;
  *First = nullptr;
  *Count = 0;
  UINTN handles = 0;
  EFI_HANDLE *buffer = nullptr;
  EFI_STATUS status = self->bs_->LocateHandleBuffer(
      ByProtocol, (EFI_GUID *)&gEfiSimpleFileSystemProtocolGuid, nullptr, &handles, &buffer);
  // Having no file system at all is an empty list, not a failure.
  if (status == EFI_NOT_FOUND) return EFI_SUCCESS;
  if (EFI_ERROR(status)) return status;
  // tail points at the link to fill next, first the caller's pointer and then the last node's
  // Next, which keeps handle order without a special case for the first node.
  VOLUME_BROWSE_NODE **tail = First;
  for (UINTN i = 0; i < handles; i++) {
    EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *sfs = nullptr;
    EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
    if (EFI_ERROR(self->bs_->HandleProtocol(buffer[i], (EFI_GUID *)&gEfiSimpleFileSystemProtocolGuid,
                                            (VOID **)&sfs)) ||
        EFI_ERROR(self->bs_->HandleProtocol(buffer[i], (EFI_GUID *)&gEfiDevicePathProtocolGuid,
                                            (VOID **)&path))) {
      continue;
    }
    EFI_FILE_PROTOCOL *root = nullptr;
    // A volume that does not open is still listed, with a null File; ListDirectory answers
    // EFI_NO_MEDIA for it.
    if (EFI_ERROR(sfs->OpenVolume(sfs, &root))) root = nullptr;
    std::u16string label;
    if (root != nullptr) {
      std::vector<uint8_t> info(512);
      UINTN size = info.size();
      if (!EFI_ERROR(root->GetInfo(root, &gEfiFileSystemVolumeLabelInfoIdGuid, &size, info.data()))) {
        // FromUcs2 needs a terminator, so one is added after the bytes returned: for 22 bytes the
        // buffer becomes 24, with 22 and 23 zero.
        info.resize(size + 2);
        info[size] = info[size + 1] = 0;
        label = FromUcs2(reinterpret_cast<const CHAR16 *>(info.data()));
      }
    }
    // names_ is keyed by position in the handle buffer, and skipped handles count too.
    std::u16string generated = self->names_.count(i) ? self->names_[i] : u"";
    VOLUME_BROWSE_NODE model{};
    model.DevicePath = path;
    model.Label = (CHAR16 *)label.c_str();
    model.Label2 = (CHAR16 *)u"";
    model.GeneratedName = self->names_.count(i) ? (CHAR16 *)generated.c_str() : nullptr;
    model.MediaType = HasUsbNode(path) ? VOLUME_MEDIA_REMOVABLE_DISK : VOLUME_MEDIA_HARD_DISK;
    model.AtRoot = TRUE;
    model.IsDirectory = TRUE;
    VOLUME_BROWSE_NODE *node = self->NewNode(model, root, u"\\", u"");
    if (node == nullptr) {
      if (root != nullptr) root->Close(root);
      status = EFI_OUT_OF_RESOURCES;
      break;
    }
    *tail = node;
    tail = &node->Next;
    (*Count)++;
  }
  // Reached after a normal end and after the break, so the handle buffer is released either way.
  self->bs_->FreePool(buffer);
  if (EFI_ERROR(status)) {
    FreeNodeList(This, First);
    *Count = 0;
    return status;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI VolumeBrowser::ListDirectory(VOLUME_BROWSE_PROTOCOL *This,
                                               EFI_DEVICE_PATH_PROTOCOL **Location,
                                               VOLUME_BROWSE_NODE **First, UINTN *Count) {
  VolumeBrowser *self = From(This);
  if (self == nullptr || Location == nullptr || First == nullptr || Count == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Location is the address of a node's DevicePath field, not just any device path pointer.
  // Subtracting the field's offset gives the node, which is looked up in live_ before anything in
  // it is read.
  VOLUME_BROWSE_NODE *folder = reinterpret_cast<VOLUME_BROWSE_NODE *>(
      reinterpret_cast<uint8_t *>(Location) - offsetof(VOLUME_BROWSE_NODE, DevicePath));
  if (self->live_.count(folder) == 0) return EFI_INVALID_PARAMETER;
  *First = nullptr;
  *Count = 0;
  if (folder->File == nullptr) return EFI_NO_MEDIA;
  EFI_FILE_PROTOCOL *dir = nullptr;
  EFI_STATUS status = folder->File->Open(folder->File, &dir, folder->Path, EFI_FILE_MODE_READ, 0);
  if (EFI_ERROR(status)) return status;
  std::u16string base = FromUcs2(folder->Path);
  // Dropping the trailing backslash lets one rule build child paths: "\" becomes "" and gives
  // "\EFI", while "\EFI" gives "\EFI\BOOT". An empty base also marks the entries as lying at the
  // root.
  if (!base.empty() && base.back() == u'\\') base.pop_back();
  // Where the folder's volume node came from: its root handle is reopened per entry.
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *sfs = nullptr;
  EFI_HANDLE device = nullptr;
  // LocateDevicePath moves the pointer it is given, so it works on a local and the folder keeps
  // its path.
  EFI_DEVICE_PATH_PROTOCOL *remaining = folder->DevicePath;
  if (EFI_ERROR(self->bs_->LocateDevicePath((EFI_GUID *)&gEfiSimpleFileSystemProtocolGuid,
                                            &remaining, &device)) ||
      EFI_ERROR(self->bs_->HandleProtocol(device, (EFI_GUID *)&gEfiSimpleFileSystemProtocolGuid,
                                          (VOID **)&sfs))) {
    dir->Close(dir);
    return EFI_NOT_FOUND;
  }
  VOLUME_BROWSE_NODE **tail = First;
  std::vector<uint8_t> info(1112);
  for (;;) {
    // Two bytes are held back for the terminator: a full read of 1110 bytes puts it at 1110 and
    // 1111, the last two.
    UINTN size = info.size() - 2;
    status = dir->Read(dir, &size, info.data());
    // A size of 0 with a good status is the end of the directory; an error leaves status set, and
    // the partial list is freed below.
    if (EFI_ERROR(status) || size == 0) break;
    info[size] = info[size + 1] = 0;
    const EFI_FILE_INFO *entry = reinterpret_cast<const EFI_FILE_INFO *>(info.data());
    std::u16string name = FromUcs2(entry->FileName);
    // FreeNode closes the File of its node, so entries cannot share one root handle.
    EFI_FILE_PROTOCOL *root = nullptr;
    if (EFI_ERROR(sfs->OpenVolume(sfs, &root))) root = nullptr;
    // Label, device path and media type carry over from the folder; NewNode makes fresh copies of
    // the texts.
    VOLUME_BROWSE_NODE model = *folder;
    model.AtRoot = base.empty();
    model.IsDirectory = (entry->Attribute & EFI_FILE_DIRECTORY) != 0;
    VOLUME_BROWSE_NODE *node = self->NewNode(model, root, base + u"\\" + name, name);
    if (node == nullptr) {
      if (root != nullptr) root->Close(root);
      status = EFI_OUT_OF_RESOURCES;
      break;
    }
    *tail = node;
    tail = &node->Next;
    (*Count)++;
  }
  dir->Close(dir);
  if (EFI_ERROR(status)) {
    FreeNodeList(This, First);
    *Count = 0;
    return status;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI VolumeBrowser::FreeNodeList(VOLUME_BROWSE_PROTOCOL *This,
                                              VOLUME_BROWSE_NODE **First) {
  VolumeBrowser *self = From(This);
  if (self == nullptr || First == nullptr) return EFI_INVALID_PARAMETER;
  VOLUME_BROWSE_NODE *node = *First;
  while (node != nullptr) {
    if (self->live_.count(node) == 0) return EFI_INVALID_PARAMETER;
    // Next has to be read before the node is freed.
    VOLUME_BROWSE_NODE *next = node->Next;
    self->FreeNode(node);
    node = next;
  }
  *First = nullptr;
  return EFI_SUCCESS;
}

}  // namespace host
