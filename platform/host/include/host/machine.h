// The simulated board: what survives a reset (non-volatile state and persistent device
// models) and the buses device models plug into. A Machine outlives the boots run on it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/virtual_clock.h"

namespace host {

// Why a boot ended.
// Idle: the boot waited with nothing left that could ever wake it (the harness ends it).
enum class ResetKind { None, Cold, Warm, Shutdown, PlatformSpecific, Watchdog, Idle };
const char *ResetKindName(ResetKind kind);

// A device on the I/O port bus. Width is 1, 2 or 4; Port is the first byte accessed.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint32_t IoRead(uint16_t port, unsigned width) = 0;
  virtual void IoWrite(uint16_t port, unsigned width, uint32_t value) = 0;
};

// A device in MMIO space. Width is 1, 2, 4 or 8; Offset is relative to the mapped base.
class MmioDevice {
 public:
  virtual ~MmioDevice() = default;
  virtual uint64_t MmioRead(uint64_t offset, unsigned width) = 0;
  virtual void MmioWrite(uint64_t offset, unsigned width, uint64_t value) = 0;
};

// One PCI function's configuration space (4 KiB). Offset is the register, width 1, 2, 4.
class PciFunction {
 public:
  virtual ~PciFunction() = default;
  virtual uint32_t ConfigRead(uint16_t offset, unsigned width) = 0;
  virtual void ConfigWrite(uint16_t offset, unsigned width, uint32_t value) = 0;
};

// Something that reacts to the start of a new boot on the machine (a device that clears
// volatile registers on reset, for example).
class ResetListener {
 public:
  virtual ~ResetListener() = default;
  virtual void OnReset(ResetKind kind) = 0;
};

struct BusAccess {
  enum Space : uint8_t { Io, Mmio, PciConfig, Msr, Cpuid } space;
  bool write;
  bool claimed;
  uint8_t width;
  uint64_t address;  // port, MMIO address, ECAM offset (bus<<20|dev<<15|fn<<12|reg), MSR
  uint64_t value;
  uint64_t time_ns;
};

// What one access costs in virtual time, as on the board (an I/O port access crosses to
// the FCH at about 1 us; MMIO and ECAM are cheaper, writes posted). Tests may change any
// value; RAM accesses cost nothing. The timestamp counter runs at tsc_hz from the clock.
struct MachineTiming {
  uint64_t io_ns = 1000;
  uint64_t mmio_read_ns = 250;
  uint64_t mmio_write_ns = 100;
  uint64_t ecam_read_ns = 200;
  uint64_t ecam_write_ns = 100;
  uint64_t msr_ns = 20;
  uint64_t tsc_hz = 3000000000ull;
};

// The timestamp counter's MSR: reads count from the machine's clock.
inline constexpr uint32_t kMsrTimeStampCounter = 0x10;
// The maximum-performance counter (MPERF): counts with the timestamp counter, at tsc_hz.
inline constexpr uint32_t kMsrMaxPerformanceCounter = 0xE7;

struct CpuidAnswer {
  uint32_t eax, ebx, ecx, edx;
};

class Machine {
 public:
  Machine();
  ~Machine();
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  VirtualClock &Clock() { return clock_; }
  // The cost of every bus access (see MachineTiming); changes apply to the next access.
  MachineTiming &Timing() { return timing_; }
  // The timestamp counter now (RDTSC, and MSR 0x10).
  uint64_t TimeStampCounter() const;

  // --- buses ----------------------------------------------------------------------------
  // Unclaimed reads answer all ones; unclaimed writes are dropped. Both are traced.
  uint64_t IoRead(uint16_t port, unsigned width);
  void IoWrite(uint16_t port, unsigned width, uint64_t value);
  uint64_t MmioRead(uint64_t address, unsigned width);
  void MmioWrite(uint64_t address, unsigned width, uint64_t value);
  void Cpuid(uint32_t leaf, uint32_t subleaf, uint32_t regs[4]);
  uint64_t ReadMsr(uint32_t index);
  void WriteMsr(uint32_t index, uint64_t value);

  // Device registration. The machine does not own the devices unless Adopt* is used.
  void MapIo(uint16_t first, uint16_t last, IoDevice *device);
  void MapMmio(uint64_t base, uint64_t length, MmioDevice *device);
  void UnmapMmio(uint64_t base);
  void AttachPci(uint8_t bus, uint8_t device, uint8_t function, PciFunction *fn);
  void AddResetListener(ResetListener *listener);
  // Keeps a device alive as long as the machine.
  template <typename T, typename... Args>
  T &Adopt(Args &&...args) {
    auto p = std::make_unique<T>(std::forward<Args>(args)...);
    T &ref = *p;
    owned_.push_back(std::unique_ptr<void, void (*)(void *)>(
        p.release(), [](void *q) { delete static_cast<T *>(q); }));
    return ref;
  }

  // PCI configuration: ECAM window in MMIO, and the 0xCF8/0xCFC pair on the I/O bus.
  void SetEcam(uint64_t base, uint8_t last_bus);
  uint64_t EcamBase() const { return ecam_base_; }
  uint8_t EcamLastBus() const { return ecam_last_bus_; }
  uint32_t PciConfigRead(uint32_t ecam_offset, unsigned width);
  void PciConfigWrite(uint32_t ecam_offset, unsigned width, uint32_t value);

  // Memory that MMIO accessors may reach directly (the firmware's arena): accesses inside
  // a RAM range read and write that memory.
  void AddRamRange(uint64_t base, uint64_t length);
  void RemoveRamRange(uint64_t base);

  // Processor identity and MSRs (MSR 0x10 sets the timestamp counter, which then counts on).
  void SetCpuid(uint32_t leaf, uint32_t subleaf, CpuidAnswer answer);
  void SetMsr(uint32_t index, uint64_t value);
  // An MSR that was never set reads as 0 (the machine has it); IsMsrKnown tells.
  bool IsMsrKnown(uint32_t index) const { return msrs_.count(index) != 0; }

  // --- tracing ------------------------------------------------------------------------
  void SetTracing(bool on) { tracing_ = on; }
  const std::vector<BusAccess> &Trace() const { return trace_; }
  void ClearTrace() { trace_.clear(); }

  // --- reset ----------------------------------------------------------------------------
  // A device, the reset port or ResetSystem asks for a reset. The running boot (its
  // handler) ends at once; without a running boot the request stays pending.
  void RequestReset(ResetKind kind);
  ResetKind PendingReset() const { return pending_reset_; }
  // Clears the pending reset and tells every listener that a new boot begins.
  void BeginBoot();
  void SetResetHandler(std::function<void(ResetKind)> handler) { reset_handler_ = std::move(handler); }
  unsigned BootCount() const { return boot_count_; }

  // --- non-volatile state -----------------------------------------------------------------
  // Named byte blobs that survive resets (and, in the board simulator, runs): flash
  // images, CMOS, the reference variable store. Created empty on first use.
  std::vector<uint8_t> &NvBlob(const std::string &name) { return nv_[name]; }
  bool HasNvBlob(const std::string &name) const { return nv_.count(name) != 0; }
  const std::map<std::string, std::vector<uint8_t>> &NvBlobs() const { return nv_; }

  // Debug text from the firmware (DEBUG()), kept in order.
  void AppendDebugLog(const std::string &text);
  const std::string &DebugLog() const { return debug_log_; }
  void ClearDebugLog() {
    debug_log_.clear();
    debug_error_log_.clear();
  }
  // The part of the debug text written at the error level (DEBUG_ERROR), in order.
  void AppendDebugErrorLog(const std::string &text) { debug_error_log_ += text; }
  const std::string &DebugErrorLog() const { return debug_error_log_; }
  void SetDebugEcho(bool echo) { debug_echo_ = echo; }

 private:
  struct IoRange { uint16_t first, last; IoDevice *device; };
  struct MmioRange { uint64_t base, length; MmioDevice *device; };
  struct RamRange { uint64_t base, length; };

  void Record(BusAccess::Space space, bool write, bool claimed, unsigned width,
              uint64_t address, uint64_t value);
  IoDevice *FindIo(uint16_t port);
  const MmioRange *FindMmio(uint64_t address);
  bool InRam(uint64_t address, unsigned width) const;

  void Spend(uint64_t ns) { if (ns != 0) clock_.Advance(ns); }
  bool InEcam(uint64_t address) const {
    return address >= ecam_base_ && address - ecam_base_ < ((uint64_t)ecam_last_bus_ + 1) << 20;
  }

  VirtualClock clock_;
  MachineTiming timing_;
  int64_t tsc_offset_ = 0;  // set by writes to MSR 0x10
  std::vector<IoRange> io_;
  std::vector<MmioRange> mmio_;
  std::vector<RamRange> ram_;
  std::map<uint32_t, PciFunction *> pci_;  // key: bus<<8 | dev<<3 | fn
  uint64_t ecam_base_ = 0xE0000000ull;
  uint8_t ecam_last_bus_ = 0xFF;
  uint32_t cf8_ = 0;
  std::map<uint64_t, CpuidAnswer> cpuid_;  // key: leaf<<32 | subleaf
  std::map<uint32_t, uint64_t> msrs_;
  std::vector<ResetListener *> reset_listeners_;
  std::vector<std::unique_ptr<void, void (*)(void *)>> owned_;
  bool tracing_ = true;
  std::vector<BusAccess> trace_;
  ResetKind pending_reset_ = ResetKind::None;
  std::function<void(ResetKind)> reset_handler_;
  unsigned boot_count_ = 0;
  std::map<std::string, std::vector<uint8_t>> nv_;
  std::string debug_log_;
  std::string debug_error_log_;
  bool debug_echo_ = false;
};

}  // namespace host
