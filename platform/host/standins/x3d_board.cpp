#include "host/standins/x3d_board.h"

#include "host/boot.h"

namespace host::standins {

// Shifting by the offset within a dword serves narrow reads: offset 2, width 2 gives 0x14E8.
// Offsets outside the four ranges read 0, as does a register that was never written.
uint32_t SmnHostBridge::ConfigRead(uint16_t offset, unsigned width) {
  // A type-0 header without BARs: an AMD root complex of class host bridge.
  uint32_t v = 0;
  if (offset >= 0xB8 && offset < 0xBC) v = index_ >> 8 * (offset - 0xB8);
  else if (offset >= 0xBC && offset < 0xC0) {
    auto it = registers.find(index_);
    v = (it == registers.end() ? 0 : it->second) >> 8 * (offset - 0xBC);
  } else if (offset < 4) {
    v = 0x14E81022u >> 8 * offset;
  } else if (offset >= 8 && offset < 12) {
    v = 0x06000000u >> 8 * (offset - 8);
  }
  // Width 4 is split off because shifting a 32-bit 1 by 32 is undefined.
  return width == 4 ? v : v & ((1u << 8 * width) - 1);
}

// Only full dword writes at exactly 0xB8 or 0xBC count. The index must be written before the data.
void SmnHostBridge::ConfigWrite(uint16_t offset, unsigned width, uint32_t value) {
  if (offset == 0xB8 && width == 4) index_ = value;
  else if (offset == 0xBC && width == 4) registers[index_] = value;
}

// Bit d of stacked describes die d, and its register lies at d << 25 above the base: 0x30081CE0
// and 0x32081CE0 for the first layout. Both are written whatever present says.
void SetX3dDies(SmnHostBridge &smn, uint32_t signature, unsigned present, unsigned stacked) {
  smn.registers[0x0005D3BC] = (present & 3u) << 22;
  const bool first = signature == 0x00A60F00;
  const uint32_t address = first ? 0x30081CE0 : 0x304A0064;
  const uint32_t mask = first ? 0x07800000 : 0x1C000000;
  // mask & (mask >> 1) drops the mask's top bit, so a stacked die reads 0x03800001 or 0x0C000001
  // and an unstacked one 0x1.
  for (uint32_t d = 0; d < 2; ++d)
    smn.registers[d << 25 | address] = (stacked >> d & 1) ? (mask & (mask >> 1)) | 0x1 : 0x1;
}

// With 256 entries, any 8-bit index is in range.
X3dEcRegisters::X3dEcRegisters(Machine &machine) : regs_(machine.NvBlob(kBlobName)) {
  regs_.resize(256, 0);
}
uint32_t X3dEcRegisters::IoRead(uint16_t port, unsigned) {
  return port == 0xA68 ? index_ : regs_[index_];
}
// Values are cut to a byte: 0x1FF selects or stores 0xFF.
void X3dEcRegisters::IoWrite(uint16_t port, unsigned, uint32_t value) {
  if (port == 0xA68) index_ = uint8_t(value);
  else regs_[index_] = uint8_t(value);
}
// Peek and Poke leave index_ alone, so the register a driver has selected stays selected.
uint8_t X3dEcRegisters::Peek(uint8_t reg) const { return regs_[reg]; }
void X3dEcRegisters::Poke(uint8_t reg, uint8_t value) { regs_[reg] = value; }

MessageBoxStandin *MessageBoxStandin::instance_ = nullptr;

MessageBoxStandin::MessageBoxStandin(std::string keys) : keys_(std::move(keys)) {
  protocol_.MessageBox = Show;
  instance_ = this;
}
MessageBoxStandin::~MessageBoxStandin() { if (instance_ == this) instance_ = nullptr; }

EFI_STATUS MessageBoxStandin::Install(Boot &boot) {
  return boot.BootServices()->InstallProtocolInterface(&handle_, &gMessageBoxProtocolGuid,
                                                       EFI_NATIVE_INTERFACE, &protocol_);
}

// An accepted call is recorded and uses up one key; once they run out the answer is no. With "ye"
// the calls give yes, EFI_DEVICE_ERROR with Selection untouched, then no.
EFI_STATUS EFIAPI MessageBoxStandin::Show(const CHAR16 *Title, const CHAR16 *Text, UINT8 Type,
                                          UINT8 *Selection) {
  MessageBoxStandin *self = instance_;
  if (self == nullptr || Title == nullptr || Text == nullptr || Selection == nullptr)
    return EFI_INVALID_PARAMETER;
  self->calls_.push_back({Title, Text, Type});
  char key = self->next_ < self->keys_.size() ? self->keys_[self->next_++] : 'n';
  if (key == 'e') return EFI_DEVICE_ERROR;
  *Selection = (key == 'y' || key == '\r' || key == '\n') ? MESSAGE_BOX_SELECTION_YES
                                                          : MESSAGE_BOX_SELECTION_NO;
  return EFI_SUCCESS;
}

OutsideCbsDriver *OutsideCbsDriver::instance_ = nullptr;

OutsideCbsDriver::OutsideCbsDriver() {
  protocol_ = {Sync, LoadDefaults, MapKey};
  instance_ = this;
}
OutsideCbsDriver::~OutsideCbsDriver() { if (instance_ == this) instance_ = nullptr; }
EFI_STATUS OutsideCbsDriver::Install(Boot &boot) {
  return boot.BootServices()->InstallProtocolInterface(&handle_, &gCbsBridgeProtocolGuid,
                                                       EFI_NATIVE_INTERFACE, &protocol_);
}
VOID EFIAPI OutsideCbsDriver::Sync() { if (instance_) ++instance_->syncs_; }
EFI_STATUS EFIAPI OutsideCbsDriver::LoadDefaults() { return EFI_SUCCESS; }
VOID EFIAPI OutsideCbsDriver::MapKey(UINT16 *, UINT16 *) {}

// The interface is null: the GUID's presence is the whole message.
EFI_STATUS InstallPromptReady(Boot &boot) {
  EFI_HANDLE handle = nullptr;
  return boot.BootServices()->InstallProtocolInterface(&handle, &gPromptReadyProtocolGuid,
                                                       EFI_NATIVE_INTERFACE, nullptr);
}

}  // namespace host::standins
