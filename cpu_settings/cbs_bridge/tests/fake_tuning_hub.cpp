#include "fake_tuning_hub.h"

#include <cstring>

#include "library/uefi_lib.h"

namespace tuning_fake {
namespace {
FakeTuningHub *mHub = nullptr;
}  // namespace

size_t FakeTuningHub::BlockSize(uint32_t selector) {
  switch (selector) {
    case 0: case 4: return 1118;
    case 1: case 5: return 1127;
    case 2: return 6 * 992;
    case 6: return 992;
    case 10: return 1540;
    default: return 0;
  }
}

FakeTuningHub::FakeTuningHub() {
  std::memset(&hub_, 0, sizeof hub_);
  hub_.GetInterface = GetInterface;
  TUNING_SLOT *oc = hub_.Oc.Slot, *opt = hub_.Option.Slot, *item = hub_.Item.Slot;
  for (size_t i = 0; i < 20; ++i) oc[i] = hub_.Item.Slot[i] = Unsupported;
  for (size_t i = 0; i < 6; ++i) opt[i] = Unsupported;
  oc[TUNING_OC_SET_BLOCK] = SetBlock;
  oc[TUNING_OC_GET_BLOCK] = GetBlock;
  oc[TUNING_OC_GET_PARAMETER] = GetParameter;
  oc[TUNING_OC_LOAD_BLOCK] = LoadBlock;
  opt[TUNING_OPTION_QUERY_OPTION] = QueryOption;
  item[TUNING_ITEM_READ] = ReadItem;
  for (uint32_t s : {0u, 1u, 2u, 4u, 5u, 6u, 10u}) blocks_[s].assign(BlockSize(s), 0);
  mHub = this;
}

FakeTuningHub::~FakeTuningHub() {
  if (handle_ != nullptr && gBS != nullptr)
    gBS->UninstallProtocolInterface(handle_, &gTuningHubProtocolGuid, &hub_);
  mHub = nullptr;
}

EFI_STATUS FakeTuningHub::Install() {
  return gBS->InstallProtocolInterface(&handle_, &gTuningHubProtocolGuid, EFI_NATIVE_INTERFACE,
                                       &hub_);
}

void FakeTuningHub::Put16(uint32_t selector, size_t at, uint16_t v) {
  Bytes &b = blocks_[selector];
  b.at(at) = uint8_t(v), b.at(at + 1) = uint8_t(v >> 8);
}
void FakeTuningHub::Put32(uint32_t selector, size_t at, uint32_t v) {
  Bytes &b = blocks_[selector];
  for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> 8 * i);
}

EFI_STATUS EFIAPI FakeTuningHub::GetInterface(TUNING_HUB_PROTOCOL *This, TUNING_SUB_INTERFACE **Sub,
                                              UINT32 Type) {
  if (This == nullptr || Sub == nullptr) return EFI_INVALID_PARAMETER;
  *Sub = nullptr;
  switch (Type) {
    case TUNING_TYPE_ITEM: *Sub = &This->Item.Header; break;
    case TUNING_TYPE_OPTION: *Sub = &This->Option.Header; break;
    case TUNING_TYPE_OC: *Sub = &This->Oc.Header; break;
    default: return EFI_UNSUPPORTED;
  }
  (*Sub)->Hub = This;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeTuningHub::SetBlock(TUNING_HUB_PROTOCOL *, VOID *Request) {
  auto *r = static_cast<TUNING_OC_REQUEST *>(Request);
  mHub->calls.push_back("set " + std::to_string(r->Selector));
  size_t size = BlockSize(r->Selector);
  if (!mHub->oc_supported || size == 0 || r->Buffer == nullptr) return EFI_UNSUPPORTED;
  std::memcpy(mHub->blocks_[r->Selector].data(), r->Buffer, size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeTuningHub::GetBlock(TUNING_HUB_PROTOCOL *, VOID *Request) {
  auto *r = static_cast<TUNING_OC_REQUEST *>(Request);
  mHub->calls.push_back("get " + std::to_string(r->Selector));
  size_t size = BlockSize(r->Selector);
  if (!mHub->oc_supported || size == 0 || r->Buffer == nullptr ||
      mHub->failing_gets.count(r->Selector))
    return EFI_UNSUPPORTED;
  std::memcpy(r->Buffer, mHub->blocks_[r->Selector].data(), size);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeTuningHub::GetParameter(TUNING_HUB_PROTOCOL *, VOID *Request) {
  auto *r = static_cast<TUNING_OC_REQUEST *>(Request);
  mHub->calls.push_back("param " + std::to_string(r->Selector) + " " + std::to_string(r->Index));
  if (!mHub->oc_supported || r->Selector != 8) return EFI_UNSUPPORTED;
  r->Value = mHub->special_value;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeTuningHub::LoadBlock(TUNING_HUB_PROTOCOL *, VOID *Request) {
  auto *r = static_cast<TUNING_OC_REQUEST *>(Request);
  mHub->calls.push_back("load " + std::to_string(r->Selector));
  return mHub->oc_supported && r->Selector <= 3 ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FakeTuningHub::QueryOption(TUNING_HUB_PROTOCOL *, VOID *Request) {
  auto *q = static_cast<TUNING_OPTION_QUERY *>(Request);
  mHub->calls.push_back("query " + std::to_string(q->Key) + " " + std::to_string(q->Value));
  if (!mHub->option_supported || q->Op != 0 || q->Command != 0xAA06 || q->Multiplier != 1 ||
      q->Index != q->Value)
    return EFI_UNSUPPORTED;
  uint32_t answer = 0;
  q->Flags = 0;
  if (mHub->option(q->Key, q->Value, &answer)) q->Flags = 1;
  q->Value = answer;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeTuningHub::ReadItem(TUNING_HUB_PROTOCOL *, VOID *Request) {
  auto *r = static_cast<TUNING_ITEM_REQUEST *>(Request);
  mHub->calls.push_back("item " + std::to_string(r->Key));
  if (!mHub->item_supported || r->Key != 14) return EFI_UNSUPPORTED;
  r->Value = mHub->item14;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FakeTuningHub::Unsupported(TUNING_HUB_PROTOCOL *, VOID *) {
  return EFI_UNSUPPORTED;
}

}  // namespace tuning_fake
