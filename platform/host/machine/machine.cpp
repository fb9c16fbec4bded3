#include "host/machine.h"

#include <cstdio>
#include <cstring>

namespace host {
namespace {
constexpr size_t kTraceLimit = 1u << 20;

uint64_t Ones(unsigned width) { return width >= 8 ? ~0ull : ((1ull << (width * 8)) - 1); }
}  // namespace

const char *ResetKindName(ResetKind kind) {
  switch (kind) {
    case ResetKind::None: return "none";
    case ResetKind::Cold: return "cold";
    case ResetKind::Warm: return "warm";
    case ResetKind::Shutdown: return "shutdown";
    case ResetKind::PlatformSpecific: return "platform-specific";
    case ResetKind::Watchdog: return "watchdog";
    case ResetKind::Idle: return "idle";
  }
  return "?";
}

// 0xCF8/0xCFC and the reset control port 0xCF9 live on the machine itself.
class MachinePciPorts final : public IoDevice {
 public:
  explicit MachinePciPorts(Machine &m, uint32_t &cf8) : m_(m), cf8_(cf8) {}
  uint32_t IoRead(uint16_t port, unsigned width) override {
    if (port >= 0xCF8 && port < 0xCFC) {
      if (port == 0xCF8 && width == 4) return cf8_;
      if (port == 0xCF9) return reset_control_;
      return (uint32_t)Ones(width);
    }
    if (!(cf8_ & 0x80000000u)) return (uint32_t)Ones(width);
    return m_.PciConfigRead(EcamOffset(port), width);
  }
  void IoWrite(uint16_t port, unsigned width, uint32_t value) override {
    if (port == 0xCF8 && width == 4) {
      cf8_ = value;
      return;
    }
    if (port == 0xCF9 && width == 1) {
      // Bit 2 starts the reset; bit 3 asks for a full (cold) one.
      reset_control_ = value & 0x0A;
      if (value & 0x04) m_.RequestReset((value & 0x08) ? ResetKind::Cold : ResetKind::Warm);
      return;
    }
    if (port >= 0xCFC && (cf8_ & 0x80000000u)) m_.PciConfigWrite(EcamOffset(port), width, value);
  }

 private:
  uint32_t EcamOffset(uint16_t port) const {
    uint32_t bus = (cf8_ >> 16) & 0xFF, dev = (cf8_ >> 11) & 0x1F, fn = (cf8_ >> 8) & 7;
    uint32_t reg = (cf8_ & 0xFC) | (port & 3u);
    return bus << 20 | dev << 15 | fn << 12 | reg;
  }
  Machine &m_;
  uint32_t &cf8_;
  uint8_t reset_control_ = 0;
};

class EcamWindow final : public MmioDevice {
 public:
  explicit EcamWindow(Machine &m) : m_(m) {}
  uint64_t MmioRead(uint64_t offset, unsigned width) override {
    if (width == 8) {
      return m_.PciConfigRead((uint32_t)offset, 4) |
             (uint64_t)m_.PciConfigRead((uint32_t)offset + 4, 4) << 32;
    }
    return m_.PciConfigRead((uint32_t)offset, width);
  }
  void MmioWrite(uint64_t offset, unsigned width, uint64_t value) override {
    if (width == 8) {
      m_.PciConfigWrite((uint32_t)offset, 4, (uint32_t)value);
      m_.PciConfigWrite((uint32_t)offset + 4, 4, (uint32_t)(value >> 32));
      return;
    }
    m_.PciConfigWrite((uint32_t)offset, width, (uint32_t)value);
  }

 private:
  Machine &m_;
};

Machine::Machine() {
  auto &ports = Adopt<MachinePciPorts>(*this, cf8_);
  MapIo(0xCF8, 0xCFF, &ports);
  SetEcam(ecam_base_, ecam_last_bus_);
}

Machine::~Machine() = default;

void Machine::Record(BusAccess::Space space, bool write, bool claimed, unsigned width,
                     uint64_t address, uint64_t value) {
  if (!tracing_) return;
  if (trace_.size() >= kTraceLimit) trace_.erase(trace_.begin(), trace_.begin() + kTraceLimit / 2);
  trace_.push_back({space, write, claimed, (uint8_t)width, address, value, clock_.NowNs()});
}

IoDevice *Machine::FindIo(uint16_t port) {
  // Later mappings win, so a test can place a device over a default one.
  for (auto it = io_.rbegin(); it != io_.rend(); ++it)
    if (port >= it->first && port <= it->last) return it->device;
  return nullptr;
}

const Machine::MmioRange *Machine::FindMmio(uint64_t address) {
  for (auto it = mmio_.rbegin(); it != mmio_.rend(); ++it)
    if (address >= it->base && address - it->base < it->length) return &*it;
  return nullptr;
}

bool Machine::InRam(uint64_t address, unsigned width) const {
  for (const auto &r : ram_)
    if (address >= r.base && address + width <= r.base + r.length) return true;
  return false;
}

// Every access takes its time after the device answered: a read returns what the device
// held when the access began, and alarms that fall due meanwhile run before the next one.
uint64_t Machine::IoRead(uint16_t port, unsigned width) {
  IoDevice *d = FindIo(port);
  uint64_t v = d ? d->IoRead(port, width) & Ones(width) : Ones(width);
  Record(BusAccess::Io, false, d != nullptr, width, port, v);
  Spend(timing_.io_ns);
  return v;
}

void Machine::IoWrite(uint16_t port, unsigned width, uint64_t value) {
  value &= Ones(width);
  IoDevice *d = FindIo(port);
  Record(BusAccess::Io, true, d != nullptr, width, port, value);
  if (d) d->IoWrite(port, width, (uint32_t)value);
  Spend(timing_.io_ns);
}

uint64_t Machine::MmioRead(uint64_t address, unsigned width) {
  if (InRam(address, width)) {
    uint64_t v = 0;
    std::memcpy(&v, (const void *)(uintptr_t)address, width);
    return v;
  }
  const MmioRange *r = FindMmio(address);
  uint64_t v = r ? r->device->MmioRead(address - r->base, width) & Ones(width) : Ones(width);
  Record(BusAccess::Mmio, false, r != nullptr, width, address, v);
  Spend(InEcam(address) ? timing_.ecam_read_ns : timing_.mmio_read_ns);
  return v;
}

void Machine::MmioWrite(uint64_t address, unsigned width, uint64_t value) {
  value &= Ones(width);
  if (InRam(address, width)) {
    std::memcpy((void *)(uintptr_t)address, &value, width);
    return;
  }
  const MmioRange *r = FindMmio(address);
  Record(BusAccess::Mmio, true, r != nullptr, width, address, value);
  if (r) r->device->MmioWrite(address - r->base, width, value);
  Spend(InEcam(address) ? timing_.ecam_write_ns : timing_.mmio_write_ns);
}

void Machine::Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]) {
  auto it = cpuid_.find((uint64_t)leaf << 32 | subleaf);
  if (it == cpuid_.end()) it = cpuid_.find((uint64_t)leaf << 32 | 0xFFFFFFFFu);
  CpuidAnswer a = it == cpuid_.end() ? CpuidAnswer{0, 0, 0, 0} : it->second;
  regs[0] = a.eax, regs[1] = a.ebx, regs[2] = a.ecx, regs[3] = a.edx;
  Record(BusAccess::Cpuid, false, it != cpuid_.end(), 4, (uint64_t)leaf << 32 | subleaf, a.eax);
}

uint64_t Machine::TimeStampCounter() const {
  uint64_t ticks = (uint64_t)((unsigned __int128)clock_.NowNs() * timing_.tsc_hz / 1000000000u);
  return ticks + (uint64_t)tsc_offset_;
}

uint64_t Machine::ReadMsr(uint32_t index) {
  if (index == kMsrTimeStampCounter || index == kMsrMaxPerformanceCounter) {
    uint64_t tsc = TimeStampCounter();
    Record(BusAccess::Msr, false, true, 8, index, tsc);
    Spend(timing_.msr_ns);
    return tsc;
  }
  auto it = msrs_.find(index);
  uint64_t v = it == msrs_.end() ? 0 : it->second;
  Record(BusAccess::Msr, false, it != msrs_.end(), 8, index, v);
  Spend(timing_.msr_ns);
  return v;
}

void Machine::WriteMsr(uint32_t index, uint64_t value) {
  Record(BusAccess::Msr, true, true, 8, index, value);
  Spend(timing_.msr_ns);
  SetMsr(index, value);
}

void Machine::MapIo(uint16_t first, uint16_t last, IoDevice *device) {
  io_.push_back({first, last, device});
}

void Machine::MapMmio(uint64_t base, uint64_t length, MmioDevice *device) {
  mmio_.push_back({base, length, device});
}

void Machine::UnmapMmio(uint64_t base) {
  for (auto it = mmio_.begin(); it != mmio_.end(); ++it)
    if (it->base == base) {
      mmio_.erase(it);
      return;
    }
}

void Machine::AttachPci(uint8_t bus, uint8_t device, uint8_t function, PciFunction *fn) {
  pci_[(uint32_t)bus << 8 | (uint32_t)(device & 0x1F) << 3 | (function & 7u)] = fn;
}

void Machine::AddResetListener(ResetListener *listener) { reset_listeners_.push_back(listener); }

void Machine::SetEcam(uint64_t base, uint8_t last_bus) {
  UnmapMmio(ecam_base_);
  ecam_base_ = base;
  ecam_last_bus_ = last_bus;
  auto &window = Adopt<EcamWindow>(*this);
  MapMmio(base, (uint64_t)(last_bus + 1) << 20, &window);
}

uint32_t Machine::PciConfigRead(uint32_t off, unsigned width) {
  uint32_t key = off >> 12;  // bus<<8 | dev<<3 | fn
  auto it = pci_.find(key);
  uint32_t v = it == pci_.end() ? (uint32_t)Ones(width)
                                : (uint32_t)(it->second->ConfigRead(off & 0xFFF, width) & Ones(width));
  Record(BusAccess::PciConfig, false, it != pci_.end(), width, off, v);
  return v;
}

void Machine::PciConfigWrite(uint32_t off, unsigned width, uint32_t value) {
  auto it = pci_.find(off >> 12);
  Record(BusAccess::PciConfig, true, it != pci_.end(), width, off, value);
  if (it != pci_.end()) it->second->ConfigWrite(off & 0xFFF, width, value);
}

void Machine::AddRamRange(uint64_t base, uint64_t length) { ram_.push_back({base, length}); }

void Machine::RemoveRamRange(uint64_t base) {
  for (auto it = ram_.begin(); it != ram_.end(); ++it)
    if (it->base == base) {
      ram_.erase(it);
      return;
    }
}

void Machine::SetCpuid(uint32_t leaf, uint32_t subleaf, CpuidAnswer answer) {
  cpuid_[(uint64_t)leaf << 32 | subleaf] = answer;
}

void Machine::SetMsr(uint32_t index, uint64_t value) {
  if (index == kMsrTimeStampCounter) {
    tsc_offset_ = (int64_t)(value - (TimeStampCounter() - (uint64_t)tsc_offset_));
    return;
  }
  msrs_[index] = value;
}

void Machine::RequestReset(ResetKind kind) {
  if (pending_reset_ == ResetKind::None) pending_reset_ = kind;
  if (reset_handler_) reset_handler_(pending_reset_);
}

void Machine::BeginBoot() {
  ResetKind kind = pending_reset_ == ResetKind::None ? ResetKind::Cold : pending_reset_;
  pending_reset_ = ResetKind::None;
  ++boot_count_;
  for (auto *l : reset_listeners_) l->OnReset(kind);
}

void Machine::AppendDebugLog(const std::string &text) {
  debug_log_ += text;
  if (debug_echo_) std::fputs(text.c_str(), stderr);
}

}  // namespace host
