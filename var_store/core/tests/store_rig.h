// Test rigs: a page allocator for the engine, a hand-made record image builder (for
// corrupt and foreign records), memory stores and a flash-backed NV store over the
// flash part model that can be "rebooted" from the flash contents.
#pragma once

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/standins/nvram_flash.h"
#include "library/base_memory.h"
#include "uefi/system_table.h"
#include "var_store/nvram_attributes.h"
#include "var_store/nvram_engine.h"

namespace var_store_test {

using namespace var_store;

inline constexpr EFI_GUID kGuidA = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr EFI_GUID kGuidB = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};
inline constexpr EFI_GUID kGuidC = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 10}};

inline constexpr UINT32 kNvBsRt = NVRAM_ATTR_NV_BS_RT;
inline constexpr UINT32 kNvBs = NVRAM_ATTR_NV_BS;
inline constexpr UINT32 kBsRt = NVRAM_ATTR_BS_RT;

using Bytes = std::vector<uint8_t>;

inline Bytes B(const std::string &s) { return Bytes(s.begin(), s.end()); }

// Pages from the host heap, page aligned; status codes are recorded.
struct TestPlatform : NVRAM_PLATFORM {
  std::vector<std::pair<UINT32, UINT32>> codes;
  static VOID *EFIAPI Allocate(NVRAM_PLATFORM *, UINTN pages) {
    return std::aligned_alloc(EFI_PAGE_SIZE, pages * EFI_PAGE_SIZE);
  }
  static VOID EFIAPI Free(NVRAM_PLATFORM *, VOID *p, UINTN) { std::free(p); }
  static VOID EFIAPI Report(NVRAM_PLATFORM *self, UINT32 type, UINT32 value) {
    static_cast<TestPlatform *>(self)->codes.emplace_back(type, value);
  }
  TestPlatform() : NVRAM_PLATFORM{Allocate, Free, Report, nullptr, TRUE} {}
};

// Builds record images byte by byte, GUID table at the end.
class ImageBuilder {
 public:
  explicit ImageBuilder(size_t size, size_t header = 0) : image_(size, 0xFF), pos_(header) {}

  // A full record; returns its offset. Flags default: live, ASCII name, index GUID.
  size_t Full(const std::string &name, uint8_t guid_index, const Bytes &data,
              uint8_t flags = NVAR_FLAG_VALID | NVAR_FLAG_ASCII_NAME, Bytes ext = {}) {
    Bytes body;
    if (flags & NVAR_FLAG_GUID) {
      body.resize(16, 0x5A);
    } else {
      body.push_back(guid_index);
    }
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
    body.insert(body.end(), data.begin(), data.end());
    body.insert(body.end(), ext.begin(), ext.end());
    return Raw(flags, body);
  }
  size_t DataOnly(const Bytes &data, uint8_t flags = NVAR_FLAG_VALID | NVAR_FLAG_DATA_ONLY) {
    return Raw(flags, data);
  }
  size_t Raw(uint8_t flags, const Bytes &body, uint32_t signature = NVAR_SIGNATURE, int size = -1) {
    size_t at = pos_;
    uint16_t sz = size < 0 ? static_cast<uint16_t>(10 + body.size()) : static_cast<uint16_t>(size);
    std::memcpy(&image_[at], &signature, 4);
    std::memcpy(&image_[at + 4], &sz, 2);
    image_[at + 9] = flags;
    std::memcpy(&image_[at + 10], body.data(), body.size());
    pos_ = at + (size < 0 ? 10 + body.size() : static_cast<size_t>(size));
    return at;
  }
  void Link(size_t from, size_t to) {
    uint32_t d = static_cast<uint32_t>(to - from);
    image_[from + 6] = d & 0xFF;
    image_[from + 7] = (d >> 8) & 0xFF;
    image_[from + 8] = (d >> 16) & 0xFF;
  }
  void Guid(size_t index, const EFI_GUID &g) { std::memcpy(&image_[image_.size() - 16 * (index + 1)], &g, 16); }
  Bytes &Image() { return image_; }
  size_t Position() const { return pos_; }
  void Skip(size_t n) { pos_ += n; }

 private:
  Bytes image_;
  size_t pos_;
};

// An NV image's headers: "_FVH", HeaderLength 72, FvLength, State.
inline void FormatNvImage(uint8_t *image, size_t size, uint8_t state = NVRAM_STATE_ACTIVE) {
  std::memset(image, 0xFF, 96);
  EFI_FIRMWARE_VOLUME_HEADER fv;
  std::memset(&fv, 0, sizeof(fv));
  fv.FvLength = size;
  fv.Signature = NVRAM_FV_SIGNATURE;
  fv.HeaderLength = NVRAM_FV_HEADER_LENGTH;
  std::memcpy(image, &fv, sizeof(fv));
  EFI_FFS_FILE_HEADER file;
  std::memset(&file, 0xFF, sizeof(file));
  file.Name = gNvramFileGuid;
  file.Type = NVRAM_FFS_TYPE_RAW;
  file.State = state;
  std::memcpy(image + 72, &file, sizeof(file));
}

// A stand-alone engine context with a scratch pool, and stores in host vectors.
class EngineRig {
 public:
  EngineRig() {
    NvramContextInit(&ctx, &platform);
    ScratchPoolCreate(&ctx, NVRAM_SCRATCH_MIN_SIZE);
  }
  ~EngineRig() {
    CacheDestroy(&ctx);
    ScratchPoolDestroy(&ctx);
  }
  // A writable memory store over a private buffer (erased, or the given image).
  NVRAM_STORE *AddMemoryStore(size_t size, uint8_t flags, uint32_t header = 0, const Bytes *image = nullptr) {
    buffers_.push_back(std::make_unique<Bytes>(image ? *image : Bytes(size, 0xFF)));
    NVRAM_STORE *s = NvramAppendStore(&ctx);
    NvramSetupStore(s, buffers_.back()->data(), buffers_.back()->size(), header, flags,
                    (flags & STORE_DEFAULTS) ? nullptr : &gNvramMemoryStoreOps);
    ScanStoreEnd(s);
    return s;
  }
  EFI_STATUS Get(const char16_t *name, Bytes *out, const EFI_GUID &guid = kGuidA, UINT32 *attributes = nullptr) {
    UINTN size = 0;
    EFI_STATUS st = GetVariable(&ctx, name, &guid, attributes, &size, nullptr);
    if (st != EFI_BUFFER_TOO_SMALL) {
      if (st == EFI_SUCCESS) out->clear();
      return st;
    }
    out->assign(size, 0);
    return GetVariable(&ctx, name, &guid, attributes, &size, out->data());
  }
  // SetVariable's append choice in miniature: a data-only version when the variable is in
  // the store, else a full record.
  static EFI_STATUS Put(NVRAM_STORE *s, const char16_t *name, const Bytes &data, UINT32 attributes = kNvBsRt,
                        const EFI_GUID &guid = kGuidA) {
    const UINT8 *head = FindInStore(name, &guid, s, nullptr);
    if (head != nullptr) {
      return WriteDataOnlyRecord(head, s, attributes, data.size(), data.data(), nullptr, nullptr);
    }
    return WriteVariableRecord(name, &guid, attributes, data.size(), data.data(), s, nullptr, nullptr, nullptr, 0);
  }
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    CHAR16 name[256] = {0};
    EFI_GUID guid{};
    while (true) {
      UINTN size = sizeof(name);
      if (GetNextVariableName(&ctx, &size, name, &guid) != EFI_SUCCESS) break;
      names.emplace_back(name);
    }
    return names;
  }

  TestPlatform platform;
  NVRAM_CONTEXT ctx;

 private:
  std::vector<std::unique_ptr<Bytes>> buffers_;
};

using Snapshot = std::map<std::u16string, Bytes>;

// Every variable the list shows, by name (the names tests use are unique).
inline Snapshot Visible(EngineRig &rig) {
  Snapshot out;
  CHAR16 name[64] = {0};
  EFI_GUID guid{};
  for (int guard = 0; guard < 200; guard++) {
    UINTN size = sizeof(name);
    if (GetNextVariableName(&rig.ctx, &size, name, &guid) != EFI_SUCCESS) {
      break;
    }
    Bytes v;
    // A listed name that cannot be read shows as a value no test writes.
    if (rig.Get(name, &v, guid) != EFI_SUCCESS) {
      v = B("<unreadable>");
    }
    out[name] = v;
  }
  return out;
}

// An NV store on the flash part model: one bank (optionally a backup) at kBase.
class FlashRig {
 public:
  static constexpr uint64_t kBase = 0xFF000000;

  explicit FlashRig(size_t bank_size = 0x10000, bool backup = false)
      : bank_size_(bank_size), backup_(backup) {
    FormatNvImage(blob.data() == nullptr ? Blank() : blob.data(), bank_size_);
  }
  // Opens the store from the flash contents, as a new boot does; a start-up that may
  // format passes no_format FALSE.
  EFI_STATUS Boot(BOOLEAN no_format = TRUE) {
    flash = std::make_unique<host::NvramFlash>(blob, kBase, bank_size_ * (backup_ ? 2 : 1));
    engine = std::make_unique<EngineRig>();
    image.assign(bank_size_, 0);
    InitFlashStore(&object, flash->Interface(), kBase,
                   backup_ ? kBase + bank_size_ : 0, &engine->platform);
    UINT32 first = 0;
    EFI_STATUS st = object.Ops.Open(&object.Ops, image.data(), image.size(), no_format, &first);
    nv = NvramAppendStore(&engine->ctx);
    NvramSetupStore(nv, image.data(), image.size(), first, STORE_NV, &object.Ops);
    ScanStoreEnd(nv);
    engine->ctx.Globals.NvStore = nv;
    return st;
  }
  EFI_STATUS Get(const char16_t *name, Bytes *out, const EFI_GUID &guid = kGuidA) { return engine->Get(name, out, guid); }
  EFI_STATUS Put(const char16_t *name, const Bytes &data, const EFI_GUID &guid = kGuidA) {
    return EngineRig::Put(nv, name, data, kNvBsRt, guid);
  }
  // The active bank's flash bytes.
  Bytes Flash() const {
    uint64_t off = object.ActiveAddress - kBase;
    return Bytes(blob.begin() + off, blob.begin() + off + bank_size_);
  }

  Bytes blob;
  std::unique_ptr<host::NvramFlash> flash;
  std::unique_ptr<EngineRig> engine;
  NVRAM_FLASH_STORE object{};
  Bytes image;
  NVRAM_STORE *nv = nullptr;

 private:
  uint8_t *Blank() {
    blob.assign(bank_size_ * (backup_ ? 2 : 1), 0xFF);
    return blob.data();
  }
  size_t bank_size_;
  bool backup_;
};

}  // namespace var_store_test
